// The figures of bench/run-web, which builds what this measures:
//     node bench/web.mjs BUILD FLOORS
//     node bench/web.mjs --long-line PAGE
// BUILD is the wasm build folder, with its list of programs
// (programs.txt); FLOORS a folder that holds the floors' modules:
// prompt_only.wasm, a program that only writes one prompt, and noop.wasm,
// one that does nothing. For each program, the page with prompt_only.wasm
// in its place goes there too (floor-<program>.html). With --long-line,
// only the long line's figures, for another PAGE (such as the page of an
// earlier commit).
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { page as makePage } from '../src/web/make_page.mjs';
import { browsers, drawn, launch, newTab, rendererMemory, typeKeys } from '../tests/web/browsers.mjs';
import { tableCases } from '../tests/web/dialogues.mjs';
import { programList } from '../tests/web/programs.mjs';
import { headersOf, StaticServer } from '../tests/web/server.mjs';

const rounds = 51;

let missed = false;
function verdict(ok) {
    missed ||= !ok;
    return ok ? 'ok' : 'MISSED';
}
// The best of many runs: what the machine's other work adds to a run
// differs from run to run, so the least time is the one that repeats.
const best = (values) => Math.min(...values);
// A navigation's time is almost all the browser's own, and its least time
// does not repeat: from one run of this benchmark to the next, the best of
// 51 navigations moved by 15% either way. The middle one moves by a few
// percent, so navigations are compared by it.
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const pad = (text, width) => String(text).padStart(width);

