// The browser page, build/wasm/rechner.html, in Debian's Chromium and
// Firefox, headless: the dialogues of the end-to-end tables typed key by
// key, the console's keys, the choice of program, a line of a megabyte, a
// narrow screen, and that the page loads nothing and reports no error; and
// in Chromium as a phone: the tables entered as a phone's keyboard enters
// text, a line of a megabyte, taps, and what a screen reader hears.
// Screenshots of each program after a run go to build/wasm/screenshots/.
//
// npm ci && npm test (the WebAssembly build first: cmake --workflow --preset
// wasm); RECHNER_BUILD names another build folder.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';

import {
    browsers, cdp, drawn, expectShown, inScheme, insertText, launch, newTab, phone, pressCtrlD, rendererMemory, tap,
    typeKeys, tryToFetch, waitForState,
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

// The lines of the log whose text wraps onto a row that starts no further
// right than the line's first row: a figure under its label's first column.
function linesWrappedUnderTheirStart() {
    const found = [];
    for (const line of document.querySelectorAll('#log .zeile')) {
        const rows = new Map();  // the top of each row of text: its left edge
        const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
            const range = document.createRange();
            range.selectNodeContents(text);
            for (const rect of range.getClientRects()) {
                const top = Math.round(rect.top);
                if (rect.width > 0) {
                    rows.set(top, Math.min(rows.get(top) ?? Infinity, rect.left));
                }
            }
        }
        const [first, ...rest] = [...rows].sort(([a], [b]) => a - b).map(([, left]) => left);
        if (rest.some((left) => left < first + 1)) {
            found.push(line.textContent);
        }
    }
    return found;
}

// A line of a megabyte: 2^20 digits. Kindergeld reads them as the number
// of children, and the rest of the dialogue as it may.
const longLine = '1'.repeat(1 << 20);
const afterLongLine = (() => {
    const expected = dialogue('kindergeld', `${longLine}\n`);
    return expected.steps.length > 1 ? [expected.steps[1].shown, 'waiting'] : [expected.shown, 'ended'];
})();
// The page shows a typed line of `length` characters.
function showsTyped(length) {
    return document.querySelector('#log .tippen').textContent.length === length;
}
// The times of a step that the test takes up to three times, each anew:
// the least of each time, since the machine's other work (such as another
// browser's tests beside these) only ever adds to a time. A step that is
// slow for what it does stays slow every time.
const fastEnough = 500;  // ms
async function leastTimes(step) {
    let least = null;
    for (let attempt = 0; attempt < 3; attempt++) {
        const times = await step();
        least = least ? least.map((time, i) => Math.min(time, times[i])) : times;
        if (least.every((time) => time < fastEnough)) {
            break;
        }
    }
    return least;
}

