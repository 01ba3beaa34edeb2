// The browser page, build/wasm/rechner.html, in Debian's Chromium and
// Firefox, headless: the dialogues of the end-to-end tables typed key by
// key, the console's keys, the choice of program, and that the page loads
// nothing and reports no error. Screenshots of each program after a run go
// to build/wasm/screenshots/.
//
// npm ci && npm test (the WebAssembly build first: cmake --workflow --preset
// wasm); RECHNER_BUILD names another build folder.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';

import {
    browsers, expectShown, launch, newTab, pressCtrlD, typeKeys, waitForState,
} from './browsers.mjs';
import {
    build, cases, dialogue, hold, modulePath, pagePath, pageUrl, programs, screenshots, worked,
} from './build.mjs';
import { typeable } from './dialogues.mjs';
import { StaticServer } from './server.mjs';

async function focusIsInTheConsole(page) {
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'zeile');
    assert.ok(await page.evaluate(() => document.getElementById('konsole').contains(document.activeElement)));
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

describe('the page', () => {
    it('holds the modules that the tests under Node run, byte for byte', () => {
        const html = readFileSync(pagePath, 'utf8');
        for (const name of programs) {
            const block = html.match(new RegExp(`<script type="application/wasm" id="modul-${name}">([^<]*)</script>`));
            assert.ok(block, `no module ${name} in the page`);
            assert.ok(Buffer.from(block[1], 'base64').equals(readFileSync(modulePath(name))),
                `${name}: the page holds other bytes than bin/${name}.wasm`);
        }
    });

    it('has typeable cases of every program from the end-to-end tables', () => {
        for (const name of programs) {
            assert.ok(cases.some((c) => c.program === name && typeable(c.input)), name);
        }
    });
});

