// Makes the one self-contained page of the calculators: the page's
// template (rechner.html) with its styles, its script, the programs' icons
// (src/icons) and the WebAssembly modules inside, and a
// Content-Security-Policy that lets it load nothing from anywhere and run
// nothing but what it holds. The modules go in as base64 text in script
// elements of a type that no browser runs; the icons as data: addresses.
// The programs are the modules given, in their order; the first is the one
// that starts when the address names none. The page names them where the
// template says @PROGRAMME@ and counts them at @ANZAHL@; a line of the
// template (or a selector of the styles) that holds @PROGRAMM@ stands for
// one such line (selector) for each program, with @PROGRAMMICON@ its icon;
// @ICON@ is the first program's icon. Each program has its icon,
// src/icons/NAME.svg, and its description in the template,
// <p class="was" data-fuer="NAME">, and the template describes no other.
//
// node make_page.mjs OUTPUT VERSION NAME=MODULE...
//
// The site (make_site.mjs) holds the same page, made by page() below with
// what a site adds: its manifest, its home-screen icon, and a policy that
// lets the browser load these and the service worker from the site itself.
import { createHash } from 'node:crypto';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

const here = new URL('.', import.meta.url);
const read = (name) => readFileSync(new URL(name, here), 'utf8');

// The programs and their modules from NAME=MODULE arguments, in order.
export function programsOf(given) {
    const modules = new Map();
    for (const argument of given) {
        const [name, module] = argument.split(/=(.*)/s, 2);
        if (!/^[a-z][a-z0-9]*$/.test(name) || !module || modules.has(name)) {
            throw new Error(`not a program NAME=MODULE, or named twice: ${argument}`);
        }
        modules.set(name, module);
    }
    if (modules.size === 0) {
        throw new Error('no program given');
    }
    return modules;
}

// Text inlined into the page must not end its element early: the HTML
// parser ends a <script> or <style> element at the first "</script" or
// "</style" in it, in any case, and "<!--" in a script can keep a later
// "</script>" from ending it.
export function inlined(text, element, source) {
    const ends = element === 'script' ? /<\/script|<!--/i : /<\/style/i;
    const found = text.match(ends);
    if (found) {
        const line = text.slice(0, found.index).split('\n').length;
        throw new Error(`${source}, line ${line}: holds "${found[0]}", which would end its <${element}> ` +
            'element in the page early; write it another way (in a string, "<\\/")');
    }
    return text;
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// An icon as a data: address: its drawing without comments or indentation.
export function iconSvg(name) {
    let svg;
    try {
        svg = readFileSync(new URL(`../icons/${name}.svg`, here), 'utf8');
    } catch (error) {
        throw new Error(`${name}: no icon, src/icons/${name}.svg (${error.code ?? error.message})`);
    }
    return svg.replace(/<!--.*?-->/gs, '').replace(/\s*\n\s*/g, ' ').replace(/> </g, '><').trim();
}
const dataAddress = (name) => `data:image/svg+xml;base64,${Buffer.from(iconSvg(name)).toString('base64')}`;

// The template's text of one of its elements, such as the description of
// the page or of a program: what the page says is said once.
export function templateText(pattern) {
    const found = read('rechner.html').match(pattern);
    if (!found) {
        throw new Error(`rechner.html: nothing matches ${pattern}`);
    }
    return found[1];
}

// How many programs the page's description counts, in German.
const counted = ['Zwei', 'Drei', 'Vier', 'Fünf', 'Sechs', 'Sieben', 'Acht', 'Neun', 'Zehn', 'Elf', 'Zwölf'];

// The template's descriptions of programs: each of `programs` has one, and
// there is none of another.
function described(template, programs) {
    for (const name of programs) {
        if (!template.includes(`<p class="was" data-fuer="${name}">`)) {
            throw new Error(`rechner.html: no description of ${name} (<p class="was" data-fuer="${name}">)`);
        }
    }
    for (const [, name] of template.matchAll(/data-fuer="([^"]*)"/g)) {
        if (!programs.includes(name)) {
            throw new Error(`rechner.html: a description of ${name}, which is not a program of the page ` +
                `(${programs.join(', ')})`);
        }
    }
}