// What the page may hold more once a line of a megabyte is typed, and
// once it is entered, in MB: the line in the log, in the program's input
// and in the page's script, but not its layout in full, which took a
// browser some hundred.
const longLineMemory = 48;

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
            browser = await launch(browserName, inScheme(browserName, 'light'));
            mkdirSync(screenshots, { recursive: true });
        });
        after(async () => {
            await browser?.close();
        });
        let tables = null;  // the tab that the table cases share, each with the page loaded anew
        beforeEach(async () => {
            if (tables) {
                ({ page, seen } = tables);
                seen.requests.length = 0;
                seen.errors.length = 0;
            } else {
                ({ page, seen } = await newTab(browser));
            }
            allowed = pageUrl;
            refusal = undefined;
        });
        afterEach(async () => {
            if (!tables) {
                await page.close();
            }
            const refused = (text) => refusal !== undefined && text.includes(refusal);
            assert.deepEqual(seen.errors.filter((e) => !refused(e)), [], 'the page reported errors');
            const elsewhere = seen.requests.filter((url) => !url.startsWith('data:') && url !== 'about:blank' &&
                url.split('#')[0] !== allowed && !refused(url));
            assert.deepEqual(elsewhere, [], 'the page asked for more than itself');
        });

        async function open(fragment = '') {
            await page.goto(pageUrl + fragment);
        }

        async function grantClipboard() {
            if (browserName === 'Chromium') {
                await browser.defaultBrowserContext().overridePermissions('file://',
                    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
            }
        }

        async function paste() {
            await page.keyboard.down('Control');
            await page.keyboard.press('v');
            await page.keyboard.up('Control');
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

        it('starts its programs where a module of more than 4 KB is refused to compile at once', async () => {
            // The tab refuses it as Chromium before version 114 did
            // (asOlderChromium); the page compiles and instantiates its
            // modules asynchronously.
            for (const name of programs) {
                await page.goto('about:blank');
                await open(`#${name}`);
                await expectShown(page, dialogue(name, '').steps[0].shown, 'waiting');
            }
            // The refusal is in force: the page's own module, compiled or
            // instantiated at once, is refused; a module of 8 bytes is not.
            const outcomes = await page.evaluate(async () => {
                const text = atob(document.querySelector('script[type="application/wasm"]').textContent.trim());
                const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
                const small = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
                const tries = [() => new WebAssembly.Module(bytes),
                    async () => new WebAssembly.Instance(await WebAssembly.compile(bytes), {}),
                    () => new WebAssembly.Instance(new WebAssembly.Module(small))];
                return Promise.all(tries.map(async (attempt) => {
                    try {
                        await attempt();
                        return 'done';
                    } catch (error) {
                        return String(error);
                    }
                }));
            });
            assert.match(outcomes[0], /^RangeError: WebAssembly\.Compile is disallowed on the main thread/);
            assert.match(outcomes[1], /^RangeError: WebAssembly\.Instance is disallowed on the main thread/);
            assert.equal(outcomes[2], 'done');
        });

        describe('the end-to-end tables, typed key by key', () => {
            before(async () => {
                tables = await newTab(browser);
            });
            after(async () => {
                await tables.page.close();
                tables = null;
            });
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
            await grantClipboard();
            await page.evaluate(() => navigator.clipboard.writeText('3\n30000\n'));
            await paste();
            await expectShown(page, dialogue('kindergeld', '3\n30000\n\n').steps.at(-1).shown, 'waiting');
        });

        it('takes a pasted line of a megabyte, then Enter, each within a fraction of a second', async (t) => {
            const [pasting, entering] = await leastTimes(async () => {
                await page.goto('about:blank');  // (a page of the same address would not load anew)
                await open('#kindergeld');
                await waitForState(page, 'waiting');
                await grantClipboard();
                await page.evaluate((text) => navigator.clipboard.writeText(text), longLine);
                const pasted = performance.now();
                await paste();
                await page.waitForFunction(showsTyped, { polling: 50 }, longLine.length);
                await drawn(page);
                const entered = performance.now();
                await page.keyboard.press('Enter');
                await page.waitForFunction(([state]) => document.getElementById('konsole').dataset.state === state,
                    { polling: 'mutation' }, afterLongLine.slice(1));
                await drawn(page);
                const answered = performance.now();
                await expectShown(page, ...afterLongLine);
                t.diagnostic(`paste ${(entered - pasted).toFixed(0)} ms, Enter ${(answered - entered).toFixed(0)} ms`);
                return [entered - pasted, answered - entered];
            });
            assert.ok(pasting < fastEnough, `the paste took ${pasting.toFixed(0)} ms`);
            assert.ok(entering < fastEnough, `Enter took ${entering.toFixed(0)} ms to the answer`);
        });

        it('takes back the last character of a long pasted line with Backspace, and types on after it', async () => {
            await open('#kindergeld');
            await waitForState(page, 'waiting');
            await grantClipboard();
            await page.evaluate(() => navigator.clipboard.writeText(`${' '.repeat(600)}1`));
            await paste();
            await page.keyboard.press('Backspace');
            await typeKeys(page, '2\n');
            await expectShown(page, dialogue('kindergeld', `${' '.repeat(600)}2\n`).steps[1].shown, 'waiting');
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
            assert.match(facts.text, /Diese Seite sendet nichts und lädt nichts als ihre eigenen Dateien\./);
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
                const outcome = await tryToFetch(page, address);
                assert.deepEqual(witness.since(0), [], `the policy let a request through to ${address} (${outcome})`);
                assert.equal(outcome, 'refused by connect-src');
                refusal = address;  // which the browser reports, as it should
            } finally {
                await witness.stop();
            }
        });

        it('fits a narrow screen, light and dark: reports wrap indented, text at 11 pixels or more', async () => {
            const colours = [];
            for (const scheme of ['light', 'dark']) {
                // Firefox takes the scheme from a setting of its own: the
                // browser of these tests is light.
                const other = browserName === 'Firefox' && scheme === 'dark'
                    ? await launch(browserName, inScheme(browserName, scheme)) : undefined;
                const tab = other ? (await other.newPage()) : page;
                try {
                    if (browserName !== 'Firefox') {
                        await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
                    }
                    for (const width of [360, 320]) {
                        await tab.setViewport({ width, height: 740 });
                        for (const name of programs) {
                            await tab.goto('about:blank');
                            await tab.goto(`${pageUrl}#${name}`);
                            await hold(tab, name, worked[name]);
                            assert.ok(await tab.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
                                `${name}, ${width} pixels: the page scrolls sideways`);
                            assert.deepEqual(await tab.evaluate(linesWrappedUnderTheirStart), [],
                                `${name}, ${width} pixels: a line wraps under its own first column`);
                            const size = await tab.$eval('#log', (log) => parseFloat(getComputedStyle(log).fontSize));
                            assert.ok(size >= 11, `${name}, ${width} pixels: the console's text is ${size} pixels`);
                        }
                        if (width === 360) {
                            colours.push(await tab.evaluate(() => getComputedStyle(document.body).backgroundColor));
                            await tab.screenshot({
                                path: join(screenshots, `${browserName.toLowerCase()}-360px-${scheme}.png`),
                                fullPage: true,
                            });
                        }
                    }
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

// Chromium as a phone: a touch screen 360 pixels wide, text entered as a
// phone's keyboard enters it.
describe('Chromium, as a phone', () => {
    let browser;
    let page;
    let seen;

    before(async () => {
        browser = await launch('Chromium');
    });
    after(async () => {
        await browser?.close();
    });
    let tables = null;  // the tab that the table cases share, each with the page loaded anew
    async function phoneTab() {
        const tab = await newTab(browser);
        await tab.page.setViewport(phone);
        return tab;
    }
    beforeEach(async () => {
        if (tables) {
            ({ page, seen } = tables);
            seen.requests.length = 0;
            seen.errors.length = 0;
        } else {
            ({ page, seen } = await phoneTab());
        }
    });
    afterEach(async () => {
        if (!tables) {
            await page.close();
        }
        assert.deepEqual(seen.errors, [], 'the page reported errors');
        assert.deepEqual(seen.requests.filter((url) => !url.startsWith('data:') && url.split('#')[0] !== pageUrl),
            [], 'the page asked for more than itself');
    });

    async function open(name) {
        await page.goto('about:blank');
        await page.goto(`${pageUrl}#${name}`);
    }

    // A phone's keyboard has Enter, but no Ctrl-D: the end of the input
    // cannot be typed. The final pause ends with Enter.
    describe('the end-to-end tables, entered as a phone keyboard enters them', () => {
        before(async () => {
            tables = await phoneTab();
        });
        after(async () => {
            await tables.page.close();
            tables = null;
        });
        // A case with a pause (tests/cases/README.md) needs no end of input:
        // with the input left open the program writes the whole output, and
        // then one more line feed ends its final pause, or goes unread.
        for (const c of cases) {
            const input = `${c.input}\n`;
            const why = !typeable(c.input) ? 'its input holds characters that no key types'
                : c.pause === '' ? 'it ends its input, which a phone keyboard cannot' : undefined;
            it(`${c.program}: ${c.name}`, { skip: why }, async () => {
                const entered = dialogue(c.program, input);
                assert.deepEqual([entered.output, entered.status, entered.steps.some((step) => step.typed === null)],
                    [c.output, c.status, false], 'the module, given one more line feed, and the table disagree');
                await open(c.program);
                await hold(page, c.program, input, insertText);
            });
        }
    });

    it('takes a line of a megabyte, then Enter, each within a fraction of a second, in little memory', async (t) => {
        const [typing, entering] = await leastTimes(async () => {
            await open('kindergeld');
            await waitForState(page, 'waiting');
            const memory = await rendererMemory(browser, page);
            const started = performance.now();
            await insertText(page, longLine);
            await drawn(page);
            const entered = performance.now();
            const typed = await rendererMemory(browser, page) - memory;
            await insertText(page, '\n');
            await page.waitForFunction(([state]) => document.getElementById('konsole').dataset.state === state,
                { polling: 'mutation' }, afterLongLine.slice(1));
            await drawn(page);
            const answered = performance.now();
            const held = await rendererMemory(browser, page) - memory;
            await expectShown(page, ...afterLongLine);
            t.diagnostic(`line ${(entered - started).toFixed(0)} ms, Enter ${(answered - entered).toFixed(0)} ms, ` +
                `${typed.toFixed(0)} MB typed, ${held.toFixed(0)} MB entered`);
            assert.ok(typed < longLineMemory, `the page took ${typed.toFixed(0)} MB more for the line typed`);
            assert.ok(held < longLineMemory, `the page took ${held.toFixed(0)} MB more for the line entered`);
            return [entered - started, answered - entered];
        });
        assert.ok(typing < fastEnough, `the line took ${typing.toFixed(0)} ms`);
        assert.ok(entering < fastEnough, `Enter took ${entering.toFixed(0)} ms to the answer`);
    });

    // The text field's accessible description, as Chromium gives it to a
    // screen reader, which says it when the field gets focus.
    async function description() {
        const field = await page.$('#zeile');
        const node = await page.accessibility.snapshot({ root: field, interestingOnly: false });
        assert.equal(node.role, 'textbox');
        return node.description ?? '';
    }

    it('describes the text field by the question asked, then by the report', async () => {
        for (const name of programs) {
            await open(name);
            const expected = dialogue(name, worked[name]);
            let from = 0;  // where what the program wrote since the last line typed starts
            for (const step of expected.steps) {
                await expectShown(page, step.shown, 'waiting');
                const since = step.shown.slice(from);
                const said = await description();
                if (!since.endsWith('\n')) {
                    // A question, such as "Geben Sie Ihr Einkommen ein:".
                    assert.equal(said, since.trim(), name);
                } else {
                    // The final pause: the report, each line with a word or figure.
                    const lines = since.split('\n').filter((line) => /\w/.test(line))
                        .map((line) => line.replace(/\s+/g, ' ').trim());
                    assert.equal(said, lines.join(' '), name);
                }
                await insertText(page, step.typed);
                from = step.shown.length + step.typed.length;
            }
            await expectShown(page, expected.shown, 'ended');
            assert.equal(await description(), await page.$eval('#status', (e) => e.textContent));
            // The log is where a screen reader hears the report as it comes.
            const log = await page.accessibility.snapshot({ root: await page.$('#log') });
            assert.equal(log.role, 'log');
            assert.equal(log.live, 'polite');
        }
    });

    it('keeps the focus, and the keyboard, in the console through any number of taps', async () => {
        await open('kindergeld');
        await insertText(page, '3\n');
        await expectShown(page, dialogue('kindergeld', '3\n30000\n').steps[1].shown, 'waiting');
        await page.evaluate(() => {
            window.lostFocus = 0;
            document.getElementById('zeile').addEventListener('blur', () => window.lostFocus++);
        });
        // On a word of the log, and on the console's empty space below it.
        const spots = await page.evaluate(() => {
            const text = [...document.querySelectorAll('#log .zeile')].find((l) => l.textContent.includes('Anzahl'));
            const word = text.getBoundingClientRect();
            const konsole = document.getElementById('konsole').getBoundingClientRect();
            return [[word.left + 20, (word.top + word.bottom) / 2], [konsole.left + 40, konsole.bottom - 20]];
        });
        for (const [x, y] of spots) {
            for (const taps of [1, 2, 3, 5]) {
                for (let i = 0; i < taps; i++) {
                    await tap(page, x, y);
                }
                await drawn(page);
                const state = await page.evaluate(() => ({
                    focus: document.activeElement?.id, selected: getSelection().toString(), lost: window.lostFocus,
                }));
                assert.deepEqual(state, { focus: 'zeile', selected: '', lost: 0 }, `${taps} taps at ${x}, ${y}`);
            }
        }
        await insertText(page, '30000\n');
        await expectShown(page, dialogue('kindergeld', '3\n30000\n\n').steps.at(-1).shown, 'waiting');
    });

    it('shows a report on the phone, light and dark (screenshots)', async () => {
        for (const scheme of ['light', 'dark']) {
            await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
            await open('verbrauch');
            await hold(page, 'verbrauch', worked.verbrauch, insertText);
            await page.screenshot({ path: join(screenshots, `chromium-phone-${scheme}.png`), fullPage: true });
        }
        await (await cdp(page)).send('Emulation.setEmulatedMedia', { features: [] });
    });
});
