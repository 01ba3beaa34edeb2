// Checks that a WebAssembly module is a WASI (preview 1) command that any
// WASI runtime runs: it imports nothing but functions of
// wasi_snapshot_preview1 that the interface defines (as Node's WASI knows
// them), and exports its entry point _start and its memory.
//
// node check_wasi_module.mjs MODULE.wasm
import { readFileSync } from 'node:fs';
import process from 'node:process';
import { WASI } from 'node:wasi';

const path = process.argv[2];
const module = new WebAssembly.Module(readFileSync(path));
const preview1 = new WASI({ version: 'preview1' }).wasiImport;
let faults = 0;
for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from === 'wasi_snapshot_preview1' && kind === 'function' && name in preview1) {
        console.log(`imports ${from}.${name}`);
    } else {
        console.log(`${path} imports ${kind} ${from}.${name}: not a WASI preview 1 function`);
        faults++;
    }
}
const exports = new Map(WebAssembly.Module.exports(module).map((e) => [e.name, e.kind]));
for (const [name, kind] of [['_start', 'function'], ['memory', 'memory']]) {
    if (exports.get(name) !== kind) {
        console.log(`${path} does not export the ${kind} ${name}`);
        faults++;
    }
}
process.exitCode = faults === 0 ? 0 : 1;
