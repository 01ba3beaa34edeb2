// make_site.mjs empties the folder it makes the site in, but refuses one
// that is not a site's folder (one that holds a folder), and then removes
// nothing from it. It and make_page.mjs run as scripts also when started
// through a symbolic link.
//     node --test make_site.test.mjs (and in ctest)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const maker = fileURLToPath(new URL('../../src/web/make_site.mjs', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'rechner make site '));
after(() => rmSync(work, { recursive: true, force: true }));
const module = join(work, 'module.wasm');
writeFileSync(module, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));

// Makes the site in a new folder that holds `files` (and `folders`)
// first; what the maker said, and what the folder holds then.
function make(files, folders = []) {
    const folder = mkdtempSync(join(work, 'site '));
    for (const name of files) {
        writeFileSync(join(folder, name), 'from an earlier build\n');
    }
    for (const name of folders) {
        mkdirSync(join(folder, name));
    }
    const made = spawnSync(process.execPath, [maker, folder, join(work, 'headers.txt'), '1.0.0',
        `kindergeld=${module}`, `porto=${module}`, `verbrauch=${module}`], { encoding: 'utf8' });
    return { ...made, holds: readdirSync(folder).sort() };
}

describe('make_site.mjs', () => {
    it('replaces what an earlier build left in its folder', () => {
        const made = make(['index.html', 'alt.png']);
        assert.equal(made.status, 0, made.stderr);
        assert.ok(made.holds.includes('index.html') && made.holds.includes('sw.js'), made.holds.join());
        assert.ok(!made.holds.includes('alt.png'), 'a file of an earlier build stayed');
    });

    it('refuses a folder that holds a folder, and removes nothing from it', () => {
        // Many files beside the folder, so that the folder is not the first
        // entry that the maker finds.
        const files = Array.from({ length: 24 }, (_, i) => `datei-${i}.txt`);
        const made = make(files, ['fotos']);
        assert.equal(made.status, 2, 'made a site in a folder that holds a folder');
        assert.match(made.stderr, /^make_site\.mjs: .* holds a folder \(fotos\): not a site's folder/);
        assert.deepEqual(made.holds, [...files, 'fotos'].sort());
    });
});

describe('the makers, started through a symbolic link to their folder', () => {
    const linked = join(work, 'linked web');
    symlinkSync(dirname(maker), linked);
    for (const [script, usage] of [
        ['make_site.mjs', 'usage: node make_site.mjs FOLDER HEADERS VERSION NAME=MODULE...'],
        ['make_page.mjs', 'usage: node make_page.mjs OUTPUT VERSION NAME=MODULE...'],
    ]) {
        it(`${script} runs as a script: without arguments it says its usage`, () => {
            const made = spawnSync(process.execPath, [join(linked, script)], { encoding: 'utf8' });
            assert.deepEqual([made.status, made.stdout, made.stderr], [2, '', `${script}: ${usage}\n`]);
        });
    }
});
