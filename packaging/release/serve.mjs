// Serves a release tree over HTTP on 127.0.0.1 under a path, as a project
// page is served, for packaging/release/check.sh: the files of a folder,
// a folder's address being its index.html; anything else is 404.
//
// usage: node serve.mjs PORT[,LANE-PORT...] BASE NAME=FOLDER...
//   It serves the first folder under BASE (such as /rechner/), and
//   GET /.check/serve/NAME (outside BASE) serves the folder NAME from then
//   on, as a publisher replaces what is published. Each lane port serves
//   the same folders, but chooses its own: a throwaway system whose apt
//   and wget take it as their proxy for 127.0.0.1 (they send it the
//   address PORT's whole URL) sees its own publisher, so that systems
//   are checked side by side. It ends when its standard input ends, so
//   that it never outlives the script that started it, however that ends.
//   With RECHNER_SERVE_TLS=KEY-FILE,CERTIFICATE-FILE it serves HTTPS
//   instead, as the code host serves a project page.
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { join, normalize, sep } from 'node:path';

const [ports, base, ...trees] = process.argv.slice(2);
if (!/^[0-9]+(,[0-9]+)*$/.test(ports ?? '') || !base?.startsWith('/') || !base.endsWith('/') || trees.length === 0) {
    console.error('usage: node serve.mjs PORT[,LANE-PORT...] BASE NAME=FOLDER...');
    process.exit(2);
}
const folders = new Map(trees.map((tree) => tree.split(/=(.*)/s).slice(0, 2)));
const tls = process.env.RECHNER_SERVE_TLS?.split(',');
const scheme = tls ? 'https' : 'http';
const createServer = (handle) =>
    tls ? createHttpsServer({ key: readFileSync(tls[0]), cert: readFileSync(tls[1]) }, handle) : createHttpServer(handle);

function fileOf(serving, path) {
    if (!path.startsWith(base)) return null;
    const relative = normalize(path.slice(base.length));
    if (relative.startsWith('..') || relative.split(sep).includes('..')) return null;
    let file = join(folders.get(serving), relative);
    try {
        if (statSync(file).isDirectory()) file = join(file, 'index.html');
        return statSync(file).isFile() ? file : null;
    } catch {
        return null;
    }
}

function listen(port, announce) {
    let serving = trees[0].split('=')[0];
    const server = createServer((request, response) => {
        let path;
        try {
            path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        } catch {
            response.writeHead(400).end();
            return;
        }
        const control = path.match(/^\/\.check\/serve\/(.+)$/);
        if (control) {
            const known = folders.has(control[1]);
            if (known) serving = control[1];
            response.writeHead(known ? 200 : 404, { 'Content-Type': 'text/plain' });
            response.end(known ? `serving ${serving}\n` : `no tree ${control[1]}\n`);
            return;
        }
        const file = (request.method === 'GET' || request.method === 'HEAD') && fileOf(serving, path);
        if (!file) {
            response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
            return;
        }
        const { size, mtime } = statSync(file);
        response.writeHead(200, {
            'Content-Type': 'application/octet-stream',
            'Content-Length': size,
            'Last-Modified': mtime.toUTCString(),
        });
        if (request.method === 'HEAD') response.end();
        else createReadStream(file).pipe(response);
    });
    server.listen(Number(port), '127.0.0.1', announce);
    server.on('error', (error) => {
        console.log(`port ${port}: ${error.message}`);
        process.exit(1);
    });
}

// (Announced once every port listens.)
const [main, ...lanes] = ports.split(',');
let listening = 0;
const announce = () => {
    listening += 1;
    if (listening === lanes.length + 1) {
        const lanesSaid = lanes.length ? `, lanes ${lanes.join(' ')}` : '';
        console.log(`serving ${trees[0].split('=')[0]} at ${scheme}://127.0.0.1:${main}${base}${lanesSaid}`);
    }
};
for (const port of [main, ...lanes]) listen(port, announce);
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
