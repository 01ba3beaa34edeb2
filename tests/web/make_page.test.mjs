// make_page.mjs makes the page for the programs given, in their order:
// each with its icon and its description, and nothing for another; it
// refuses a program without either, a description of one not given, and
// no program at all. It refuses to inline a script or styles that hold
// what would end their element in the page early, and says where. Runs
// the maker on a copy of src/web/ and the icons, changed as a case says.
//     node --test make_page.test.mjs (and in ctest)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { programList } from './programs.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'rechner make page '));
after(() => rmSync(work, { recursive: true, force: true }));
const programs = programList(join(root, 'cmake', 'programs.txt'));

// A copy of the maker, with `change` done to it (given the copy's folder);
// what the maker then says for `names`, and the page it made.
function make(change = () => {}, names = programs) {
    const copy = mkdtempSync(join(work, 'copy '));
    cpSync(join(root, 'src', 'web'), join(copy, 'src', 'web'), { recursive: true });
    cpSync(join(root, 'src', 'icons'), join(copy, 'src', 'icons'), { recursive: true });
    change(copy);
    const module = join(copy, 'module.wasm');
    writeFileSync(module, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    const output = join(copy, 'rechner.html');
    const made = spawnSync(process.execPath, [join(copy, 'src', 'web', 'make_page.mjs'), output, '1.0.0',
        ...names.map((name) => `${name}=${module}`)], { encoding: 'utf8' });
    return { ...made, page: made.status === 0 ? readFileSync(output, 'utf8') : null };
}

// Changes to the copy: text added to the end of one of its files; another
// program's icon (a copy of the first's) and its description.
const appended = (file, text) => (copy) => appendFileSync(join(copy, 'src', 'web', file), text);
const icon = (name) => (copy) => cpSync(join(copy, 'src', 'icons', `${programs[0]}.svg`),
    join(copy, 'src', 'icons', `${name}.svg`));
const description = (name) => (copy) => {
    const template = join(copy, 'src', 'web', 'rechner.html');
    writeFileSync(template, readFileSync(template, 'utf8').replace('<div id="konsole"',
        `<p class="was" data-fuer="${name}">Rechnet etwas anderes.</p>\n<div id="konsole"`));
};
const both = (...changes) => (copy) => changes.forEach((change) => change(copy));

describe('make_page.mjs', () => {
    it('makes the page from the files as they are', () => {
        const made = make();
        assert.equal(made.status, 0, made.stderr);
        assert.ok(made.page.includes(readFileSync(join(root, 'src', 'web', 'rechner.js'), 'utf8')));
    });

    // The programs that the page offers, in order; the one whose icon it
    // has; how many and which its description names; the programs whose
    // description its styles show.
    const offered = (page) => {
        const nav = page.match(/<nav [^>]*>(.*?)<\/nav>/s)[1];
        const style = page.match(/<style>(.*?)<\/style>/s)[1];
        return {
            nav: [...nav.matchAll(/<a href="#([a-z0-9]+)"><img src="[^"]+"[^>]*>\1<\/a>/g)].map(([, name]) => name),
            icons: [...nav.matchAll(/<a href="#[a-z0-9]+"><img src="([^"]+)"/g)].map(([, src]) => src),
            icon: page.match(/<link rel="icon" href="([^"]+)">/)[1],
            description: page.match(/<meta name="description" content="([^"]+)">/)[1],
            shown: [...style.matchAll(/body\[data-programm="([a-z0-9]+)"\] \.was\[data-fuer="\1"\]/g)]
                .map(([, name]) => name),
        };
    };

    it('offers the programs given, in their order, each with its icon and description', () => {
        for (const names of [programs, [...programs].reverse(), [...programs, 'extra']]) {
            const made = make(names.includes('extra') ? both(icon('extra'), description('extra')) : undefined, names);
            assert.equal(made.status, 0, made.stderr);
            const page = offered(made.page);
            assert.deepEqual(page.nav, names);
            assert.deepEqual(page.shown, names);
            assert.equal(page.icons.length, names.length);
            assert.equal(page.icon, page.icons[0], 'the page\'s icon is not the first program\'s');
            assert.equal(new Set(page.icons.slice(0, programs.length)).size, programs.length, 'two programs, one icon');
            const count = { 3: 'Drei', 4: 'Vier' }[names.length];
            assert.equal(page.description,
                `${count} kleine Rechner für die Konsole, im Browser: ${names.join(', ')}.`);
        }
    });

    const refusals = [
        ['a program on the list without a description', icon('extra'), [...programs, 'extra'],
            /^make_page\.mjs: rechner\.html: no description of extra /],
        ['a program on the list without an icon', description('extra'), [...programs, 'extra'],
            /^make_page\.mjs: extra: no icon, src\/icons\/extra\.svg/],
        ['a description of a program not on the list', undefined, programs.slice(0, -1), new RegExp(
            `^make_page\\.mjs: rechner\\.html: a description of ${programs.at(-1)}, which is not a program`)],
        ['no program', undefined, [], /^make_page\.mjs: no program given/],
    ];
    for (const [what, change, names, said] of refusals) {
        it(`refuses ${what}`, () => {
            const made = make(change, names);
            assert.equal(made.status, 2, `made the page, with ${what}`);
            assert.match(made.stderr, said);
        });
    }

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
            const made = make(appended(file, text));
            assert.equal(made.status, 2, `made the page, with ${JSON.stringify(found)} inlined from ${file}`);
            assert.match(made.stderr, new RegExp(`^make_page\\.mjs: ${file.replace('.', '\\.')}, line \\d+: ` +
                `holds "${found}", which would end its <${file.endsWith('.js') ? 'script' : 'style'}> element`));
        });
    }
});
