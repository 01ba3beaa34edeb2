// Where the list of programs is read, a list that cannot be read or names
// no program is an error, said before anything else is done: the browser
// tests (build.mjs), the benchmark (bench/web.mjs), and the page's and the
// site's makers, which take the programs as their arguments.
//     node --test programs.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'rechner programs '));
after(() => rmSync(work, { recursive: true, force: true }));

// Build folders whose programs.txt is missing, or holds `text`.
const lists = [
    ['missing', null, /the list of programs, .*programs\.txt, cannot be read/],
    ['empty', '', /programs\.txt: no program on the list/],
    ['blank lines', '\n\n', /programs\.txt: no program on the list/],
    ['a comment alone', '# the calculators\n', /programs\.txt: no program on the list/],
    ['a name twice', 'porto\nporto\n', /programs\.txt: not a program's name, or named twice: "porto"/],
];
const readers = {
    'the browser tests': (folder) => spawnSync(process.execPath, ['--input-type=module', '-e',
        `await import(${JSON.stringify(new URL('build.mjs', import.meta.url).href)});`],
    { encoding: 'utf8', env: { ...process.env, RECHNER_BUILD: folder } }),
    'the benchmark': (folder) => spawnSync(process.execPath, [here('../../bench/web.mjs'), folder, work],
        { encoding: 'utf8' }),
};

describe('the list of programs', () => {
    for (const [reader, read] of Object.entries(readers)) {
        for (const [what, text, said] of lists) {
            it(`${reader}: refuses a list that is ${what}`, () => {
                const folder = mkdtempSync(join(work, 'build '));
                if (text !== null) {
                    writeFileSync(join(folder, 'programs.txt'), text);
                }
                const run = read(folder);
                assert.notEqual(run.status, 0, `${reader} ran with a list that is ${what}`);
                assert.match(run.stderr, said);
            });
        }
    }

    const outputs = {
        make_page: [join(work, 'page.html')],
        make_site: [join(work, 'site'), join(work, 'headers.txt')],
    };
    for (const [maker, output] of Object.entries(outputs)) {
        it(`${maker}.mjs refuses to make it for no program`, () => {
            const run = spawnSync(process.execPath, [here(`../../src/web/${maker}.mjs`), ...output, '1.0.0'],
                { encoding: 'utf8' });
            assert.equal(run.status, 2, `${maker} made it for no program`);
            assert.match(run.stderr, new RegExp(`^${maker}\\.mjs: no program given`));
        });
    }
});
