// Runs a WASI (preview 1) command module under Node, the way a native
// program runs: the module gets this process's arguments after its own
// path, its environment and its standard streams, and its exit status
// becomes Node's. The tests of the WebAssembly build start every module
// through this script; run it with Node's warnings off, so that Node writes
// nothing of its own on standard error:
//
//     node --no-warnings src/web/run-wasi.mjs build/wasm/bin/porto.wasm
//
// The module sees no files: it is given no folder of the host.
import { readFileSync } from 'node:fs';
import process from 'node:process';
import { WASI } from 'node:wasi';

const [path, ...args] = process.argv.slice(2);
if (path === undefined) {
    process.stderr.write('usage: node --no-warnings run-wasi.mjs MODULE.wasm [ARGUMENT...]\n');
    process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [path, ...args], env: process.env, returnOnExit: true });
const module = new WebAssembly.Module(readFileSync(path));
const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi.wasiImport });
// The module's exit status, from proc_exit or from the end of its _start.
process.exitCode = wasi.start(instance);
