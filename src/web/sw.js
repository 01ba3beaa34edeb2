// The site's service worker: it keeps the site's files on the device, so
// that the site opens, and every program runs, without a network.
//
// It serves the files of the site from the folder it comes from, each
// from what it keeps, and touches no other request. It fetches only when
// it is installed: the browser installs it on the first visit, and again
// when, right after a later visit opens the site, it finds this script
// changed on the server (it names every file by its hash, so any change to
// the site changes it). The new one fetches each file of its version from
// the folder it comes from, and takes over only when it has them all, with
// the hashes it names; the next start of the site shows the new version.
// Until then, and if that fails, the version kept goes on working.
'use strict';

// Each file of the site, with its hash (for fetch's integrity check).
const files = @FILES@;
const folder = new URL('./', self.location);
// What this version keeps, apart from other sites of the same origin.
const prefix = `rechner ${folder.pathname} `;
const kept = `${prefix}@ID@`;

async function keep() {
    const cache = await caches.open(kept);
    await Promise.all(Object.entries(files).map(async ([file, integrity]) => {
        const address = new URL(file, folder);
        let response = await fetch(address, { cache: 'no-cache', integrity });
        if (!response.ok) {
            throw new Error(`${address}: ${response.status}`);
        }
        // A response that came through a redirect cannot answer a
        // navigation: its body is kept under the file's own address.
        if (response.redirected) {
            response = new Response(await response.blob(), { headers: response.headers });
        }
        await cache.put(address, response);
    }));
}

self.addEventListener('install', (event) => {
    event.waitUntil(keep().then(() => self.skipWaiting(), async (error) => {
        await caches.delete(kept);  // what it got of a version it cannot have
        throw error;
    }));
});

self.addEventListener('activate', (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name.startsWith(prefix) && name !== kept) {
                await caches.delete(name);
            }
        }
    })());
});

// The file of the site that a request asks for, or null: the folder's own
// address is its index.html.
function fileOf(request) {
    const address = new URL(request.url);
    if (request.method !== 'GET' || address.origin !== folder.origin ||
        !address.pathname.startsWith(folder.pathname)) {
        return null;
    }
    const file = address.pathname.slice(folder.pathname.length) || 'index.html';
    return Object.hasOwn(files, file) ? file : null;
}

self.addEventListener('fetch', (event) => {
    const file = fileOf(event.request);
    if (file !== null) {
        event.respondWith((async () => {
            const cache = await caches.open(kept);
            // Should the browser have dropped what was kept: the server.
            return await cache.match(new URL(file, folder)) ?? fetch(event.request);
        })());
    }
});
