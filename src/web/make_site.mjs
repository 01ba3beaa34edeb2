// Makes the site: a folder that any static web server serves as it is,
// under any path, and that a phone keeps on its home screen and opens
// without a network:
//   index.html            the page (make_page.mjs), naming the manifest
//   manifest.webmanifest  the web app manifest: names, colours, icons, and
//                         a shortcut to each program
//   sw.js                 the service worker that keeps the other files
//   icon.svg, icon-192.png, icon-512.png, icon-maskable-512.png,
//   apple-touch-icon.png  the home-screen icon: the programs' drawings
//   NAME-192.png          each program's drawing, for its shortcut
// and, beside the folder, the HTTP headers to set where a host lets one
// set them (HEADERS): the page's policy, with what only a header can say.
// The PNG files are drawn by rsvg-convert (Debian: librsvg2-bin; another
// one is named by RSVG_CONVERT).
//
// node make_site.mjs FOLDER HEADERS VERSION NAME=MODULE...
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { iconSvg, page, programsOf, templateText } from './make_page.mjs';

const rsvgConvert = process.env.RSVG_CONVERT || 'rsvg-convert';

// The home-screen icon: the programs' drawings (32 units each) round the
// middle of a square of 96 units. As a maskable icon the square is filled
// to its edges and the drawings stay inside the circle that every mask
// keeps (40% of the width round the middle); otherwise a rounded tile.
function homeIcon(programs, background, border, maskable) {
    const [size, radius] = maskable ? [30, 18] : [34, 22];
    const drawings = programs.map((name, i) => {
        const angle = -Math.PI / 2 - (2 * Math.PI * i) / programs.length;  // from the top, then left to right below
        const x = 48 + radius * Math.cos(angle) - size / 2;
        const y = (maskable ? 48 : 50) + radius * Math.sin(angle) - size / 2;
        const drawing = iconSvg(name).replace(/^<svg [^>]*>/, '').replace(/<\/svg>$/, '');
        return `<svg x="${x.toFixed(2)}" y="${y.toFixed(2)}" width="${size}" height="${size}" viewBox="0 0 32 32">` +
            `${drawing}</svg>`;
    });
    const tile = maskable
        ? `<rect width="96" height="96" fill="${background}"/>`
        : `<rect x="1" y="1" width="94" height="94" rx="18" fill="${background}" stroke="${border}" stroke-width="2"/>`;
    return '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">' +
        `${tile}${drawings.join('')}</svg>`;
}

