// What the browser tests take from the WebAssembly build (build/wasm, or the
// folder that RECHNER_BUILD names): the page, the site, the programs and
// their modules; and how they hold a dialogue of a program in a page.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { expectShown, pressCtrlD, typeKeys } from './browsers.mjs';
import { replay, tableCases, typedLines } from './dialogues.mjs';
import { programList } from './programs.mjs';

export const build = resolve(process.env.RECHNER_BUILD ?? fileURLToPath(new URL('../../build/wasm', import.meta.url)));
export const pagePath = join(build, 'rechner.html');
export const pageUrl = pathToFileURL(pagePath).href;
// The site under test: the build's, or the folder that RECHNER_SITE names
// (such as a release's tree as it is published), with the headers that
// RECHNER_SITE_HEADERS names (none given, none: as GitHub Pages serves it);
// served under the path RECHNER_SITE_PATH, when given (from "/" to "/").
const given = process.env.RECHNER_SITE;
export const site = given ? resolve(given) : join(build, 'site');
export const siteHeaders = given ? (process.env.RECHNER_SITE_HEADERS || null) : join(build, 'site-headers.txt');
export const sitePath = process.env.RECHNER_SITE_PATH || null;
// The site's own files, at the top of its folder: a release's tree holds
// the folders of its other parts beside them (apt/, download/).
export function siteFiles() {
    return readdirSync(site, { withFileTypes: true }).filter((entry) => entry.isFile())
        .map((entry) => entry.name).sort();
}
if (sitePath !== null && !/^\/([^/]+\/)*$/.test(sitePath)) {
    throw new Error(`RECHNER_SITE_PATH: not a path from "/" to "/": ${sitePath}`);
}
export const screenshots = join(build, 'screenshots');
// The programs, as the build lists them; the first starts when the address
// names none.
export const programs = programList(join(build, 'programs.txt'));
export const modulePath = (name) => join(build, 'bin', `${name}.wasm`);
export const modules = Object.fromEntries(programs.map((name) =>
    [name, new WebAssembly.Module(readFileSync(modulePath(name)))]));

// Every case of the programs' tables (tests/cases), and of each program what
// its worked example types, with the Enter that ends the final pause.
export const cases = tableCases(build);
export const worked = Object.fromEntries(cases.filter((c) => c.name.startsWith('WorkedExample/'))
    .map((c) => [c.program, `${c.input}\n`]));

// A dialogue of `program` for a user who types `input` line by line.
export function dialogue(program, input) {
    return replay(modules[program], typedLines(input));
}

// Types each step of the dialogue when the page waits for it (with `type`,
// key by key unless told otherwise), after checking what the page shows
// then; ends with the run's end.
export async function hold(page, program, input, type = typeKeys) {
    const expected = dialogue(program, input);
    for (const step of expected.steps) {
        await expectShown(page, step.shown, 'waiting');
        if (step.typed === null) {
            await pressCtrlD(page);
        } else {
            await type(page, step.typed);
            if (!step.typed.endsWith('\n')) {
                await pressCtrlD(page);  // hands over the line without a line feed
            }
        }
    }
    await expectShown(page, expected.shown, 'ended');
    assert.match(await page.$eval('#status', (e) => e.textContent), new RegExp(`Exit-Status ${expected.status}\\.`));
}
