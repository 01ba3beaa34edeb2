// The list of programs, one name a line, as cmake/programs.txt holds it
// (a line that starts with "#" says something about it) and as the build
// writes it for the browser tests and the benchmark
// (build/wasm/programs.txt). A list that cannot be read, that names no
// program, or a name twice, is an error: never a run that checks nothing.
import { readFileSync } from 'node:fs';

export function programList(file) {
    let text;
    try {
        text = readFileSync(file, 'utf8');
    } catch (error) {
        throw new Error(`the list of programs, ${file}, cannot be read: ${error.message}`);
    }
    const programs = text.split('\n').filter((line) => line.trim() !== '' && !line.startsWith('#'));
    for (const [i, name] of programs.entries()) {
        if (!/^[a-z][a-z0-9]*$/.test(name) || programs.indexOf(name) !== i) {
            throw new Error(`${file}: not a program's name, or named twice: ${JSON.stringify(name)}`);
        }
    }
    if (programs.length === 0) {
        throw new Error(`${file}: no program on the list`);
    }
    return programs;
}
