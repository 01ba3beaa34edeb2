// The figures of bench/run-web, which builds what this measures:
//     node bench/web.mjs BUILD FLOORS NOOP_MODULE
// BUILD is the wasm build folder; FLOORS a folder that holds, for each
// program, floor-<program>.html: the page with a program that only writes
// one prompt in its place; NOOP_MODULE a module that does nothing.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { browsers, launch, newTab, typeKeys } from '../tests/web/browsers.mjs';

const [build, floors, noop] = process.argv.slice(2);
const page = join(build, 'rechner.html');
const programs = ['kindergeld', 'porto', 'verbrauch'];
// The worked examples: the answers before the last Enter, the last answer.
const answers = { kindergeld: ['3\n', '30000'], porto: ['', '150'], verbrauch: ['450\n', '36'] };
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

console.log('\nSize (bytes; gzip -9)');
console.log(`  ${'file'.padEnd(20)} ${pad('raw', 8)} ${pad('gzipped', 8)} ${pad('target', 8)}`);
for (const file of [...programs.map((name) => join('bin', `${name}.wasm`)), 'rechner.html']) {
    const bytes = readFileSync(join(build, file));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    const target = file === 'rechner.html' ? 100000 : undefined;
    console.log(`  ${file.padEnd(20)} ${pad(bytes.length, 8)} ${pad(gzipped, 8)} ${pad(target ?? '-', 8)}` +
        (target ? `  ${verdict(gzipped < target)}` : ''));
}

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
    const [before, last] = answers[name];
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

// One run through pipes, as a script starts a program, timed from outside.
const launcher = fileURLToPath(new URL('../web/run-wasi.mjs', import.meta.url));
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
const runs = { kindergeld: [], porto: [], verbrauch: [] };
const inputs = { kindergeld: '3\n30000\n\n', porto: '150\n\n', verbrauch: '450\n36\n\n' };
for (let round = 0; round < rounds; round++) {
    floor.push(piped(noop, ''));
    for (const name of programs) {
        runs[name].push(piped(join(build, 'bin', `${name}.wasm`), inputs[name]));
    }
}
console.log(`  ${'no-op module'.padEnd(14)} ${pad(best(floor).toFixed(1), 7)}`);
for (const name of programs) {
    console.log(`  ${name.padEnd(14)} ${pad(best(runs[name]).toFixed(1), 7)}  ratio ` +
        `${(best(runs[name]) / best(floor)).toFixed(3)}`);
}

process.exitCode = missed ? 1 : 0;
