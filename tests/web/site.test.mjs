// The site, build/wasm/site, in Debian's Chromium and Firefox, headless,
// served by a static server of the tests' own on 127.0.0.1 under a path
// with a blank in it, with the headers of site-headers.txt: that Chromium
// can install it, that after one visit every program runs without a
// network, that it updates itself to a new version and keeps the old one
// when an update fails, that it fetches nothing while a dialogue runs, and
// that its policy still lets the page connect nowhere and no other site
// show it in a frame.
//
// npm ci && npm test (the WebAssembly build first: cmake --workflow --preset
// wasm); RECHNER_BUILD names another build folder. Another site, such as a
// release's tree as it is published at http://HOST/PROJECT/:
//     RECHNER_SITE=FOLDER RECHNER_SITE_PATH=/PROJECT/ node --test site.test.mjs
// (with the headers of RECHNER_SITE_HEADERS, if any; without, the tests of
// the headers are skipped). The dialogues and the next version come from
// the build.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { browsers, cdp, expectShown, launch, newTab, tryToFetch, waitForState } from './browsers.mjs';
import { dialogue, hold, modulePath, programs, site, siteFiles, siteHeaders, sitePath, worked } from './build.mjs';
import { headersOf, StaticServer } from './server.mjs';

const base = sitePath ?? '/zu Hause/rechner/';
const files = siteFiles();
const headers = siteHeaders ? headersOf(siteHeaders) : {};
const withoutHeaders = siteHeaders ? undefined : 'no headers given for the site (RECHNER_SITE_HEADERS)';
const version = (folder) => readFileSync(join(folder, 'index.html'), 'utf8').match(/<span class="version">([^<]+)</)[1];

// A second site, of another version, as the next build makes it; and one
// that a server might hold half-way through an upload: the new worker with
// the old files.
const work = mkdtempSync(join(tmpdir(), 'rechner site '));
const next = join(work, 'next');
const halfway = join(work, 'halfway');
const nextVersion = `${version(site)}.1`;
execFileSync(process.execPath, [fileURLToPath(new URL('../../src/web/make_site.mjs', import.meta.url)),
    next, join(work, 'next-headers.txt'), nextVersion, ...programs.map((name) => `${name}=${modulePath(name)}`)]);
execFileSync('cp', ['-r', site, halfway]);
writeFileSync(join(halfway, 'sw.js'), readFileSync(join(next, 'sw.js')));
// The same version with another build of its worker, whose code alone
// differs, uploaded half-way: one file of the site is not there yet.
const workerOnly = join(work, 'worker only');
const makers = join(work, 'makers');
cpSync(fileURLToPath(new URL('../../src/web', import.meta.url)), join(makers, 'src', 'web'), { recursive: true });
cpSync(fileURLToPath(new URL('../../src/icons', import.meta.url)), join(makers, 'src', 'icons'), { recursive: true });
appendFileSync(join(makers, 'src', 'web', 'sw.js'), '// Another build of the worker.\n');
execFileSync(process.execPath, [join(makers, 'src', 'web', 'make_site.mjs'), workerOnly,
    join(work, 'worker-only-headers.txt'), version(site), ...programs.map((name) => `${name}=${modulePath(name)}`)]);
rmSync(join(workerOnly, 'icon-512.png'));
after(() => rmSync(work, { recursive: true, force: true }));

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function until(condition, what, timeout = 15000) {
    for (const end = Date.now() + timeout; !await condition();) {
        if (Date.now() > end) {
            throw new Error(`${what}, within ${timeout / 1000} s`);
        }
        await sleep(50);
    }
}

describe('the site', () => {
    it('holds the page, its manifest, its service worker and icons, and nothing else', () => {
        assert.deepEqual(files, ['apple-touch-icon.png', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png',
            'icon.svg', 'index.html', 'manifest.webmanifest', ...programs.map((name) => `${name}-192.png`), 'sw.js',
        ].sort());
    });

    it('names the headers to serve it with: the page\'s policy, and no frame; the worker only its site', {
        skip: withoutHeaders,
    }, () => {
        const page = readFileSync(join(site, 'index.html'), 'utf8');
        const policy = page.match(/<meta http-equiv="Content-Security-Policy" content="([^"]+)">/)[1];
        assert.deepEqual(headers['index.html'], [['Content-Security-Policy', `${policy}; frame-ancestors 'none'`]]);
        assert.deepEqual(headers['sw.js'], [['Content-Security-Policy', "default-src 'none'; connect-src 'self'"]]);
        assert.match(policy, /(^|; )default-src 'none'(;|$)/);
        assert.doesNotMatch(policy, /connect-src/);  // closed, as default-src says
    });
});