for (const browserName of Object.keys(browsers)) {
    describe(browserName, () => {
        let browser;
        let page;
        let seen;
        let allowed;  // the address of the page: all it may load is itself
        let refusal;  // an address that the page was made to ask for, and refused

        before(async () => {
            browser = await launch(browserName);
            mkdirSync(screenshots, { recursive: true });
        });
        after(async () => {
            await browser?.close();
        });
        beforeEach(async () => {
            ({ page, seen } = await newTab(browser));
            allowed = pageUrl;
            refusal = undefined;
        });
        afterEach(async () => {
            await page.close();
            const refused = (text) => refusal !== undefined && text.includes(refusal);
            assert.deepEqual(seen.errors.filter((e) => !refused(e)), [], 'the page reported errors');
            const elsewhere = seen.requests.filter((url) => !url.startsWith('data:') && url !== 'about:blank' &&
                url.split('#')[0] !== allowed && !refused(url));
            assert.deepEqual(elsewhere, [], 'the page asked for more than itself');
        });

        async function open(fragment = '') {
            await page.goto(pageUrl + fragment);
        }

        it('starts the program that the fragment names, the first without one, focus in the console', async () => {
            for (const [fragment, name] of [['', programs[0]], ...programs.map((p) => [`#${p}`, p])]) {
                await page.goto('about:blank');
                await open(fragment);
                await expectShown(page, dialogue(name, '').steps[0].shown, 'waiting');
                assert.equal(await page.evaluate(() => location.hash), `#${name}`);
                assert.equal(await page.$eval('nav a[aria-current="page"]', (a) => a.textContent), name);
                await focusIsInTheConsole(page);
            }
        });

        describe('the end-to-end tables, typed key by key', () => {
            for (const c of cases) {
                const why = typeable(c.input) ? undefined
                    : 'its input holds characters that no key types (a carriage return or other control character)';
                it(`${c.program}: ${c.name}`, { skip: why }, async () => {
                    await page.goto('about:blank');
                    await open(`#${c.program}`);
                    await hold(page, c.program, c.input);
                    assert.equal(dialogue(c.program, c.input).output, c.output, 'the table and the module disagree');
                });
            }
        });

        it('shows each program after a run (screenshots)', async () => {
            await page.setViewport({ width: 800, height: 720 });
            for (const name of programs) {
                await open(`#${name}`);
                await hold(page, name, worked[name]);
                await page.screenshot({
                    path: join(screenshots, `${browserName.toLowerCase()}-${name}.png`), fullPage: true,
                });
            }
        });

        it('waits in the final pause for one more Enter', async () => {
            await open('#porto');
            const report = dialogue('porto', '150\n').steps.at(-1).shown;
            await typeKeys(page, '150\n');
            await expectShown(page, report, 'waiting');
            await sleep(300);
            await expectShown(page, report, 'waiting');
            await page.keyboard.press('Enter');
            await expectShown(page, `${report}\n`, 'ended');
            assert.match(await page.$eval('#status', (e) => e.textContent), /porto ist beendet, Exit-Status 0\./);
        });

        it('takes back the last character typed with Backspace', async () => {
            await open('#kindergeld');
            const first = dialogue('kindergeld', '').steps[0].shown;
            await typeKeys(page, '35');
            await expectShown(page, `${first}35`, 'waiting');
            await page.keyboard.press('Backspace');
            await expectShown(page, `${first}3`, 'waiting');
            await typeKeys(page, '\n3000');
            await page.keyboard.press('Backspace');
            await page.keyboard.press('Backspace');
            await typeKeys(page, '000\n');
            await expectShown(page, dialogue('kindergeld', '3\n30000\n\n').steps.at(-1).shown, 'waiting');
        });

        it('takes a paste of two lines as two lines typed', async () => {
            await open('#kindergeld');
            await waitForState(page, 'waiting');
            if (browserName === 'Chromium') {
                await browser.defaultBrowserContext().overridePermissions('file://',
                    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
            }
            await page.evaluate(() => navigator.clipboard.writeText('3\n30000\n'));
            await page.keyboard.down('Control');
            await page.keyboard.press('v');
            await page.keyboard.up('Control');
            await expectShown(page, dialogue('kindergeld', '3\n30000\n\n').steps.at(-1).shown, 'waiting');
        });

        it('hands over a started line with Ctrl-D, and ends the input with Ctrl-D on an empty line', async () => {
            await open('#kindergeld');
            const first = dialogue('kindergeld', '').steps[0].shown;
            await typeKeys(page, '2');
            await pressCtrlD(page);
            await expectShown(page, `${first}2`, 'waiting');  // the number may go on
            await pressCtrlD(page);
            await expectShown(page, dialogue('kindergeld', '2').shown, 'ended');
        });

        it('starts a fresh run with "Neu starten", and with Enter once a run has ended', async () => {
            await open('#verbrauch');
            const first = dialogue('verbrauch', '').steps[0].shown;
            await typeKeys(page, '450\n');
            await expectShown(page, dialogue('verbrauch', '450\n').steps[1].shown, 'waiting');
            await page.click('#neu');
            await expectShown(page, first, 'waiting');
            await focusIsInTheConsole(page);
            await typeKeys(page, '450\n36\n\n');
            await expectShown(page, dialogue('verbrauch', '450\n36\n\n').shown, 'ended');
            await page.keyboard.press('Enter');
            await expectShown(page, first, 'waiting');
            await focusIsInTheConsole(page);
            assert.equal(await page.$eval('#status', (e) => e.textContent), '');
        });

        it('works by keyboard alone: the button and the programs are reached with Tab', async () => {
            const last = programs.at(-1);
            await open(`#${programs[0]}`);
            await waitForState(page, 'waiting');
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'neu');
            await page.keyboard.press('Enter');
            await expectShown(page, dialogue(programs[0], '').steps[0].shown, 'waiting');
            await focusIsInTheConsole(page);
            // Back from the console: the last program named.
            await page.keyboard.down('Shift');
            await page.keyboard.press('Tab');
            await page.keyboard.up('Shift');
            assert.equal(await page.evaluate(() => document.activeElement.textContent), last);
            await page.keyboard.press('Enter');
            await expectShown(page, dialogue(last, '').steps[0].shown, 'waiting');
            assert.equal(await page.evaluate(() => location.hash), `#${last}`);
            await focusIsInTheConsole(page);
        });

        it('speaks German, says what it is and that nothing is sent, and has a live log', async () => {
            await open('#kindergeld');
            await waitForState(page, 'waiting');
            const facts = await page.evaluate(() => ({
                lang: document.documentElement.lang,
                role: document.getElementById('log').getAttribute('role'),
                live: document.getElementById('log').getAttribute('aria-live'),
                inputmode: document.getElementById('zeile').inputMode,
                text: document.body.innerText,
            }));
            assert.equal(facts.lang, 'de');
            assert.equal(facts.role, 'log');
            assert.equal(facts.live, 'polite');
            assert.equal(facts.inputmode, 'text');  // digits, '.', 'e' and '-'; a decimal pad types a comma
            assert.match(facts.text, /nicht mit den Beträgen, die das Gesetz heute festlegt/);
            assert.match(facts.text, /Familienkasse/);
            assert.match(facts.text, /Diese Seite sendet nichts/);
            await page.click('nav a[href="#porto"]');
            await expectShown(page, dialogue('porto', '').steps[0].shown, 'waiting');
            assert.doesNotMatch(await page.evaluate(() => document.body.innerText), /Familienkasse/);
        });

        it('may connect nowhere: its Content-Security-Policy refuses it, within a second', async () => {
            // A server of the test's own, which sees whether the request came.
            const witness = await new StaticServer(build, { base: '/nichts/' }).start();
            try {
                const address = `${witness.origin}/nichts/hier`;
                await open('#porto');
                await waitForState(page, 'waiting');
                const outcome = await page.evaluate((url) => new Promise((done) => {
                    document.addEventListener('securitypolicyviolation',
                        (event) => done(`refused by ${event.effectiveDirective}`));
                    fetch(url).then(() => done('answered'),
                        () => setTimeout(() => done('failed, but not refused by the policy'), 200));
                    setTimeout(() => done('neither refused nor answered within a second'), 1000);
                }), address);
                assert.deepEqual(witness.since(0), [], `the policy let a request through to ${address} (${outcome})`);
                assert.equal(outcome, 'refused by connect-src');
                refusal = address;  // which the browser reports, as it should
            } finally {
                await witness.stop();
            }
        });

        it('fits a 360-pixel-wide screen, light and dark', async () => {
            const colours = [];
            for (const scheme of ['light', 'dark']) {
                // Firefox takes the scheme from a setting of its own.
                const other = browserName === 'Firefox' ? await launch(browserName, {
                    extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 },
                }) : undefined;
                const tab = other ? (await other.newPage()) : page;
                try {
                    if (!other) {
                        await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
                    }
                    await tab.setViewport({ width: 360, height: 740 });
                    await tab.goto('about:blank');
                    await tab.goto(`${pageUrl}#verbrauch`);
                    await hold(tab, 'verbrauch', worked.verbrauch);
                    assert.ok(await tab.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
                        'the page scrolls sideways');
                    colours.push(await tab.evaluate(() => getComputedStyle(document.body).backgroundColor));
                    await tab.screenshot({
                        path: join(screenshots, `${browserName.toLowerCase()}-360px-${scheme}.png`), fullPage: true,
                    });
                } finally {
                    await other?.close();
                }
            }
            assert.notEqual(colours[0], colours[1], 'the page looks the same in light and dark');
        });

        it('runs from a static web server, loading nothing but itself', async () => {
            const server = await new StaticServer(build).start();
            try {
                allowed = `${server.url}rechner.html`;
                await page.goto(`${allowed}#porto`);
                await hold(page, 'porto', '19.95\n\n');
                assert.deepEqual(server.since(0), ['/rechner.html']);
            } finally {
                await server.stop();
            }
        });
    });
}