// `text` once for each program, with its name at @PROGRAMM@ and its icon
// at @PROGRAMMICON@.
function forEachProgram(text, programs, icons, between) {
    return programs.map((name) => text.replace(/@PROGRAMM(ICON)?@/g, (placeholder, icon) =>
        (icon ? icons.get(name) : name))).join(between);
}

// The page, and its policy. `site` adds the lines of the site's head and
// what the policy must allow for them.
export function page(version, modules, site = null) {
    if (!/^[0-9A-Za-z.+~-]+$/.test(version)) {
        throw new Error(`not a version: ${version}`);
    }
    const programs = [...modules.keys()];
    if (programs.length < 2 || programs.length > counted.length + 1) {
        throw new Error(`${programs.length} programs: the page's description counts from two to ${counted.length + 1}`);
    }
    const template = read('rechner.html');
    described(template, programs);
    const icons = new Map(programs.map((name) => [name, dataAddress(name)]));
    // A selector of the styles that holds @PROGRAMM@: one for each program.
    const style = inlined(read('rechner.css'), 'style', 'rechner.css')
        .replace(/^([^\n{]*@PROGRAMM@[^\n{]*) \{$/gm, (rule, selector) =>
            `${forEachProgram(selector, programs, icons, ',\n')} {`);
    if (/@[A-Z]+@/.test(style)) {
        throw new Error(`rechner.css: a placeholder out of place: ${style.match(/@[A-Z]+@/)[0]}`);
    }
    const script = inlined(read('rechner.js'), 'script', 'rechner.js');
    const policy = [
        "default-src 'none'",
        `script-src ${hash(script)} 'wasm-unsafe-eval'`,
        `style-src ${hash(style)}`,
        site ? "img-src 'self' data:" : 'img-src data:',
        // The manifest and the service worker, from the site itself.
        ...(site ? ["manifest-src 'self'", "worker-src 'self'"] : []),
        "base-uri 'none'",
        "form-action 'none'",
    ].join('; ');
    const blocks = programs.map((name) => {
        const base64 = readFileSync(modules.get(name)).toString('base64');
        return `<script type="application/wasm" id="modul-${name}">${base64}</script>`;
    });

    // Each placeholder stands once in the template and is replaced once;
    // what replaces it is not searched again.
    const parts = {
        '@CSP@': policy,
        '@VERSION@': version,
        '@SITE@': site?.head ?? '',
        '@STYLE@': style,
        '@MODULES@': blocks.join('\n'),
        '@SCRIPT@': script,
        '@OFFLINE@': site?.offline ?? '',
        '@ANZAHL@': counted[programs.length - 2],
        '@PROGRAMME@': programs.join(', '),
        '@ICON@': icons.get(programs[0]),
    };
    // A line of the template that holds @PROGRAMM@: one for each program.
    const lines = template.replace(/^.*@PROGRAMM@.*$/gm, (line) => forEachProgram(line, programs, icons, '\n'));
    const html = lines.replace(/@[A-Z]+@/g, (placeholder) => {
        if (!(placeholder in parts)) {
            throw new Error(`rechner.html: unknown placeholder ${placeholder}`);
        }
        return parts[placeholder];
    });
    return { html, policy };
}

// Run as a script, also through a symbolic link: Node gives the module's
// real path in import.meta.url, and the path as given in argv[1].
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
    try {
        const [output, version, ...given] = process.argv.slice(2);
        if (!output || !version) {
            throw new Error('usage: node make_page.mjs OUTPUT VERSION NAME=MODULE...');
        }
        writeFileSync(output, page(version, programsOf(given)).html);
    } catch (error) {
        process.stderr.write(`make_page.mjs: ${error.message}\n`);
        process.exit(2);
    }
}
