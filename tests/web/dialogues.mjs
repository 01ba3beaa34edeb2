// The dialogues that the browser tests type into the page: the cases of
// the programs' tables (tests/cases), and the transcript that the page must
// show for each, step by step.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const tables = fileURLToPath(new URL('../cases/', import.meta.url));

// Every case of the tables of the programs that a build lists, in the
// tables' order: {program, name, input, output, errors, status, pause},
// each string one character a byte, status a number, pause 'waits', 'ends'
// or '' (see tests/cases/README.md). The tables are read through
// tests/cases/expand.sh, which fails on a malformed one, and so does this.
export function tableCases(build) {
    const programs = readFileSync(join(build, 'programs.txt'), 'utf8').split('\n').filter(Boolean);
    const folder = mkdtempSync(join(tmpdir(), 'rechner-cases-'));
    try {
        execFileSync('sh', [join(tables, 'expand.sh'), folder, ...programs.map((p) => join(tables, `${p}.cases`))], {
            stdio: ['ignore', 'inherit', 'inherit'],
        });
        return programs.flatMap((program) => {
            const cases = [];
            for (let n = 1; existsSync(join(folder, program, `${n}`)); n++) {
                const field = (name) => readFileSync(join(folder, program, `${n}`, name), 'latin1');
                cases.push({
                    program, name: field('name'), input: field('input'), output: field('output'),
                    errors: field('errors'), status: Number(field('status')), pause: field('pause'),
                });
            }
            return cases;
        });
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// What a user can type into the page key by key: printable ASCII, blanks
// and tabs, and line ends. (A carriage return is typed as Enter, and the
// other control characters and bytes of the tables cannot be typed.)
export function typeable(input) {
    return /^[\x20-\x7e\t\n]*$/.test(input);
}

// The input as a user types it: line by line, each with its line feed;
// what follows the last line feed is handed over with Ctrl-D; then Ctrl-D
// on an empty line ends the input (null).
export function typedLines(input) {
    return [...(input.match(/[^\n]*\n|[^\n]+$/g) ?? []), null];
}

// Runs a module as the page runs it for a user who types each of `lines`
// (null: Ctrl-D on an empty line) when the program waits for input, and
// gives the steps of that dialogue: at each wait, what the page must show
// (`shown`) and what is typed then (`typed`); and at the end the whole
// transcript, the program's own output alone and its exit status. A
// terminal gives the program one typed line per read, and so does this.
export function replay(module, lines) {
    const steps = [];
    let shown = '';
    let output = '';
    let line = '';  // what is left of the line that the program reads
    let next = 0;
    let memory;
    const view = () => new DataView(memory.buffer);
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }
    const wasi = {
        fd_write(fd, iovs, count, written) {
            let total = 0;
            for (let i = 0; i < count; i++) {
                const at = view().getUint32(iovs + 8 * i, true);
                const size = view().getUint32(iovs + 8 * i + 4, true);
                const text = Buffer.from(memory.buffer, at, size).toString('latin1');
                shown += text;
                output += text;
                total += size;
            }
            view().setUint32(written, total, true);
            return 0;
        },
        fd_read(fd, iovs, count, read) {
            if (line === '') {
                if (next === lines.length) {
                    throw new Error(`waits for more input after ${JSON.stringify(lines)}`);
                }
                const typed = lines[next++];
                steps.push({ shown, typed });
                if (typed === null) {
                    view().setUint32(read, 0, true);
                    return 0;
                }
                shown += typed;
                line = typed;
            }
            let total = 0;
            for (let i = 0; i < count && line !== ''; i++) {
                const at = view().getUint32(iovs + 8 * i, true);
                const size = Math.min(view().getUint32(iovs + 8 * i + 4, true), line.length);
                Buffer.from(memory.buffer, at, size).write(line.slice(0, size), 'latin1');
                line = line.slice(size);
                total += size;
            }
            view().setUint32(read, total, true);
            return 0;
        },
        fd_seek: () => 70,  // ESPIPE
        fd_close: () => 0,
        proc_exit(status) {
            throw new Exit(status);
        },
    };
    for (const { module: from, name } of WebAssembly.Module.imports(module)) {
        if (from === 'wasi_snapshot_preview1' && !(name in wasi)) {
            wasi[name] = () => {
                throw new Error(`the dialogue calls ${name}`);
            };
        }
    }
    const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi });
    memory = instance.exports.memory;
    let status = 0;
    try {
        instance.exports._start();
    } catch (error) {
        if (!(error instanceof Exit)) {
            throw error;
        }
        status = error.status;
    }
    return { steps, shown, output, status };
}
