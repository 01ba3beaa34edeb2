// A small static web server of the tests' own, on 127.0.0.1 at a port that
// the system chooses: it serves the files of a folder under a path (the
// folder's address is its index.html), with the headers that a
// site-headers.txt names for them, and records every request it gets.
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.webmanifest': 'application/manifest+json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.wasm': 'application/wasm',
};

// The headers of a site-headers.txt: for each file, [name, value] pairs.
export function headersOf(file) {
    const headers = {};
    for (const line of readFileSync(file, 'utf8').split('\n').filter(Boolean)) {
        const [, name, header, value] = line.match(/^([^:]+): ([^:]+): (.*)$/);
        (headers[name] ??= []).push([header, value]);
    }
    return headers;
}

export class StaticServer {
    // folder: what it serves; base: the path it serves it under (ending
    // in "/"); headers: for each file, the headers to send with it.
    constructor(folder, { base = '/', headers = {} } = {}) {
        this.folder = folder;
        this.base = base;
        this.headers = headers;
        this.requests = [];  // {path, at}: every request, in order
        this.held = null;  // the answer to hold back (holdBack)
        this.server = createServer((request, response) => this.answer(request, response));
    }

    async start(port = 0) {
        await new Promise((done, fail) => {
            this.server.once('error', fail);
            this.server.listen(port, '127.0.0.1', done);
        });
        this.origin = `http://127.0.0.1:${this.server.address().port}`;
        this.url = new URL(encodeURI(this.base), this.origin).href;
        return this;
    }

    // Ends at once, with every connection that the browser keeps open.
    async stop() {
        if (this.server.listening) {
            const closed = new Promise((done) => this.server.close(done));
            this.server.closeAllConnections();
            await closed;
        }
    }

    answer(request, response) {
        const path = decodeURIComponent(new URL(request.url, this.origin).pathname);
        this.requests.push({ path, at: Date.now() });
        let name = path.startsWith(this.base) ? path.slice(this.base.length) : null;
        if (name === '') {
            name = 'index.html';
        }
        const file = name !== null && /^[\w.-]+$/.test(name) ? join(this.folder, name) : null;
        if (request.method !== 'GET' || file === null || !existsSync(file)) {
            response.writeHead(404, { 'content-type': 'text/plain' }).end('not here\n');
            return;
        }
        response.writeHead(200, [
            ['content-type', types[extname(name)] ?? 'application/octet-stream'],
            ['cache-control', 'no-cache'],
            ...(this.headers[name] ?? []),
        ].flat());
        const bytes = readFileSync(file);
        if (this.held?.name === name) {
            const { marker, released } = this.held;
            this.held = null;
            const at = bytes.indexOf(marker) + marker.length;
            response.write(bytes.subarray(0, at));
            released.then(() => response.end(bytes.subarray(at)));
            return;
        }
        response.end(bytes);
    }

    // Holds back the rest of the next answer with the file `name` after
    // the first `marker` in it, until the function returned is called: the
    // browser has the document, and has run none of its scripts.
    holdBack(name, marker) {
        let release;
        const released = new Promise((done) => {
            release = done;
        });
        this.held = { name, marker, released };
        return release;
    }

    // The requests since `from` (an index into requests).
    since(from) {
        return this.requests.slice(from).map((request) => request.path);
    }
}
