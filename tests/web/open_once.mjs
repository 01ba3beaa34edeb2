// Opens a page of the calculators in each browser and holds the worked
// example of each program in it, loading nothing and hearing no error:
// what CI does with the page from the unpacked web zip.
//     node open_once.mjs PATH/rechner.html
import { resolve } from 'node:path';
import process from 'node:process';
import { pathToFileURL } from 'node:url';

import { browsers, launch, newTab } from './browsers.mjs';
import { hold, programs, worked } from './build.mjs';

const url = pathToFileURL(resolve(process.argv[2])).href;
for (const name of Object.keys(browsers)) {
    const browser = await launch(name);
    try {
        for (const program of programs) {
            const { page, seen } = await newTab(browser);
            await page.goto(`${url}#${program}`);
            await hold(page, program, worked[program]);
            const elsewhere = seen.requests.filter((request) => !request.startsWith('data:') && request.split('#')[0] !== url);
            if (seen.errors.length > 0 || elsewhere.length > 0) {
                throw new Error(`${name}: errors ${JSON.stringify(seen.errors)}, requests ${JSON.stringify(elsewhere)}`);
            }
            console.log(`${name}: ${program} ran in ${url}`);
            await page.close();
        }
    } finally {
        await browser.close();
    }
}