// A line of a megabyte (2^20 digits) pasted into kindergeld's first
// question, then Enter: each step's time to what it shows drawn (the best
// of five), and in Chromium what the page then holds more (after garbage
// collection).
async function longLine(pageFile) {
    const line = '1'.repeat(1 << 20);
    console.log('\nA line of a megabyte, pasted, then Enter (milliseconds, the best of 5; MB more in memory after each)');
    console.log(`  ${'browser'.padEnd(9)} ${pad('paste', 8)} ${pad('Enter', 8)}   ${pad('MB paste', 8)} ${pad('MB Enter', 8)}`);
    for (const browserName of Object.keys(browsers)) {
        const browser = await launch(browserName);
        try {
            const times = { paste: [], enter: [] };
            const memory = { paste: [], enter: [] };
            for (let round = 0; round < 5; round++) {
                const { page: tab } = await newTab(browser);
                if (browserName === 'Chromium') {
                    await browser.defaultBrowserContext().overridePermissions('file://',
                        ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
                }
                await tab.goto(`${pathToFileURL(pageFile).href}#kindergeld`);
                await tab.waitForFunction(() => document.getElementById('konsole').dataset.state === 'waiting');
                await tab.evaluate((text) => navigator.clipboard.writeText(text), line);
                const before = browserName === 'Chromium' ? await rendererMemory(browser, tab) : 0;
                let start = performance.now();
                await tab.keyboard.down('Control');
                await tab.keyboard.press('v');
                await tab.keyboard.up('Control');
                await tab.waitForFunction((length) => document.getElementById('log').textContent.length > length,
                    { polling: 50 }, line.length);
                await drawn(tab);
                times.paste.push(performance.now() - start);
                if (browserName === 'Chromium') {
                    memory.paste.push(await rendererMemory(browser, tab) - before);
                }
                start = performance.now();
                await tab.keyboard.press('Enter');
                await tab.waitForFunction(() => document.getElementById('konsole').dataset.state !== 'running' &&
                    document.getElementById('log').textContent.endsWith('\n'), { polling: 10 });
                await drawn(tab);
                times.enter.push(performance.now() - start);
                if (browserName === 'Chromium') {
                    memory.enter.push(await rendererMemory(browser, tab) - before);
                }
                await tab.close();
            }
            const mb = (values) => pad(values.length ? best(values).toFixed(0) : '-', 8);
            console.log(`  ${browserName.padEnd(9)} ${pad(best(times.paste).toFixed(0), 8)} ` +
                `${pad(best(times.enter).toFixed(0), 8)}   ${mb(memory.paste)} ${mb(memory.enter)}`);
        } finally {
            await browser.close();
        }
    }
}

if (process.argv[2] === '--long-line') {
    await longLine(process.argv[3]);
    process.exit(0);
}

const [build, floors] = process.argv.slice(2);
if (!build || !floors) {
    throw new Error('usage: node bench/web.mjs BUILD FLOORS, or node bench/web.mjs --long-line PAGE');
}
const page = join(build, 'rechner.html');
const site = join(build, 'site');
const programs = programList(join(build, 'programs.txt'));
const noop = join(floors, 'noop.wasm');
// For each program, the page with the floor in its place.
for (const name of programs) {
    const modules = new Map(programs.map((other) =>
        [other, other === name ? join(floors, 'prompt_only.wasm') : join(build, 'bin', `${other}.wasm`)]));
    writeFileSync(join(floors, `floor-${name}.html`), makePage('1.0.0', modules).html);
}
// Each program's worked example (tests/cases): the lines before the last,
// and the last answer, which Enter then ends.
const worked = Object.fromEntries(tableCases(build).filter((c) => c.name.startsWith('WorkedExample/'))
    .map((c) => {
        const last = c.input.slice(c.input.lastIndexOf('\n', c.input.length - 2) + 1);
        return [c.program, [c.input.slice(0, c.input.length - last.length), last.replace(/\n$/, '')]];
    }));

console.log('\nSize (bytes; gzip -9)');
console.log(`  ${'file'.padEnd(28)} ${pad('raw', 8)} ${pad('gzipped', 8)} ${pad('target', 8)}`);
const sizes = [...programs.map((name) => join('bin', `${name}.wasm`)), 'rechner.html',
    ...readdirSync(site).sort().map((name) => join('site', name))];
const total = { raw: 0, gzipped: 0 };
for (const file of sizes) {
    const bytes = readFileSync(join(build, file));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    const target = file === 'rechner.html' ? 100000 : undefined;
    if (file.startsWith('site')) {
        total.raw += bytes.length;
        total.gzipped += gzipped;
    }
    console.log(`  ${file.padEnd(28)} ${pad(bytes.length, 8)} ${pad(gzipped, 8)} ${pad(target ?? '-', 8)}` +
        (target ? `  ${verdict(gzipped < target)}` : ''));
}
console.log(`  ${'site/, all of it'.padEnd(28)} ${pad(total.raw, 8)} ${pad(total.gzipped, 8)} ${pad('-', 8)}`);

// Timestamps taken in the page, from its navigation's start: when the log
// first shows text, and when a report follows an Enter (the run goes on
// within the Enter's own event; the log then holds the report).
function watch() {
    const times = { prompt: null, enter: null, report: null };
    window.benchTimes = times;
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && window.benchArmed) {
            window.benchArmed = false;
            times.enter = performance.now();
        }
    }, true);
    new MutationObserver(() => {
        const log = document.getElementById('log');
        if (times.prompt === null && log?.textContent) {
            times.prompt = performance.now();
        }
        if (times.enter !== null && times.report === null && log?.textContent.endsWith('\n')) {
            times.report = performance.now();
        }
    }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function firstPrompt(tab, url) {
    await tab.goto(url);  // never the address before it: a navigation loads the page anew
    await tab.waitForFunction(() => window.benchTimes?.prompt !== null, { polling: 10 });
    return tab.evaluate(() => window.benchTimes.prompt);
}

async function enterToReport(tab, name) {
    const [before, last] = worked[name];
    await typeKeys(tab, before);
    await tab.waitForFunction(() => document.getElementById('konsole').dataset.state === 'waiting');
    await typeKeys(tab, last);
    await tab.evaluate(() => {
        window.benchArmed = true;
    });
    await tab.keyboard.press('Enter');
    await tab.waitForFunction(() => window.benchTimes.report !== null, { polling: 10 });
    return tab.evaluate(() => window.benchTimes.report - window.benchTimes.enter);
}

console.log(`\nIn the browser (${rounds} navigations of each, interleaved, milliseconds)`);
console.log('  navigation to the first prompt (median): the page against the page whose program only writes it;');
console.log('  Enter to report: the best');
console.log(`  ${'browser'.padEnd(9)} ${'program'.padEnd(11)} ${pad('page', 7)} ${pad('floor', 7)} ` +
    `${pad('ratio', 6)} ${pad('target', 6)}   ${pad('Enter to report', 15)}`);
for (const browserName of Object.keys(browsers)) {
    const browser = await launch(browserName);
    try {
        const { page: tab } = await newTab(browser);
        await tab.evaluateOnNewDocument(watch);
        for (const name of programs) {
            const times = { page: [], floor: [], report: [] };
            for (let round = 0; round < rounds; round++) {
                const floorPage = join(floors, `floor-${name}.html`);
                times.floor.push(await firstPrompt(tab, `${pathToFileURL(floorPage).href}#${name}`));
                times.page.push(await firstPrompt(tab, `${pathToFileURL(page).href}#${name}`));
                times.report.push(await enterToReport(tab, name));
            }
            const ratio = median(times.page) / median(times.floor);
            console.log(`  ${browserName.padEnd(9)} ${name.padEnd(11)} ${pad(median(times.page).toFixed(1), 7)} ` +
                `${pad(median(times.floor).toFixed(1), 7)} ${pad(ratio.toFixed(3), 6)} ${pad('1.10', 6)}  ` +
                `${verdict(ratio <= 1.1).padEnd(6)} ${pad(best(times.report).toFixed(2), 8)}`);
        }
    } finally {
        await browser.close();
    }
}

// A repeat visit to the site: its page served by its service worker,
// against the same page served by a server that has no worker for it
// (index.html alone). Both come from servers of the tests' own on
// 127.0.0.1, with the site's headers. The two differ by a few percent,
// less than a navigation's time scatters on a machine with other work
// (the ratio of the medians of 51 moved by 10% from run to run): they
// are compared by the median of the ratios of each round's two, taken one
// after the other, over 101 rounds.
const visits = 101;
console.log(`\nA repeat visit to the site (${visits} navigations of each, interleaved, milliseconds)`);
console.log('  navigation to the first prompt (median): the site\'s page from its service worker against');
console.log('  the same page from a server without one; ratio: the median of each round\'s');
console.log(`  ${'browser'.padEnd(9)} ${'program'.padEnd(11)} ${pad('worker', 7)} ${pad('server', 7)} ` +
    `${pad('ratio', 6)} ${pad('target', 6)}`);
const headers = headersOf(join(build, 'site-headers.txt'));
const plain = join(floors, 'ohne-worker');
mkdirSync(plain);
copyFileSync(join(site, 'index.html'), join(plain, 'index.html'));
const siteServer = await new StaticServer(site, { base: '/rechner/', headers }).start();
const pageServer = await new StaticServer(plain, { base: '/rechner/', headers }).start();
try {
    for (const browserName of Object.keys(browsers)) {
        const browser = await launch(browserName);
        try {
            const { page: tab } = await newTab(browser);
            await tab.evaluateOnNewDocument(watch);
            await tab.goto(siteServer.url);
            await tab.evaluate(() => navigator.serviceWorker.ready);
            // Not counted: the first visits after the worker's install,
            // which start it and open what it keeps.
            for (let round = 0; round < 5; round++) {
                await firstPrompt(tab, `${pageServer.url}#${programs[0]}`);
                await firstPrompt(tab, `${siteServer.url}#${programs[0]}`);
            }
            for (const name of programs) {
                const times = { worker: [], server: [] };
                // In turns, each first every other round: what the machine's
                // other work adds falls on both alike.
                const visit = {
                    server: () => firstPrompt(tab, `${pageServer.url}#${name}`),
                    worker: async () => {
                        const from = siteServer.requests.length;
                        const time = await firstPrompt(tab, `${siteServer.url}#${name}`);
                        if (siteServer.since(from).includes('/rechner/')) {
                            throw new Error('the site\'s page came from the server, not from its worker');
                        }
                        return time;
                    },
                };
                for (let round = 0; round < visits; round++) {
                    for (const which of round % 2 ? ['worker', 'server'] : ['server', 'worker']) {
                        times[which].push(await visit[which]());
                    }
                }
                const ratio = median(times.worker.map((time, round) => time / times.server[round]));
                console.log(`  ${browserName.padEnd(9)} ${name.padEnd(11)} ${pad(median(times.worker).toFixed(1), 7)} ` +
                    `${pad(median(times.server).toFixed(1), 7)} ${pad(ratio.toFixed(3), 6)} ${pad('1.10', 6)}  ` +
                    `${verdict(ratio <= 1.1)}`);
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    await siteServer.stop();
    await pageServer.stop();
}

await longLine(page);

// One run through pipes, as a script starts a program, timed from outside.
const launcher = fileURLToPath(new URL('../src/web/run-wasi.mjs', import.meta.url));
function piped(module, input) {
    const start = process.hrtime.bigint();
    const run = spawnSync('node', ['--no-warnings', launcher, module], { input });
    const seconds = Number(process.hrtime.bigint() - start) / 1e6;
    if (run.status !== 0) {
        throw new Error(`${module} ended with status ${run.status}: ${run.stderr}`);
    }
    return seconds;
}
console.log(`\nOne piped run under Node ${process.version} (best of ${rounds}, milliseconds)`);
const floor = [];
const runs = Object.fromEntries(programs.map((name) => [name, []]));
for (let round = 0; round < rounds; round++) {
    floor.push(piped(noop, ''));
    for (const name of programs) {
        runs[name].push(piped(join(build, 'bin', `${name}.wasm`), `${worked[name].join('')}\n\n`));
    }
}
console.log(`  ${'no-op module'.padEnd(14)} ${pad(best(floor).toFixed(1), 7)}`);
for (const name of programs) {
    console.log(`  ${name.padEnd(14)} ${pad(best(runs[name]).toFixed(1), 7)}  ratio ` +
        `${(best(runs[name]) / best(floor)).toFixed(3)}`);
}

process.exitCode = missed ? 1 : 0;
