// The page as the standard checker sees it: axe-core, in Debian's Chromium
// and Firefox, headless, with the rules of WCAG 2.2 A and AA, its best
// practices and the enhanced contrast of AAA (7:1), on the site's page as
// served: each program fresh, in the middle of its dialogue and finished,
// light and dark, on a screen 360 pixels wide and on a wide one. Every
// run must find no violation.
//
// npm ci && npm test (the WebAssembly build first: cmake --workflow --preset
// wasm); RECHNER_BUILD names another build folder.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';

import { browsers, inScheme, launch, newTab, typeKeys, waitForState } from './browsers.mjs';
import { dialogue, programs, site, siteHeaders, sitePath, worked } from './build.mjs';
import { headersOf, StaticServer } from './server.mjs';

const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const options = {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'] },
    rules: { 'color-contrast-enhanced': { enabled: true } },
};
// The rules that must have looked at the page, not only been asked to.
const checked = ['color-contrast', 'color-contrast-enhanced', 'label', 'aria-valid-attr-value', 'landmark-one-main'];
// Each program's worked example: its first answer, and the rest.
const inputs = Object.fromEntries(Object.entries(worked).map(([name, input]) =>
    [name, [input.slice(0, input.indexOf('\n') + 1), input.slice(input.indexOf('\n') + 1)]]));
const states = ['fresh', 'mid-dialogue', 'finished'];

let server;
before(async () => {
    server = await new StaticServer(site, {
        base: sitePath ?? '/rechner/', headers: siteHeaders ? headersOf(siteHeaders) : {},
    }).start();
});
after(async () => {
    await server?.stop();
});

for (const browserName of Object.keys(browsers)) {
    describe(browserName, () => {
        const schemes = {};  // for each colour scheme, a browser (Firefox takes it from a setting)
        let runs = 0;

        before(async () => {
            for (const scheme of ['light', 'dark']) {
                schemes[scheme] = browserName === 'Firefox' || scheme === 'light'
                    ? await launch(browserName, inScheme(browserName, scheme)) : schemes.light;
            }
        });
        after(async () => {
            await schemes.light?.close();
            if (schemes.dark !== schemes.light) {
                await schemes.dark?.close();
            }
            console.log(`# axe-core in ${browserName}: ${runs} runs`);
        });

        for (const scheme of ['light', 'dark']) {
            for (const width of [360, 1280]) {
                for (const name of programs) {
                    it(`${name}, ${scheme}, ${width} pixels wide: ${states.join(', ')}`, async () => {
                        const { page, seen } = await newTab(schemes[scheme]);
                        try {
                            if (browserName === 'Chromium') {
                                await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
                            }
                            await page.setViewport({ width, height: 800 });
                            await page.goto(`${server.url}#${name}`);
                            const found = {};
                            for (const state of states) {
                                if (state === 'mid-dialogue') {
                                    await typeKeys(page, inputs[name][0]);
                                } else if (state === 'finished') {
                                    await typeKeys(page, inputs[name][1]);
                                }
                                await waitForState(page, state === 'finished' ? 'ended' : 'waiting');
                                if (state === 'finished') {
                                    assert.equal(await page.$eval('#log', (log) => log.textContent),
                                        dialogue(name, inputs[name].join('')).shown);
                                }
                                const results = await page.evaluate(async (source, settings) => {
                                    if (!window.axe) {
                                        (0, eval)(source);  // eslint-disable-line no-eval
                                    }
                                    const result = await window.axe.run(document, settings);
                                    const ids = (list) => list.map((rule) => rule.id);
                                    return {
                                        violations: result.violations.map((rule) =>
                                            `${rule.id}: ${rule.nodes.map((node) => node.failureSummary).join('; ')}`),
                                        looked: [...ids(result.passes), ...ids(result.violations), ...ids(result.incomplete)],
                                    };
                                }, axe, options);
                                runs++;
                                found[state] = results.violations;
                                for (const rule of checked) {
                                    assert.ok(results.looked.includes(rule), `${state}: axe did not apply ${rule}`);
                                }
                            }
                            assert.deepEqual(found, Object.fromEntries(states.map((state) => [state, []])));
                            assert.deepEqual(seen.errors, [], 'the page reported errors');
                        } finally {
                            await page.close();
                        }
                    });
                }
            }
        }
    });
}
