// Makes the one self-contained page of the calculators: the page's
// template (rechner.html) with its styles, its script, the programs' icons
// (packaging/icons) and the three WebAssembly modules inside, and a
// Content-Security-Policy that lets it load nothing from anywhere and run
// nothing but what it holds. The modules go in as base64 text in script
// elements of a type that no browser runs; the icons as data: addresses.
//
// node make_page.mjs OUTPUT VERSION kindergeld=MODULE porto=MODULE verbrauch=MODULE
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import process from 'node:process';

const here = new URL('.', import.meta.url);
const [output, version, ...given] = process.argv.slice(2);
const modules = new Map(given.map((argument) => argument.split(/=(.*)/s, 2)));
const programs = ['kindergeld', 'porto', 'verbrauch'];
if (!output || !version || programs.some((name) => !modules.has(name))) {
    process.stderr.write(
        'usage: node make_page.mjs OUTPUT VERSION kindergeld=MODULE porto=MODULE verbrauch=MODULE\n');
    process.exit(2);
}

const read = (name) => readFileSync(new URL(name, here), 'utf8');

// Text inlined into the page must not end its element early: the HTML
// parser ends a <script> or <style> element at the first "</script" or
// "</style" in it, in any case, and "<!--" in a script can keep a later
// "</script>" from ending it.
function inlined(text, element, source) {
    const ends = element === 'script' ? /<\/script|<!--/i : /<\/style/i;
    const found = text.match(ends);
    if (found) {
        const line = text.slice(0, found.index).split('\n').length;
        throw new Error(`${source}, line ${line}: holds "${found[0]}", which would end its <${element}> ` +
            'element in the page early; write it another way (in a string, "<\\/")');
    }
    return text;
}

let style;
let script;
try {
    style = inlined(read('rechner.css'), 'style', 'rechner.css');
    script = inlined(read('rechner.js'), 'script', 'rechner.js');
} catch (error) {
    process.stderr.write(`make_page.mjs: ${error.message}\n`);
    process.exit(2);
}
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
    "default-src 'none'",
    `script-src ${hash(script)} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`,
    'img-src data:',
    "base-uri 'none'",
    "form-action 'none'",
].join('; ');
// An icon as a data: address: its drawing without comments or indentation.
const icon = (name) => {
    const svg = readFileSync(new URL(`../packaging/icons/${name}.svg`, here), 'utf8')
        .replace(/<!--.*?-->/gs, '').replace(/\s*\n\s*/g, ' ').replace(/> </g, '><').trim();
    return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
};
const blocks = programs.map((name) => {
    const base64 = readFileSync(modules.get(name)).toString('base64');
    return `<script type="application/wasm" id="modul-${name}">${base64}</script>`;
});

// Each placeholder stands once in the template and is replaced once; what
// replaces it is not searched again.
const parts = {
    '@CSP@': policy,
    '@VERSION@': version,
    '@STYLE@': style,
    '@MODULES@': blocks.join('\n'),
    '@SCRIPT@': script,
    ...Object.fromEntries(programs.map((name) => [`@ICON${name.toUpperCase()}@`, icon(name)])),
};
const page = read('rechner.html').replace(/@[A-Z]+@/g, (placeholder) => {
    if (!(placeholder in parts)) {
        throw new Error(`rechner.html: unknown placeholder ${placeholder}`);
    }
    return parts[placeholder];
});
writeFileSync(output, page);
