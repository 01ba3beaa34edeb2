// Opens a page of the calculators once in each browser and holds one
// dialogue: what CI does with the page from the unpacked web zip.
//     node open_once.mjs PATH/rechner.html
import { resolve } from 'node:path';
import process from 'node:process';
import { pathToFileURL } from 'node:url';

import { browsers, expectShown, launch, newTab, typeKeys } from './browsers.mjs';

const url = pathToFileURL(resolve(process.argv[2])).href;
const prompt = '\nGeben Sie den Bestellwert ein:\t';
const report = '\n\nBestellwert:\t\t150\nPorto:\t\t\t  3\n--------------------------------\n\nRechnungsbetrag:\t153\n';
for (const name of Object.keys(browsers)) {
    const browser = await launch(name);
    try {
        const { page, seen } = await newTab(browser);
        await page.goto(`${url}#porto`);
        await expectShown(page, prompt, 'waiting');
        await typeKeys(page, '150\n\n');
        await expectShown(page, `${prompt}150\n${report}\n`, 'ended');
        const elsewhere = seen.requests.filter((request) => !request.startsWith('data:') && request.split('#')[0] !== url);
        if (seen.errors.length > 0 || elsewhere.length > 0) {
            throw new Error(`${name}: errors ${JSON.stringify(seen.errors)}, requests ${JSON.stringify(elsewhere)}`);
        }
        console.log(`${name}: porto ran in ${url}`);
    } finally {
        await browser.close();
    }
}
