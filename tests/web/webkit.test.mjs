// The page in WebKit, the engine of every browser on an iPhone: Debian's
// WebKitGTK, its MiniBrowser started for automation on an X server of the
// test's own (Xvfb; it has no headless mode), driven by WebKitWebDriver
// through selenium-webdriver. A dialogue of each program in the page from
// a file and from a server, and the site without a network after one
// visit. Its screenshots go to build/wasm/screenshots/ with the others.
//
// Needs Xvfb and WebKitWebDriver (Debian: xvfb, webkit2gtk-driver);
// RECHNER_MINIBROWSER names another MiniBrowser.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { Builder, By, Key } from 'selenium-webdriver';

import { build, dialogue, pageUrl, programs, screenshots, site, siteFiles, siteHeaders, sitePath, worked } from './build.mjs';
import { headersOf, StaticServer } from './server.mjs';

const miniBrowser = process.env.RECHNER_MINIBROWSER ?? readdirSync('/usr/lib', { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => join('/usr/lib', entry.name, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((path) => existsSync(path));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A program of the test's own, ended with the test.
const started = [];
function run(command, args, options = {}) {
    const child = spawn(command, args, { stdio: 'ignore', ...options });
    started.push(child);
    return child;
}

// An X server on a display of its own choosing, which it names on fd 3.
async function xServer() {
    const x = run('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
        { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const display = await new Promise((done, fail) => {
        let text = '';
        x.stdio[3].on('data', (data) => {
            text += data;
            if (text.includes('\n')) {
                done(`:${text.trim()}`);
            }
        });
        x.once('exit', (status) => fail(new Error(`Xvfb ended with status ${status}`)));
        x.once('error', fail);
    });
    return display;
}

async function freePort() {
    const server = createServer();
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    const { port } = server.address();
    await new Promise((done) => server.close(done));
    return port;
}

let driver;
before(async () => {
    assert.ok(miniBrowser, 'no MiniBrowser of WebKitGTK (Debian: webkit2gtk-driver)');
    const display = await xServer();
    const port = await freePort();
    const webDriver = run('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display } });
    await new Promise((done, fail) => {
        webDriver.once('spawn', done);
        webDriver.once('error', fail);
    });
    for (let tries = 0; ; tries++) {
        try {
            await fetch(`http://127.0.0.1:${port}/status`);
            break;
        } catch (error) {
            if (tries === 100) {
                throw error;
            }
            await sleep(50);
        }
    }
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        browserName: 'MiniBrowser',
        pageLoadStrategy: 'none',  // a navigation returns at once: open() waits for the page
        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
    }).build();
});
after(async () => {
    await driver?.quit();
    for (const child of started.reverse()) {
        child.kill();
    }
});

// The page's errors and refusals, as the page itself hears them: WebKitGTK
// gives the console to no one under automation.
function listen() {
    return driver.executeScript(() => {
        window.heard = [];
        addEventListener('error', (event) => window.heard.push(`${event.message}`));
        addEventListener('unhandledrejection', (event) => window.heard.push(`${event.reason}`));
        document.addEventListener('securitypolicyviolation', (event) => window.heard.push(`refused: ${event.blockedURI}`));
    });
}

async function until(condition, what) {
    for (const end = Date.now() + 10000; !await condition(); await sleep(20)) {
        if (Date.now() > end) {
            assert.fail(`${what}, within 10 s`);
        }
    }
}

// Opens `url` anew and listens to the page. WebDriver classic runs no
// script of the test's before a page's own (and WebKitGTK's driver has no
// BiDi): a page that `server` serves is held back after its <title>,
// before anything in it loads or runs, until the test listens. A page
// from a file or from the site's worker cannot be held back: it is
// listened to once it has loaded, and the same page from the server is
// heard from the start.
async function open(url, server = null) {
    // Where the browser is, and how far it loaded: a script that a
    // navigation interrupts says nothing. (The page names the program it
    // starts in the address's fragment.)
    const now = () => driver.executeScript(() => [location.href.split('#')[0], document.readyState])
        .catch(() => [null, null]);
    await driver.get('about:blank');
    await until(async () => (await now())[0] === 'about:blank', 'about:blank did not come');
    const file = new URL(url).pathname.split('/').at(-1) || 'index.html';
    const release = server?.holdBack(file, '</title>');
    await driver.get(url);
    const address = url.split('#')[0];
    if (release) {
        await until(async () => (await now())[0] === address, `${url} did not come`);
        await listen();
        release();
    }
    await until(async () => (await now()).join() === [address, 'complete'].join(), `${url} did not load`);
    if (!release) {
        await listen();
    }
}

async function shows(text, state) {
    const now = () => driver.executeScript(() => [document.getElementById('log').textContent,
        document.getElementById('konsole').dataset.state]);
    for (const end = Date.now() + 10000; Date.now() < end; await sleep(20)) {
        const [log, is] = await now();
        if (log === text && is === state) {
            return;
        }
    }
    const [log, is] = await now();
    assert.fail(`the log shows ${JSON.stringify(log)} (${is}),\nexpected ${JSON.stringify(text)} (${state})`);
}

// Types the worked example of `name` when the page waits for each line.
async function hold(name) {
    const expected = dialogue(name, worked[name]);
    const field = await driver.findElement(By.id('zeile'));
    for (const step of expected.steps) {
        await shows(step.shown, 'waiting');
        await field.sendKeys(step.typed.replace(/\n/g, Key.ENTER));
    }
    await shows(expected.shown, 'ended');
    assert.deepEqual(await driver.executeScript(() => window.heard), [], 'the page heard errors');
}

// A screenshot of what is drawn: WebKitGTK may give an earlier frame, so
// after two frames, until two shots agree.
async function screenshot(file) {
    await driver.executeAsyncScript((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    let last = await driver.takeScreenshot();
    for (let shot = await driver.takeScreenshot(); shot !== last; shot = await driver.takeScreenshot()) {
        last = shot;
        await sleep(50);
    }
    mkdirSync(screenshots, { recursive: true });
    writeFileSync(join(screenshots, file), Buffer.from(last, 'base64'));
}

describe('WebKit', () => {
    for (const name of programs) {
        it(`${name}: a dialogue in the page from a file`, async () => {
            await open(`${pageUrl}#${name}`);
            await hold(name);
            await screenshot(`webkit-${name}.png`);
        });
    }

    it('the page from a server, heard from before it loads: every program', async () => {
        const server = await new StaticServer(build).start();
        try {
            for (const name of programs) {
                await open(`${server.url}rechner.html#${name}`, server);
                await hold(name);
            }
            assert.deepEqual(server.since(0), programs.map(() => '/rechner.html'));
        } finally {
            await server.stop();
        }
    });

    it('the site, without a network after one visit: every program', async () => {
        const server = await new StaticServer(site, {
            base: sitePath ?? '/zu Hause/rechner/', headers: siteHeaders ? headersOf(siteHeaders) : {},
        }).start();
        try {
            await open(server.url, server);
            const kept = await driver.executeAsyncScript((done) => {
                setTimeout(() => done('no service worker within 10 s'), 10000);
                navigator.serviceWorker.ready.then(async () => {
                    for (;;) {
                        const names = await caches.keys();
                        const files = names.length === 1 ? (await (await caches.open(names[0])).keys()).length : 0;
                        if (files > 0) {
                            done(files);
                            return;
                        }
                        await new Promise((wait) => setTimeout(wait, 50));
                    }
                }, (error) => done(`${error}`));
            });
            assert.equal(kept, siteFiles().length - 1, 'the worker kept not all the files');
            assert.deepEqual(await driver.executeScript(() => window.heard), [], 'the page heard errors');
            await server.stop();
            for (const name of programs) {
                await open(`${server.url}#${name}`);
                await hold(name);
            }
        } finally {
            await server.stop();
        }
    });
});
