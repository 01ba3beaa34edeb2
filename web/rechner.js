// The calculators in the browser: each program is its WASI module, run
// here on a console of the page's own.
//
// The console: the log (role="log") holds exactly the run's transcript,
// every byte that the program wrote and every line typed with its line
// feed, in order. Input works as on a terminal in line mode: what is typed
// shows at the end of the log and goes to the program, with its line feed,
// when Enter ends the line; Backspace takes back a character; a pasted
// text counts as its lines typed one after another; Ctrl-D hands over the
// characters typed so far without a line feed, and on an empty line ends
// the input. The keys go to a text field beside the log, which holds the
// line being typed: it brings up a phone's keyboard and tells a screen
// reader what is typed.
//
// Waiting for input: the modules are built with binaryen's Asyncify, for
// fd_read alone. When the program reads and no line has been typed, fd_read
// unwinds the module's stack into its memory and _start returns; the page
// goes on. The next line typed rewinds the stack and the same fd_read call
// returns with it.
'use strict';

(() => {
    const ESUCCESS = 0;
    const EBADF = 8;
    const ENOSYS = 52;
    const ESPIPE = 70;
    const ASYNCIFY_UNWINDING = 1;

    const page = {
        konsole: document.getElementById('konsole'),
        log: document.getElementById('log'),
        zeile: document.getElementById('zeile'),
        status: document.getElementById('status'),
        neu: document.getElementById('neu'),
    };
    // The programs are the modules that the page holds.
    const programs = [...document.querySelectorAll('script[type="application/wasm"]')]
        .map((element) => element.id.replace(/^modul-/, ''));

    // Each program is compiled once, when it is first chosen; every run is
    // a new instance of it. A module of some 25 KB compiles at once, and
    // its first prompt is on the page before the page is first drawn.
    const compiled = new Map();
    function moduleOf(name) {
        if (!compiled.has(name)) {
            const base64 = document.getElementById(`modul-${name}`).textContent.trim();
            let bytes;
            if (Uint8Array.fromBase64) {
                bytes = Uint8Array.fromBase64(base64);
            } else {
                const text = atob(base64);
                bytes = new Uint8Array(text.length);
                for (let i = 0; i < text.length; i++) {
                    bytes[i] = text.charCodeAt(i);
                }
            }
            compiled.set(name, new WebAssembly.Module(bytes));
        }
        return compiled.get(name);
    }

    // The log: the transcript so far, the program's output as text and the
    // lines typed in elements of their own (set in bold), then the line
    // being typed (shown, but not yet part of the transcript; the text
    // field speaks it).
    const typing = document.createElement('span');
    typing.className = 'eingabe';
    typing.setAttribute('aria-hidden', 'true');
    page.log.append(typing);
    let output = null;  // the text that the program's output goes on in

    function show(text) {
        if (output === null) {
            output = document.createTextNode('');
            page.log.insertBefore(output, typing);
        }
        output.appendData(text);
        typing.scrollIntoView({ block: 'nearest' });
    }

    function echo(text) {
        const line = document.createElement('span');
        line.className = 'eingabe';
        line.textContent = text;
        page.log.insertBefore(line, typing);
        output = null;
    }

    // Ends a module's run from inside (proc_exit).
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }

    class Run {
        constructor(name, module) {
            this.name = name;
            this.input = [];  // typed lines as bytes; null for an end of input
            this.waiting = false;
            this.ended = false;
            this.decoder = new TextDecoder();
            const wasi = {
                fd_write: (fd, iovs, count, written) => this.write(fd, iovs, count, written),
                fd_read: (fd, iovs, count, read) => this.read(fd, iovs, count, read),
                fd_seek: () => ESPIPE,
                fd_close: () => ESUCCESS,
                poll_oneoff: (from, to, count, events) => this.poll(from, to, count, events),
                proc_exit: (status) => {
                    throw new Exit(status);
                },
            };
            // Anything else that a module might import is not there.
            for (const { module: from, name: call } of WebAssembly.Module.imports(module)) {
                if (from === 'wasi_snapshot_preview1' && !(call in wasi)) {
                    wasi[call] = () => ENOSYS;
                }
            }
            this.exports = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi }).exports;
            this.memory = this.exports.memory;
            // A page of memory of its own for the stack that Asyncify saves
            // while the program waits.
            this.saved = this.memory.grow(1) * 65536;
        }

        view() {
            return new DataView(this.memory.buffer);
        }

        // Standard output and standard error both go to the log, as on a
        // terminal.
        write(fd, iovs, count, written) {
            if (fd !== 1 && fd !== 2) {
                return EBADF;
            }
            const memory = this.view();
            let total = 0;
            for (let i = 0; i < count; i++) {
                const at = memory.getUint32(iovs + 8 * i, true);
                const size = memory.getUint32(iovs + 8 * i + 4, true);
                show(this.decoder.decode(new Uint8Array(this.memory.buffer, at, size), { stream: true }));
                total += size;
            }
            memory.setUint32(written, total, true);
            return ESUCCESS;
        }

        // Standard input: one typed line (or what Ctrl-D handed over) per
        // read, as a terminal gives it; 0 bytes once for an end of input.
        // With nothing typed yet, the module waits (see above).
        read(fd, iovs, count, read) {
            if (fd !== 0) {
                return EBADF;
            }
            if (this.exports.asyncify_get_state() !== 0) {
                this.exports.asyncify_stop_rewind();  // the awaited line is here
            } else if (this.input.length === 0) {
                const memory = this.view();
                memory.setUint32(this.saved, this.saved + 8, true);
                memory.setUint32(this.saved + 4, this.saved + 65536, true);
                this.exports.asyncify_start_unwind(this.saved);
                return ESUCCESS;  // not seen: the module unwinds
            }
            const memory = this.view();
            let total = 0;
            const line = this.input[0];
            if (line === null) {
                this.input.shift();
            } else {
                for (let i = 0; i < count && total < line.length; i++) {
                    const at = memory.getUint32(iovs + 8 * i, true);
                    const size = Math.min(memory.getUint32(iovs + 8 * i + 4, true), line.length - total);
                    new Uint8Array(this.memory.buffer, at, size).set(line.subarray(total, total + size));
                    total += size;
                }
                if (total === line.length) {
                    this.input.shift();
                } else {
                    this.input[0] = line.subarray(total);
                }
            }
            memory.setUint32(read, total, true);
            return ESUCCESS;
        }

        // Never waits: standard output is always ready, and standard input
        // is waited for in fd_read. Every subscription is reported ready.
        poll(from, to, count, events) {
            const memory = this.view();
            for (let i = 0; i < count; i++) {
                const event = to + 32 * i;
                memory.setBigUint64(event, memory.getBigUint64(from + 48 * i, true), true);
                memory.setUint16(event + 8, ESUCCESS, true);
                memory.setUint8(event + 10, memory.getUint8(from + 48 * i + 8));
                memory.setBigUint64(event + 16, 0n, true);
                memory.setUint16(event + 24, 0, true);
            }
            memory.setUint32(events, count, true);
            return ESUCCESS;
        }

        // Runs the module until it waits for input or ends.
        go() {
            let ending;
            try {
                this.exports._start();
                if (this.exports.asyncify_get_state() === ASYNCIFY_UNWINDING) {
                    this.exports.asyncify_stop_unwind();
                    this.waiting = true;
                    state('waiting');
                    return;
                }
                ending = `${this.name} ist beendet, Exit-Status 0.`;
            } catch (error) {
                ending = error instanceof Exit
                    ? `${this.name} ist beendet, Exit-Status ${error.status}.`
                    : `${this.name} ist abgebrochen: ${error}.`;
            }
            this.ended = true;
            this.input = [];
            state('ended');
            say(`${ending} Die Eingabetaste oder „Neu starten“ startet es neu.`);
        }

        // Hands input to the program: bytes, or null for an end of input.
        give(bytes) {
            if (this.ended) {
                return;
            }
            this.input.push(bytes);
            if (this.waiting) {
                this.waiting = false;
                state('running');
                this.exports.asyncify_start_rewind(this.saved);
                this.go();
            }
        }
    }

    let run = null;

    function state(name) {
        page.konsole.dataset.state = name;
    }

    function say(text) {
        page.status.textContent = text;
    }

    function chosen() {
        const name = location.hash.slice(1);
        return programs.includes(name) ? name : programs[0];
    }

    // A fresh run of the program that the address names; nothing is kept
    // from the last one.
    function start() {
        const name = chosen();
        run = null;
        page.log.replaceChildren(typing);
        output = null;
        page.zeile.value = '';
        typing.textContent = '';
        state('running');
        say('');
        for (const link of document.querySelectorAll('nav a')) {
            if (link.hash === `#${name}`) {
                link.setAttribute('aria-current', 'page');
                document.querySelector('link[rel="icon"]').href = link.querySelector('img').src;
            } else {
                link.removeAttribute('aria-current');
            }
        }
        document.body.dataset.programm = name;
        document.title = `${name} – Rechner`;
        page.log.setAttribute('aria-label', `Konsole von ${name}`);
        page.zeile.focus({ preventScroll: true });
        try {
            run = new Run(name, moduleOf(name));
        } catch (error) {
            state('ended');
            say(`${name} konnte nicht gestartet werden: ${error}.`);
            return;
        }
        run.go();
    }

    // What the text field holds: complete lines go to the program, the
    // rest is the line being typed.
    function take() {
        const text = page.zeile.value;
        if (run === null || run.ended) {
            page.zeile.value = '';
            typing.textContent = '';
            if (text.includes('\n')) {
                start();  // Enter after the end: a fresh run
            }
            return;
        }
        const lines = text.split('\n');
        const rest = lines.pop();
        page.zeile.value = rest;
        typing.textContent = rest;
        for (const line of lines) {
            enter(`${line}\n`);
        }
        if (run.ended) {
            // Lines pasted beyond the end of the run go nowhere.
            page.zeile.value = '';
            typing.textContent = '';
        }
        typing.scrollIntoView({ block: 'nearest' });
    }

    function enter(text) {
        if (!run || run.ended) {
            return;
        }
        echo(text);
        run.give(new TextEncoder().encode(text));
    }

    page.zeile.addEventListener('input', take);
    page.zeile.addEventListener('keydown', (event) => {
        if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'd') {
            event.preventDefault();
            if (!run || run.ended) {
                return;
            }
            const line = page.zeile.value;
            page.zeile.value = '';
            typing.textContent = '';
            if (line === '') {
                run.give(null);
            } else {
                enter(line);
            }
        }
    });
    // A click into the console types there (unless it selected text to copy).
    page.konsole.addEventListener('click', () => {
        if (document.getSelection().isCollapsed) {
            page.zeile.focus({ preventScroll: true });
        }
    });
    page.neu.addEventListener('click', start);
    for (const link of document.querySelectorAll('nav a')) {
        // The program already chosen starts afresh, too.
        link.addEventListener('click', () => {
            if (link.hash === location.hash) {
                start();
            }
        });
    }
    window.addEventListener('hashchange', start);
    if (!programs.includes(location.hash.slice(1))) {
        history.replaceState(null, '', `#${programs[0]}`);  // names the program running
    }
    start();
})();