for (const browserName of Object.keys(browsers)) {
    describe(browserName, () => {
        let browser;
        let page;
        let seen;
        let server;
        let excused;  // what the browser reports of what the page was made to do, and refused

        before(async () => {
            browser = await launch(browserName);
        });
        after(async () => {
            await browser?.close();
        });
        beforeEach(async (test) => {
            // A fresh profile for each test: no worker or files kept from another.
            // (Chromium installs nothing from one that is not kept: the first
            // test has the browser's own.)
            const context = test.name.startsWith('can be installed') ? browser.defaultBrowserContext()
                : await browser.createBrowserContext();
            ({ page, seen } = await newTab(context));
            server = await new StaticServer(site, { base, headers }).start();
            excused = null;
        });
        afterEach(async () => {
            await server.stop();
            await page.close();
            if (page.browserContext() !== browser.defaultBrowserContext()) {
                await page.browserContext().close();
            }
            assert.deepEqual(seen.errors.filter((error) => !excused?.test(error)), [], 'the page reported errors');
            const served = new Set(files);
            const strange = server.requests.map((r) => r.path)
                .filter((path) => !path.startsWith(base) || !(path === base || served.has(path.slice(base.length))));
            assert.deepEqual(strange, [], 'the server was asked for what the site does not hold');
            const elsewhere = seen.requests.filter((url) => !url.startsWith(server.origin) &&
                !url.startsWith('data:') && url !== 'about:blank');
            assert.deepEqual(elsewhere, [], 'the page asked elsewhere');
        });

        // Opens the site at `address` (its folder's, or index.html) anew.
        async function visit(address = server.url) {
            await page.goto('about:blank');
            await page.goto(address);
            await waitForState(page, 'waiting');
        }

        async function firstVisit() {
            await visit();
            assert.equal(await page.evaluate(() => Promise.race([
                navigator.serviceWorker.ready.then(() => 'ready'),
                new Promise((done) => setTimeout(() => done('no service worker within 10 s'), 10000)),
            ])), 'ready');
            await until(() => page.evaluate(async () => {
                const names = await caches.keys();
                return names.length === 1 && (await (await caches.open(names[0])).keys()).length;
            }).then((kept) => kept === files.length - 1), 'the worker kept not all the files');
        }

        // The browser looks for a new worker a moment after a visit; until
        // it did, and whatever it fetched then has come.
        async function lookedForAnUpdate(from) {
            await until(() => server.since(from).includes(`${base}sw.js`), 'the browser looked for no new version');
            await sleep(500);
        }

        // Does `what` without a network, in every browser by stopping the
        // server: Chromium's offline mode for the page does not reach its
        // service worker's own fetch(), and Firefox has none through WebDriver
        // BiDi. The server must not have been asked.
        async function withoutNetwork(what) {
            const from = server.requests.length;
            await server.stop();
            try {
                await what();
            } finally {
                await server.start(new URL(server.origin).port);
            }
            assert.deepEqual(server.since(from), [], 'the server was asked while offline');
        }

        if (browserName === 'Chromium') {
            it('can be installed: no installability error, a manifest without error, its icons load', async () => {
                await firstVisit();
                const session = await cdp(page);
                assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
                const found = await session.send('Page.getAppManifest');
                assert.deepEqual(found.errors, []);
                assert.equal(found.url, `${server.url}manifest.webmanifest`);
                const manifest = JSON.parse(found.data);
                assert.equal(manifest.lang, 'de');
                assert.equal(manifest.short_name, 'Rechner');
                assert.match(manifest.name, /^Rechner/);
                assert.equal(manifest.display, 'standalone');
                for (const member of ['start_url', 'scope', 'id']) {
                    assert.doesNotMatch(manifest[member], /^(\/|[a-z]+:)/, `${member} is not relative`);
                }
                assert.equal(new URL(manifest.scope, found.url).href, server.url);
                assert.equal(new URL(manifest.start_url, found.url).href, `${server.url}index.html`);
                // Colours for light and dark, the page's own.
                const html = readFileSync(join(site, 'index.html'), 'utf8');
                for (const [scheme, colours] of [['light', manifest], ['dark', manifest.color_scheme_dark]]) {
                    const colour = html.match(new RegExp(`media="\\(prefers-color-scheme: ${scheme}\\)" content="([^"]+)"`))[1];
                    assert.deepEqual([colours.theme_color, colours.background_color], [colour, colour], scheme);
                }
                // A shortcut to each program, in their order.
                assert.deepEqual(manifest.shortcuts.map((shortcut) => new URL(shortcut.url, found.url).href),
                    programs.map((name) => `${server.url}index.html#${name}`));
                assert.deepEqual(manifest.shortcuts.map((shortcut) => shortcut.name), programs);
            });
        }

        it('has icons that load under the page\'s policy, of the sizes the manifest names', async () => {
            await firstVisit();
            const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
            const icons = [
                ...manifest.icons, ...manifest.shortcuts.flatMap((shortcut) => shortcut.icons),
                { src: await page.$eval('link[rel="apple-touch-icon"]', (link) => link.getAttribute('href')), sizes: '180x180' },
            ];
            assert.ok(manifest.icons.some((icon) => icon.purpose === 'maskable' && icon.sizes === '512x512'), 'no maskable icon');
            for (const size of ['192x192', '512x512']) {
                assert.ok(manifest.icons.some((icon) => icon.purpose === 'any' && icon.type === 'image/png' &&
                    icon.sizes === size), `no icon of ${size}`);
            }
            for (const icon of icons) {
                const loaded = await page.evaluate((src) => new Promise((done) => {
                    const image = new Image();
                    image.onload = () => done(`${image.naturalWidth}x${image.naturalHeight}`);
                    image.onerror = () => done('not loaded');
                    image.src = src;
                }), icon.src);
                assert.equal(loaded, icon.sizes === 'any' ? '96x96' : icon.sizes, icon.src);
            }
        });

        it('opens and runs every program without a network after one visit, reloaded too', async () => {
            await firstVisit();
            await withoutNetwork(async () => {
                for (const [i, name] of programs.entries()) {
                    // The folder's address, and its index.html.
                    await visit(`${server.url}${i % 2 ? 'index.html' : ''}#${name}`);
                    await hold(page, name, worked[name]);
                    await page.reload();
                    await waitForState(page, 'waiting');
                    await hold(page, name, worked[name]);
                }
            });
        });

        it('fetches nothing while a dialogue runs', async () => {
            await firstVisit();
            let from = server.requests.length;
            await visit();
            await lookedForAnUpdate(from);
            from = server.requests.length;
            for (const name of programs) {
                await page.click(`nav a[href="#${name}"]`);
                await hold(page, name, worked[name]);
                await page.click('#neu');
                await hold(page, name, worked[name]);
            }
            await sleep(1000);
            assert.deepEqual(server.since(from), []);
        });

        it('updates itself: the next visit fetches a new version, the next start shows it', async () => {
            await firstVisit();
            assert.equal(await page.$eval('.version', (e) => e.textContent), version(site));
            const kept = () => page.evaluate(async () => (await caches.keys()).map((name) => name.split(' ').at(-2)));

            // Half-way through an upload: the new worker cannot get its files,
            // and the old version stays.
            server.folder = halfway;
            let from = server.requests.length;
            await visit();
            await lookedForAnUpdate(from);
            await until(() => page.evaluate(async () => {
                const registration = await navigator.serviceWorker.getRegistration();
                return !registration.installing && !registration.waiting;
            }), 'the new worker neither failed nor was taken');
            assert.deepEqual(await kept(), [version(site)]);

            // The new version: the page shows the one kept until the next start.
            server.folder = next;
            from = server.requests.length;
            await visit();
            assert.equal(await page.$eval('.version', (e) => e.textContent), version(site));
            await lookedForAnUpdate(from);
            await until(async () => (await kept()).join() === nextVersion, 'the new version was not taken');
            await hold(page, programs[0], worked[programs[0]]);  // the old page goes on working
            assert.equal(await page.$eval('.version', (e) => e.textContent), version(site));
            await visit();
            assert.equal(await page.$eval('.version', (e) => e.textContent), nextVersion);
            await withoutNetwork(async () => {
                await visit(`${server.url}#${programs.at(-1)}`);
                assert.equal(await page.$eval('.version', (e) => e.textContent), nextVersion);
                await hold(page, programs.at(-1), worked[programs.at(-1)]);
            });
        });

        it('keeps the version it has when a new build of its worker alone cannot install: it opens offline', async () => {
            for (const file of readdirSync(workerOnly)) {
                const same = readFileSync(join(workerOnly, file)).equals(readFileSync(join(site, file)));
                assert.equal(same, file !== 'sw.js', `${file} of the other build of the worker`);
            }
            await firstVisit();
            server.folder = workerOnly;
            const from = server.requests.length;
            await visit();
            await lookedForAnUpdate(from);
            await until(() => server.since(from).includes(`${base}icon-512.png`), 'the new worker did not install');
            await until(() => page.evaluate(async () => {
                const registration = await navigator.serviceWorker.getRegistration();
                return !registration.installing && !registration.waiting;
            }), 'the new worker neither failed nor was taken');
            await withoutNetwork(async () => {
                await visit(`${server.url}#${programs.at(-1)}`);
                await hold(page, programs.at(-1), worked[programs.at(-1)]);
            });
        });

        it('serves no file that differs from its hash: another page of its origin cannot put one in', async () => {
            await firstVisit();
            // What any page of the origin can do: write into its caches.
            const planted = await page.evaluate(async () => {
                const address = new URL('index.html', location.href).href;
                const page = '<!DOCTYPE html><title>Untergeschoben</title><p id="untergeschoben">Untergeschoben</p>';
                const names = await caches.keys();
                for (const name of names) {
                    const cache = await caches.open(name);
                    await cache.put(address, new Response(page, { headers: { 'content-type': 'text/html' } }));
                }
                return names.length;
            });
            assert.equal(planted, 1);
            for (const address of [server.url, `${server.url}index.html`]) {
                await page.goto('about:blank');
                await page.goto(address);
                assert.equal(await page.$('#untergeschoben'), null, `${address}: the planted page was served`);
                await waitForState(page, 'waiting');
            }
            // What it kept, as it was: without a network too.
            await withoutNetwork(async () => {
                await visit(`${server.url}#${programs[0]}`);
                await hold(page, programs[0], worked[programs[0]]);
            });
        });

        it('may connect nowhere, not even to its own site: the policy refuses it within a second', async () => {
            await firstVisit();
            const from = server.requests.length;
            for (const address of [`${server.url}manifest.webmanifest`, 'http://127.0.0.1:9/']) {
                const outcome = await tryToFetch(page, address);
                assert.equal(outcome, 'refused by connect-src', address);
            }
            assert.deepEqual(server.since(from), [], 'the policy let a request through');
            excused = /connect-src|Refused to connect/;  // which the browser reports, as it should
        });

        it('refuses to be shown in a frame of another site (its header says frame-ancestors \'none\')', {
            skip: withoutHeaders,
        }, async () => {
            const other = mkdtempSync(join(work, 'other '));
            writeFileSync(join(other, 'index.html'),
                `<!DOCTYPE html><title>Eine andere Seite</title><link rel="icon" href="data:,"><iframe src="${server.url}"></iframe>`);
            const framing = await new StaticServer(other).start();
            excused = /frame-ancestors/;
            try {
                const from = server.requests.length;
                await page.goto(framing.url);
                // The browser says that it refused the page for its header.
                await until(() => seen.errors.some((error) => excused.test(error)),
                    `no frame-ancestors violation reported (the page reported ${JSON.stringify(seen.errors)})`, 10000);
                assert.deepEqual(server.since(from), [base], 'the frame did not ask for the page');
                const frame = page.frames().find((f) => f !== page.mainFrame());
                const shown = frame && await frame.evaluate(() => document.getElementById('konsole') !== null)
                    .catch(() => false);
                assert.ok(!shown, 'the page runs in a frame of another site');
            } finally {
                await framing.stop();
            }
            seen.requests = seen.requests.filter((url) => !url.startsWith(framing.origin));
        });

        it('opens from disk as well, without a worker and without an error', async () => {
            await page.goto(`${pathToFileURL(join(site, 'index.html')).href}#porto`);
            await hold(page, 'porto', worked.porto);
            seen.requests = seen.requests.filter((url) => !url.startsWith('file:'));
        });
    });
}
