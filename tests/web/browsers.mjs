// Debian's Chromium and Firefox, headless, driven by puppeteer-core (which
// downloads no browser of its own), and what the tests and the benchmark do
// with the page in them.
import { readFileSync } from 'node:fs';
import process from 'node:process';
import puppeteer from 'puppeteer-core';

export const browsers = {
    Chromium: {
        browser: 'chrome',
        executablePath: process.env.RECHNER_CHROMIUM ?? '/usr/bin/chromium',
        args: [
            // Chromium's sandbox does not run as root (CI runs as root).
            ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
            // Nothing of the browser's own on the network.
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--no-first-run',
            '--disable-quic',
        ],
    },
    Firefox: {
        browser: 'firefox',
        executablePath: process.env.RECHNER_FIREFOX ?? '/usr/bin/firefox-esr',
    },
};

// What a browser is launched with to show pages in a colour scheme, light
// or dark: Firefox takes it from a setting of its own (Chromium's tabs
// emulate it).
export function inScheme(name, scheme) {
    return name === 'Firefox'
        ? { extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 } } : {};
}

export function launch(name, options = {}) {
    return puppeteer.launch({ headless: true, ...browsers[name], ...options });
}

// What Chromium before version 114 (Chrome, Edge and Android's WebView,
// which the page is for from version 97) refused on a page's main thread:
// to compile or instantiate a module of more than 4 KB at once (new
// WebAssembly.Module, new WebAssembly.Instance), with a RangeError. Run in
// a page before its own scripts, it refuses them as those versions did.
export function asOlderChromium() {
    const limit = 4096;
    const large = new WeakSet();  // the modules compiled from more than 4 KB
    const { Module, Instance, compile } = WebAssembly;
    const refuse = (what, instead) => {
        throw new RangeError(`WebAssembly.${what} is disallowed on the main thread, ` +
            `if the buffer size is larger than 4KB. Use WebAssembly.${instead}.`);
    };
    WebAssembly.Module = new Proxy(Module, {
        construct(target, args, newTarget) {
            if ((args[0]?.byteLength ?? 0) > limit) {
                refuse('Compile', 'compile');
            }
            return Reflect.construct(target, args, newTarget);
        },
    });
    WebAssembly.Instance = new Proxy(Instance, {
        construct(target, args, newTarget) {
            if (large.has(args[0])) {
                refuse('Instance', 'instantiate');
            }
            return Reflect.construct(target, args, newTarget);
        },
    });
    WebAssembly.compile = function (bytes, ...rest) {
        const module = compile.call(this, bytes, ...rest);
        if ((bytes?.byteLength ?? 0) > limit) {
            module.then((compiled) => large.add(compiled), () => {});
        }
        return module;
    };
}

// A new tab that records every request it makes and every error that its
// scripts report (uncaught exceptions and console errors). It refuses what
// older Chromium refused (asOlderChromium).
export async function newTab(browser) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(asOlderChromium);
    const seen = { requests: [], errors: [] };
    page.on('request', (request) => seen.requests.push(request.url()));
    page.on('pageerror', (error) => seen.errors.push(String(error)));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            seen.errors.push(message.text());
        }
    });
    return { page, seen };
}

// What the console's data-state says: running, waiting (for input) or ended.
export function waitForState(page, state) {
    return page.waitForFunction((wanted) => document.getElementById('konsole').dataset.state === wanted,
        { timeout: 10000, polling: 'mutation' }, state);
}

export function log(page) {
    return page.$eval('#log', (element) => element.textContent);
}

// Waits until the log shows exactly `text` in the given state; fails with
// what it shows instead.
export async function expectShown(page, text, state) {
    const shows = (wanted, want) => {
        const konsole = document.getElementById('konsole');
        return konsole?.dataset.state === want && document.getElementById('log').textContent === wanted;
    };
    try {
        // Mostly the page shows it already: one look is quicker than a wait.
        if (!await page.evaluate(shows, text, state)) {
            await page.waitForFunction(shows, { timeout: 10000, polling: 'mutation' }, text, state);
        }
    } catch {
        const now = await page.$eval('#konsole', (element) => element.dataset.state);
        throw new Error(`the log shows ${JSON.stringify(await log(page))} (${now}),\n` +
            `expected ${JSON.stringify(text)} (${state})`);
    }
}

// Ctrl-D: hands over what has been typed on the line, or on an empty line
// ends the input.
export async function pressCtrlD(page) {
    await page.keyboard.down('Control');
    await page.keyboard.press('d');
    await page.keyboard.up('Control');
}

// Types text key by key: a line feed with Enter, a tab as the character it
// is (the Tab key moves the focus, as everywhere on a page). The keys
// between them go in one call (in Firefox, one message through WebDriver
// BiDi instead of one for each key; the keys are the same).
export async function typeKeys(page, text) {
    for (const part of text.split(/([\n\t])/).filter(Boolean)) {
        if (part === '\n') {
            await page.keyboard.press('Enter');
        } else if (part === '\t') {
            await page.keyboard.sendCharacter(part);
        } else {
            await page.keyboard.type(part);
        }
    }
}

// Chromium's phone: a screen 360 CSS pixels wide and 800 high, three device
// pixels to each, touch.
export const phone = { width: 360, height: 800, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Enters text as a phone's keyboard does (Chromium): all at once, as an
// input method hands over what it has composed; Enter as a line feed.
export async function insertText(page, text) {
    const session = await cdp(page);
    for (const part of text.split(/(\n)/).filter(Boolean)) {
        await session.send('Input.insertText', { text: part });
    }
}

// A tap of a finger, down and up (Chromium).
export async function tap(page, x, y) {
    const session = await cdp(page);
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The page's DevTools session (Chromium), one for each page.
const sessions = new WeakMap();
export async function cdp(page) {
    if (!sessions.has(page)) {
        sessions.set(page, await page.createCDPSession());
    }
    return sessions.get(page);
}

// What Chromium's renderer processes hold in memory (resident, MB), once
// the page's garbage is collected.
export async function rendererMemory(browser, page) {
    await (await cdp(page)).send('HeapProfiler.collectGarbage');
    const session = await browser.target().createCDPSession();
    try {
        const { processInfo } = await session.send('SystemInfo.getProcessInfo');
        let kib = 0;
        for (const { type, id } of processInfo) {
            if (type === 'renderer') {
                kib += Number(readFileSync(`/proc/${id}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
            }
        }
        return kib / 1024;
    } finally {
        await session.detach();
    }
}

// Until the page has handled what it was given and drawn the result.
export function drawn(page) {
    return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done))));
}

// Has the page fetch `url` and tells what became of it within a second:
// "refused by <directive>" when its policy refused it, "answered" when
// the request went out and came back, or that it failed or hung.
export function tryToFetch(page, url) {
    return page.evaluate((address) => new Promise((done) => {
        document.addEventListener('securitypolicyviolation',
            (event) => done(`refused by ${event.effectiveDirective}`));
        fetch(address).then(() => done('answered'),
            () => setTimeout(() => done('failed, but not refused by the policy'), 200));
        setTimeout(() => done('neither refused nor answered within a second'), 1000);
    }), url);
}
