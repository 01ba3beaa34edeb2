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
//
// What it keeps goes in a cache named by everything that makes the site,
// this script included: a new build of the worker never writes into the
// cache of the one in use, nor deletes it when it cannot install. Every
// page of the same origin (on a host that serves many sites under one
// origin, each of them) can write into the origin's caches: a file kept is
// served only while it has the hash that this worker names.
'use strict';

// Each file of the site, with its hash (for fetch's integrity check, and
// to check what is kept before it is served).
const files = @FILES@;
const folder = new URL('./', self.location);
// What this version keeps, apart from other sites of the same origin.
const prefix = `rechner ${folder.pathname} `;
const kept = `${prefix}@ID@`;

// A file of the site from the server, checked against its hash.
async function fetched(file) {
    const address = new URL(file, folder);
    const response = await fetch(address, { cache: 'no-cache', integrity: files[file] });
    if (!response.ok) {
        throw new Error(`${address}: ${response.status}`);
    }
    // A response that came through a redirect cannot answer a navigation:
    // its body is kept under the file's own address.
    return response.redirected ? new Response(await response.blob(), { headers: response.headers }) : response;
}

// Fetches every file first; only when all have come, with their hashes,
// are they kept.
async function keep() {
    const responses = await Promise.all(Object.keys(files).map(async (file) => [file, await fetched(file)]));
    const cache = await caches.open(kept);
    await Promise.all(responses.map(([file, response]) => cache.put(new URL(file, folder), response)));
}

self.addEventListener('install', (event) => {
    event.waitUntil((async () => {
        // A cache of this name that is there already is this very version's
        // (of a worker of the same bytes): it stays as it is.
        const there = await caches.has(kept);
        try {
            await keep();
        } catch (error) {
            if (!there) {
                await caches.delete(kept);  // what it got of a version it cannot have
            }
            throw error;
        }
        await self.skipWaiting();
    })());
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

async function integrity(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return `sha256-${btoa(String.fromCharCode(...digest))}`;
}

// What is kept of a file, if it has the file's hash; what differs goes.
async function keptFile(cache, file) {
    const address = new URL(file, folder);
    const response = await cache.match(address);
    if (response && await integrity(await response.clone().arrayBuffer()) === files[file]) {
        return response;
    }
    if (response) {
        await cache.delete(address);
    }
    return null;
}

self.addEventListener('fetch', (event) => {
    const file = fileOf(event.request);
    if (file !== null) {
        event.respondWith((async () => {
            const cache = await caches.open(kept);
            const response = await keptFile(cache, file);
            if (response) {
                return response;
            }
            // Should the browser have dropped it, or another page changed it:
            // the file of this version from the server, kept again; or, when
            // the server has another, what the server has.
            try {
                const again = await fetched(file);
                await cache.put(new URL(file, folder), again.clone());
                return again;
            } catch {
                return fetch(event.request);
            }
        })());
    }
});
