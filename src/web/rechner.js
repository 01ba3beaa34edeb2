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
// reader what is typed; its description is what the program asked last.
// Each line of the log is an element of its own, so that a line too long
// for a phone's screen wraps indented, never under its own first column.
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
        frage: document.getElementById('frage'),
        status: document.getElementById('status'),
        neu: document.getElementById('neu'),
    };
    // The programs are the modules that the page holds.
    const programs = [...document.querySelectorAll('script[type="application/wasm"]')]
        .map((element) => element.id.replace(/^modul-/, ''));

    // Each program is compiled once, when it is first chosen; every run is
    // a new instance of it. Both are done asynchronously, which lets the
    // browser do them off the main thread: Chromium before version 114
    // refuses to compile or instantiate a module of more than 4 KB on the
    // main thread at once (new WebAssembly.Module, new WebAssembly.Instance).
    // A module of some 25 KB is ready within milliseconds.
    const compiled = new Map();  // name: the promise of its module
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
            const module = WebAssembly.compile(bytes);
            module.catch(() => compiled.delete(name));  // tried again at the next start
            compiled.set(name, module);
        }
        return compiled.get(name);
    }

    // The log: the transcript so far, one element per line (a line ends
    // with its line feed), the program's output as text and the lines typed
    // in elements of their own (set in bold); at the end of the last line
    // the line being typed (shown, but not yet part of the transcript; the
    // text field speaks it).
    //
    // A long typed line is shown in pieces of 4096 characters: the first
    // in line, each further one a block of its own (class "stueck"), of
    // which the browser lays out only those in sight. Laid out whole, a
    // line of a megabyte costs a browser a third of a second and a hundred
    // megabytes.
    const piece = 4096;
    class Pieces {
        constructor(element) {
            this.element = element;
            this.nodes = [];  // the text nodes, each of up to `piece` characters
            this.text = '';
        }

        // Shows `text`; typing mostly adds to the end or takes it back.
        set(text) {
            if (!text.startsWith(this.text)) {
                this.cut(this.text.startsWith(text) ? text.length : 0);
            }
            this.add(text.slice(this.text.length));
        }

        add(text) {
            for (let at = 0; at < text.length;) {
                let node = this.nodes.at(-1);
                if (node === undefined || node.length === piece) {
                    node = document.createTextNode('');
                    if (this.nodes.length === 0) {
                        this.element.append(node);
                    } else {
                        const block = document.createElement('span');
                        block.className = 'stueck';
                        block.append(node);
                        this.element.append(block);
                    }
                    this.nodes.push(node);
                }
                const part = text.slice(at, at + piece - node.length);
                node.appendData(part);
                at += part.length;
            }
            this.text += text;
        }

        cut(length) {
            let end = this.text.length;
            while (this.nodes.length > 0 && end - this.nodes.at(-1).length >= length && end > length) {
                const node = this.nodes.pop();
                end -= node.length;
                (this.nodes.length === 0 ? node : node.parentNode).remove();
            }
            if (end > length) {
                const node = this.nodes.at(-1);
                node.deleteData(node.length - (end - length), end - length);
            }
            this.text = this.text.slice(0, length);
        }

        // The element to scroll to, to show the end.
        last() {
            return this.nodes.length > 1 ? this.nodes.at(-1).parentNode : this.element;
        }
    }

    const typing = document.createElement('span');
    typing.className = 'eingabe tippen';
    typing.setAttribute('aria-hidden', 'true');
    const typed = new Pieces(typing);
    let line = null;  // the log's last line
    let output = null;  // the text on it that the program's output goes on in
    let said = '';  // what the program wrote since the last line typed

    function newLine() {
        line = document.createElement('span');
        line.className = 'zeile';
        page.log.append(line);
        line.append(typing);
        output = null;
    }

    function showEnd() {
        typed.last().scrollIntoView({ block: 'nearest' });
    }

    function show(text) {
        said += text;
        for (let at = 0; at < text.length;) {
            const end = text.indexOf('\n', at) + 1 || text.length;
            if (output === null) {
                output = document.createTextNode('');
                line.insertBefore(output, typing);
            }
            output.appendData(text.slice(at, end));
            if (text[end - 1] === '\n') {
                newLine();
            }
            at = end;
        }
        showEnd();
    }

    function echo(text) {
        const element = document.createElement('span');
        element.className = 'eingabe';
        new Pieces(element).add(text);
        line.insertBefore(element, typing);
        output = null;
        said = '';
        if (text.endsWith('\n')) {
            newLine();
        }
    }

    // The text field's description: what the program asked (or reported)
    // since the last line typed, without the lines that hold no word or
    // figure (a rule of dashes).
    function ask(text) {
        page.frage.textContent = text.split('\n').map((part) => part.trim())
            .filter((part) => /[\p{L}\p{N}]/u.test(part)).join('\n');
    }

    // Ends a module's run from inside (proc_exit).
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }

    // A run of a program. Until its instance is made (instantiate), what is
    // typed waits in its input, as a terminal holds what is typed ahead; its
    // first go() reads it.
    class Run {
        constructor(name) {
            this.name = name;
            this.input = [];  // typed lines as bytes; null for an end of input
            this.waiting = false;
            this.ended = false;
            this.decoder = new TextDecoder();
            this.exports = null;
        }

        async instantiate(module) {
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
            const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
            this.exports = instance.exports;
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
                    ask(said);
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
            ask(page.status.textContent);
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
        page.log.replaceChildren();
        newLine();
        said = '';
        hold('');
        state('running');
        say('');
        ask('');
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
        const started = new Run(name);
        run = started;
        (async () => {
            try {
                await started.instantiate(await moduleOf(name));
            } catch (error) {
                if (run === started) {
                    started.ended = true;
                    state('ended');
                    say(`${name} konnte nicht gestartet werden: ${error}.`);
                    ask(page.status.textContent);
                }
            }
            if (run === started && !started.ended) {
                started.go();  // (unless another run started meanwhile)
            }
        })();
        // Focused at once, so that what is typed at once goes to the
        // program. A screen reader hears the question from the log, and
        // the field describes itself by it once the program has asked.
        page.zeile.focus({ preventScroll: true });
    }

    // The line being typed is what was held back of it and then the text
    // field's text. A long line stays out of the field but for its end: a
    // browser takes a second and a hundred megabytes to lay out a line of a
    // megabyte in a text field, and as long a paste does not go into it.
    const fieldHolds = 256;
    let held = '';
    let composing = false;

    // Takes the line being typed (`text`, with what was held back): its
    // complete lines go to the program, the rest is the line being typed.
    function take(text) {
        held = '';
        if (run === null || run.ended) {
            hold('');
            if (text.includes('\n')) {
                start();  // Enter after the end: a fresh run
            }
            return;
        }
        let rest = text;
        if (text.includes('\n')) {
            const lines = text.split('\n');
            rest = lines.pop();
            hold('');
            for (const complete of lines) {
                enter(`${complete}\n`);
            }
            if (run.ended) {
                rest = '';  // lines pasted beyond the end of the run go nowhere
            }
        }
        hold(rest);
    }

    // Shows the line being typed, and keeps it in the field, a long one
    // but for its end.
    function hold(text) {
        const keep = text.length > 2 * fieldHolds ? text.slice(-fieldHolds) : text;
        held = text.slice(0, text.length - keep.length);
        if (page.zeile.value !== keep) {
            page.zeile.value = keep;
        }
        typed.set(text);
        showEnd();
    }

    function enter(text) {
        if (!run || run.ended) {
            return;
        }
        echo(text);
        run.give(new TextEncoder().encode(text));
    }

    page.zeile.addEventListener('input', () => {
        if (composing) {
            typed.set(held + page.zeile.value);  // a phone's keyboard is still at a word
        } else {
            take(held + page.zeile.value);
        }
    });
    page.zeile.addEventListener('compositionstart', () => {
        composing = true;
    });
    page.zeile.addEventListener('compositionend', () => {
        composing = false;
        take(held + page.zeile.value);
    });
    // A long text, pasted or sent at once, is taken as typed at the cursor,
    // without going into the field.
    function insert(event, text) {
        if (typeof text !== 'string' || text.length <= 2 * fieldHolds || composing || !event.cancelable) {
            return;
        }
        event.preventDefault();
        const { value, selectionStart, selectionEnd } = page.zeile;
        take(held + value.slice(0, selectionStart) + text.replace(/\r\n?/g, '\n') + value.slice(selectionEnd));
    }
    page.zeile.addEventListener('paste', (event) => {
        insert(event, event.clipboardData?.getData('text/plain'));
    });
    page.zeile.addEventListener('beforeinput', (event) => {
        if (event.inputType.startsWith('insert')) {
            insert(event, event.data ?? event.dataTransfer?.getData('text/plain'));
        }
    });
    page.zeile.addEventListener('keydown', (event) => {
        if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'd') {
            event.preventDefault();
            if (!run || run.ended) {
                return;
            }
            const text = held + page.zeile.value;
            hold('');
            if (text === '') {
                run.give(null);
            } else {
                enter(text);
            }
        }
    });
    // A click into the console types there (unless it selected text to
    // copy). A tap, or two or three, on a touch screen only keeps the focus
    // there, and with it the keyboard; text is selected by a long press.
    let pointer = 'mouse';
    page.konsole.addEventListener('pointerdown', (event) => {
        pointer = event.pointerType;
    });
    page.konsole.addEventListener('mousedown', (event) => {
        if (pointer !== 'mouse' && event.target !== page.zeile) {
            event.preventDefault();
            page.zeile.focus({ preventScroll: true });
        }
    });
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

    // On the site, where the page names its manifest, a service worker
    // keeps the site's files, so that it opens without a network and
    // updates itself (sw.js). A page opened from a file has none.
    if (document.querySelector('link[rel="manifest"]') && /^https?:$/.test(location.protocol) &&
        'serviceWorker' in navigator) {
        navigator.serviceWorker.register('sw.js').catch(() => {
            // Without it the page works as well, only not offline.
        });
    }
})();
