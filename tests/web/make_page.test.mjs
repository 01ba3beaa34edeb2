// make_page.mjs refuses to inline a script or styles that hold what would
// end their element in the page early, and says where. Runs the maker on
// a copy of src/web/ and the icons, with one such text put in.
//     node --test make_page.test.mjs (and in ctest)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'rechner make page '));
after(() => rmSync(work, { recursive: true, force: true }));
const programs = readFileSync(join(root, 'src', 'web', 'rechner.html'), 'utf8')
    .match(/@ICON[A-Z]+@/g).map((placeholder) => placeholder.slice(5, -1).toLowerCase());

// A copy of the maker with `text` added to the end of one of its files;
// what the maker then says, and the page it made.
function make(file, text) {
    const copy = mkdtempSync(join(work, 'copy '));
    cpSync(join(root, 'src', 'web'), join(copy, 'src', 'web'), { recursive: true });
    cpSync(join(root, 'src', 'icons'), join(copy, 'src', 'icons'), { recursive: true });
    if (file) {
        appendFileSync(join(copy, 'src', 'web', file), text);
    }
    const module = join(copy, 'module.wasm');
    writeFileSync(module, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    const output = join(copy, 'rechner.html');
    const made = spawnSync(process.execPath, [join(copy, 'src', 'web', 'make_page.mjs'), output, '1.0.0',
        ...[...new Set(programs)].map((name) => `${name}=${module}`)], { encoding: 'utf8' });
    return { ...made, page: made.status === 0 ? readFileSync(output, 'utf8') : null };
}

describe('make_page.mjs', () => {
    it('makes the page from the files as they are', () => {
        const made = make();
        assert.equal(made.status, 0, made.stderr);
        assert.ok(made.page.includes(readFileSync(join(root, 'src', 'web', 'rechner.js'), 'utf8')));
    });

    const cases = [
        ['rechner.js', '// a closing tag: </script>\n', '</script'],
        ['rechner.js', '// in capitals: </SCRIPT\n', '</SCRIPT'],
        ['rechner.js', '// mixed: </sCrIpT >\n', '</sCrIpT'],
        ['rechner.js', '// a comment of HTML: <!--\n', '<!--'],
        ['rechner.css', '/* </style> */\n', '</style'],
        ['rechner.css', '/* </Style */\n', '</Style'],
    ];
    for (const [file, text, found] of cases) {
        it(`refuses ${file} with ${JSON.stringify(text.trim())} in it`, () => {
            const made = make(file, text);
            assert.equal(made.status, 2, `made the page, with ${JSON.stringify(found)} inlined from ${file}`);
            assert.match(made.stderr, new RegExp(`^make_page\\.mjs: ${file.replace('.', '\\.')}, line \\d+: ` +
                `holds "${found}", which would end its <${file.endsWith('.js') ? 'script' : 'style'}> element`));
        });
    }
});