function png(svg, pixels) {
    const work = mkdtempSync(join(tmpdir(), 'rechner-icon-'));
    try {
        writeFileSync(join(work, 'icon.svg'), svg);
        execFileSync(rsvgConvert, ['--width', `${pixels}`, '--height', `${pixels}`, '--format', 'png',
            '--output', join(work, 'icon.png'), join(work, 'icon.svg')]);
        return readFileSync(join(work, 'icon.png'));
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

// The folder holds the site and nothing else: what an earlier build left
// there goes. A folder that holds a folder, which a site never has, is not
// a site's: it is refused before anything in it is removed.
function emptied(folder) {
    mkdirSync(folder, { recursive: true });
    const names = readdirSync(folder);
    const inner = names.find((name) => statSync(join(folder, name)).isDirectory());
    if (inner !== undefined) {
        throw new Error(`${folder} holds a folder (${inner}): not a site's folder`);
    }
    for (const name of names) {
        rmSync(join(folder, name));
    }
    return folder;
}

const integrity = (bytes) => `sha256-${createHash('sha256').update(bytes).digest('base64')}`;

export function site(version, modules) {
    const programs = [...modules.keys()];
    const colour = (scheme) => templateText(
        new RegExp(`<meta name="theme-color" media="\\(prefers-color-scheme: ${scheme}\\)" content="([^"]+)">`));
    const [light, dark] = [colour('light'), colour('dark')];
    const border = '#d0d7de';
    const files = new Map();

    const manifest = {
        id: './',
        name: `Rechner: ${programs.join(', ')}`,
        short_name: 'Rechner',
        description: null,  // the page's (below)
        lang: 'de',
        dir: 'ltr',
        start_url: 'index.html',
        scope: './',
        display: 'standalone',
        theme_color: light,
        background_color: light,
        color_scheme_dark: { theme_color: dark, background_color: dark },
        icons: [
            { src: 'icon.svg', sizes: 'any', type: 'image/svg+xml', purpose: 'any' },
            { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
            { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
            { src: 'icon-maskable-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable' },
        ],
        shortcuts: programs.map((name) => ({
            name,
            description: templateText(new RegExp(`<p class="was" data-fuer="${name}">([^<]+)</p>`)),
            url: `index.html#${name}`,
            icons: [{ src: `${name}-192.png`, sizes: '192x192', type: 'image/png' }],
        })),
    };
    const head = [
        '<link rel="manifest" href="manifest.webmanifest">',
        '<link rel="apple-touch-icon" href="apple-touch-icon.png">',
        '',
    ].join('\n');
    const offline = ' Damit sie auch ohne Internet läuft, speichert Ihr Browser sie auf Ihrem Gerät; ' +
        'neue Versionen holt er nur von der Adresse, von der sie kommt.';
    const { html, policy } = page(version, modules, { head, offline });
    manifest.description = html.match(/<meta name="description" content="([^"]+)">/)[1];
    files.set('index.html', Buffer.from(html));
    files.set('manifest.webmanifest', Buffer.from(`${JSON.stringify(manifest, null, 2)}\n`));
    const tile = homeIcon(programs, light, border, false);
    const full = homeIcon(programs, light, border, true);
    files.set('icon.svg', Buffer.from(`${tile}\n`));
    files.set('icon-192.png', png(tile, 192));
    files.set('icon-512.png', png(tile, 512));
    files.set('icon-maskable-512.png', png(full, 512));
    files.set('apple-touch-icon.png', png(full, 180));
    for (const name of programs) {
        files.set(`${name}-192.png`, png(iconSvg(name), 192));
    }

    // The worker names its cache by everything that makes the site: the
    // other files, and its own code (the rest of it follows from these and
    // the version).
    const kept = Object.fromEntries([...files].map(([name, bytes]) => [name, integrity(bytes)]));
    const code = readFileSync(new URL('sw.js', import.meta.url), 'utf8');
    const id = createHash('sha256').update(JSON.stringify({ files: kept, worker: code })).digest('hex').slice(0, 16);
    const worker = code
        .replace('@FILES@', () => JSON.stringify(kept, null, 4))
        .replace('@ID@', () => `${version} ${id}`);
    files.set('sw.js', Buffer.from(worker));

    // The same policy as a header, which can also forbid other sites to
    // show the page in a frame; and the worker's own: it may fetch from
    // its site alone.
    const headers = [
        `index.html: Content-Security-Policy: ${policy}; frame-ancestors 'none'`,
        "sw.js: Content-Security-Policy: default-src 'none'; connect-src 'self'",
        '',
    ].join('\n');
    return { files, headers };
}

// Run as a script, also through a symbolic link: Node gives the module's
// real path in import.meta.url, and the path as given in argv[1].
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
    try {
        const [folder, headersFile, version, ...given] = process.argv.slice(2);
        if (!folder || !headersFile || !version) {
            throw new Error('usage: node make_site.mjs FOLDER HEADERS VERSION NAME=MODULE...');
        }
        const { files, headers } = site(version, programsOf(given));
        emptied(folder);
        for (const [name, bytes] of files) {
            writeFileSync(join(folder, name), bytes);
        }
        writeFileSync(headersFile, headers);
    } catch (error) {
        process.stderr.write(`make_site.mjs: ${error.message}\n`);
        process.exit(2);
    }
}
