#!/usr/bin/env node
// The game's frames in real terminal emulators, compared pixel for pixel.
//
// For each terminal and colour mode, two windows of that terminal, each alone
// on a virtual X display of its own (foot inside a nested weston): in one,
// strata_terminal_frames draws each operation the encoder may use alone, then
// plays a script through the game's encoder with the options the game picks
// from that terminal's environment, stopping at checkpoints; in the other, the same program draws, for each checkpoint, a
// plain full redraw of the screen libvterm computes from the bytes played so
// far. Each checkpoint's two windows must match cell for cell. A control (the
// redraw with one cell changed) must show as exactly that one cell, so the
// comparison is shown to bite. Then the real game runs in the first window,
// driven by key presses through xdotool, and is compared the same way; Ctrl+C
// ends it and the shell must look as it did before the game.
//
// Usage: test-terminals.mjs --frames PROGRAM --game STRATA [--all] [--only a,b] [--out DIR]
// Without --all only the terminals CI runs; exit status 1 when any check fails.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// --- The terminals -------------------------------------------------------------

const FONT = 'DejaVu Sans Mono';
// What a terminal's window runs: `argv`, in that terminal's own environment.
// COLORTERM is the one variable the test sets or clears, to try both colour
// modes; everything else (TERM, the terminal's own variables) is the terminal's.
// `colours`: the modes tried; mlterm sets no COLORTERM and paints 24-bit
// colour its own way, and GNU screen 4.9 has none, so 16 colours are what the
// game gives them.
// `ci`: run by `make test-terminals`; the rest only by `make test-terminals-all`.
const TERMINALS = [
    { name: 'xterm', ci: true, colours: ['16', '24bit'],
      window: (argv) => ['xterm', '-geometry', '80x24', '-fa', FONT, '-fs', '9', '-e', ...argv] },
    { name: 'rxvt-unicode', ci: false, colours: ['16', '24bit'],
      window: (argv) => ['urxvt', '-geometry', '80x24', '-fn', `xft:${FONT}:size=9`, '-e', ...argv] },
    { name: 'st', ci: false, colours: ['16', '24bit'],
      window: (argv) => ['stterm', '-g', '80x24', '-f', `${FONT}:size=9`, '-e', ...argv] },
    { name: 'mlterm', ci: false, colours: ['16'],
      window: (argv) => ['mlterm', '-g', '80x24', '-e', ...argv] },
    { name: 'zutty', ci: false, colours: ['16', '24bit'], env: { LIBGL_ALWAYS_SOFTWARE: '1' },
      window: (argv) => ['zutty', '-geometry', '80x24', '-fontpath', '/usr/share/fonts/truetype/dejavu',
                         '-font', 'DejaVuSansMono', '-fontsize', '12', '-e', ...argv] },
    { name: 'kitty', ci: true, colours: ['16', '24bit'], env: { LIBGL_ALWAYS_SOFTWARE: '1' },
      window: (argv) => ['kitty', '--config', 'NONE', '-o', 'initial_window_width=80c', '-o', 'initial_window_height=24c',
                         '-o', 'remember_window_size=no', '-o', 'cursor_blink_interval=0', '-o', 'font_size=9', ...argv] },
    { name: 'alacritty', ci: false, colours: ['16', '24bit'], env: { LIBGL_ALWAYS_SOFTWARE: '1' },
      window: (argv) => ['alacritty', '-o', 'window.dimensions.columns=80', '-o', 'window.dimensions.lines=24',
                         '-o', 'font.size=9', '-e', ...argv] },
    { name: 'konsole', ci: true, colours: ['16', '24bit'], env: { QT_QPA_PLATFORM: 'xcb' },
      window: (argv) => ['konsole', '--separate', '--nofork', '--hide-menubar', '--hide-tabbar',
                         '-p', 'TerminalColumns=80', '-p', 'TerminalRows=24', '-p', 'ScrollBarPosition=2',
                         '-p', 'BlinkingCursorEnabled=false', '-p', 'ShowTerminalSizeHint=false', '-e', ...argv] },
    { name: 'xfce4-terminal', ci: false, colours: ['16', '24bit'],
      window: (argv) => ['xfce4-terminal', '--disable-server', '--geometry', '80x24', '--hide-menubar',
                         '--hide-toolbar', '--hide-scrollbar', `--font=${FONT} 9`, '-x', ...argv] },
    // Wayland alone: inside weston (kiosk shell, software drawing), itself a window on the X display.
    { name: 'foot', ci: false, colours: ['16', '24bit'], wayland: true,
      window: (argv) => ['foot', '-o', 'pad=0x0', '-o', `font=${FONT}:size=9`, ...argv] },
    { name: 'tmux in xterm', ci: true, colours: ['16', '24bit'], multiplexer: 'tmux',
      window: (argv) => ['xterm', '-geometry', '80x24', '-fa', FONT, '-fs', '9', '-e', ...argv] },
    { name: 'screen in xterm', ci: false, colours: ['16'], multiplexer: 'screen',
      window: (argv) => ['xterm', '-geometry', '80x24', '-fa', FONT, '-fs', '9', '-e', ...argv] },
];

// --- Arguments ------------------------------------------------------------------

function parseArguments(argv) {
    const options = { all: false, only: null, out: 'build/terminals' };
    for (let at = 0; at < argv.length; ++at) {
        const flag = argv[at];
        if (flag === '--all') options.all = true;
        else if (flag === '--only') options.only = argv[++at].split(',');
        else if (flag === '--frames') options.frames = path.resolve(argv[++at]);
        else if (flag === '--game') options.game = path.resolve(argv[++at]);
        else if (flag === '--out') options.out = argv[++at];
        else throw new Error(`unknown argument ${flag}`);
    }
    if (!options.frames || !options.game) throw new Error('--frames and --game are needed');
    return options;
}

// --- Waiting with a deadline ------------------------------------------------------

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Polls `probe` until it gives something truthy; throws after `timeout` ms.
async function waitFor(what, probe, timeout = 20000) {
    const deadline = Date.now() + timeout;
    for (;;) {
        const value = await probe();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await pause(40);
    }
}

// --- Displays and screenshots -------------------------------------------------------

const children = new Set();

function start(argv, env, logFile) {
    const log = fs.openSync(logFile, 'a');
    const child = spawn(argv[0], argv.slice(1), { env, stdio: ['ignore', log, log], detached: true });
    fs.closeSync(log);
    children.add(child);
    child.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
        children.delete(child);
        resolve({ code, signal });
    }));
    child.on('error', () => {});
    return child;
}

// Ends a child and everything it started (its own process group), then waits for it.
async function stop(child) {
    if (!children.has(child)) return;
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    const ended = await Promise.race([child.exited, pause(5000).then(() => null)]);
    if (!ended) {
        try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
        await child.exited;
    }
}

function freeDisplays(count) {
    const found = [];
    for (let number = 40; number <= 59 && found.length < count; ++number) {
        if (!fs.existsSync(`/tmp/.X${number}-lock`) && !fs.existsSync(`/tmp/.X11-unix/X${number}`)) found.push(number);
    }
    if (found.length < count) throw new Error('no free X display among :40 to :59');
    return found;
}

async function startDisplay(number, work) {
    const server = start(['Xvfb', `:${number}`, '-screen', '0', '1024x640x24', '-nolisten', 'tcp', '-br', '-noreset'],
                         process.env, path.join(work, `Xvfb-${number}.log`));
    await waitFor(`display :${number}`, () => fs.existsSync(`/tmp/.X11-unix/X${number}`) &&
        spawnSync('xdpyinfo', ['-display', `:${number}`], { stdio: 'ignore' }).status === 0);
    return server;
}

// The display's whole screen: its size and its pixels.
function screenshot(display) {
    return new Promise((resolve, reject) => {
        const xwd = spawn('xwd', ['-root', '-silent', '-display', display], { stdio: ['ignore', 'pipe', 'pipe'] });
        const parts = [];
        let errors = '';
        xwd.stdout.on('data', (part) => parts.push(part));
        xwd.stderr.on('data', (part) => { errors += part; });
        xwd.on('error', reject);
        xwd.on('close', (status) => {
            if (status !== 0) return reject(new Error(`xwd failed on ${display}: ${errors}`));
            const file = Buffer.concat(parts);
            const word = (index) => file.readUInt32BE(index * 4);
            const headerSize = word(0);
            const [width, height, bitsPerPixel, bytesPerLine, colours] = [word(4), word(5), word(11), word(12), word(19)];
            // Once a client has asked for a 24-bit visual (the OpenGL terminals),
            // xwd packs 3 bytes a pixel, each line still padded to 4 bytes a pixel.
            if (bitsPerPixel !== 24 && bitsPerPixel !== 32) {
                return reject(new Error(`xwd gave ${bitsPerPixel} bits a pixel`));
            }
            const bytesPerPixel = bitsPerPixel / 8;
            const begin = headerSize + colours * 12;
            resolve({ width, height, bytesPerLine, bytesPerPixel, file,
                      pixels: file.subarray(begin, begin + bytesPerLine * height) });
        });
    });
}

const samePicture = (a, b) => a.pixels.equals(b.pixels);

// A screenshot once the picture has held still for a while: a terminal draws
// what it was sent a little after it arrives.
async function steadyScreenshot(display, timeout = 20000) {
    let last = await screenshot(display);
    let since = Date.now();
    return waitFor(`${display} to hold still`, async () => {
        const next = await screenshot(display);
        if (!samePicture(next, last)) {
            last = next;
            since = Date.now();
            return null;
        }
        return Date.now() - since >= 200 ? next : null;
    }, timeout);
}

// weston on an X display, one window of `width` x `height` whose one client
// is shown maximized (the kiosk shell), so a terminal in it fills it exactly.
const compositors = new Map();

async function startCompositor(display, work, width, height) {
    const runtime = path.join(work, `wayland-${display}`);
    fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const config = path.join(runtime, 'weston.ini');
    fs.writeFileSync(config, '[core]\nidle-time=0\n[shell]\nanimation=none\nclose-animation=none\n' +
                             'startup-animation=none\n');
    const socket = `strata-wayland-${display}`;
    const child = start(['weston', '--backend=x11-backend.so', '--use-pixman', `--width=${width}`, `--height=${height}`,
                         '--shell=kiosk-shell.so', `--socket=${socket}`, `--config=${config}`, '--idle-time=0'],
                        { ...process.env, DISPLAY: `:${display}`, XDG_RUNTIME_DIR: runtime },
                        path.join(runtime, 'weston.log'));
    await waitFor(`weston on :${display}`, () => fs.existsSync(path.join(runtime, socket)));
    compositors.set(display, { child, runtime, socket });
}

async function stopCompositors() {
    for (const [display, compositor] of compositors) {
        await stop(compositor.child);
        compositors.delete(display);
    }
}

// --- Cells ------------------------------------------------------------------------

// Where the grid lies: the bounding boxes of the two corner cells the
// reference colours, found as what differs from its blank screen.
function cornerBoxes(blank, marked) {
    const boxes = [null, null];
    for (let y = 0; y < blank.height; ++y) {
        for (let x = 0; x < blank.width; ++x) {
            const at = y * blank.bytesPerLine + x * blank.bytesPerPixel;
            if (blank.pixels.readUIntLE(at, blank.bytesPerPixel) === marked.pixels.readUIntLE(at, blank.bytesPerPixel)) {
                continue;
            }
            const which = x < blank.width / 2 && y < blank.height / 2 ? 0 : 1;
            const box = boxes[which] ??= { left: x, top: y, right: x, bottom: y };
            box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
            box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
        }
    }
    if (!boxes[0] || !boxes[1]) throw new Error('the corner cells did not show');
    return boxes;
}

function findGrid(blank, marked) {
    const [first, last] = cornerBoxes(blank, marked);
    const grid = { left: first.left, top: first.top, cellWidth: first.right - first.left + 1,
                   cellHeight: first.bottom - first.top + 1, columns: 80, rows: 24 };
    const expectedRight = grid.left + grid.columns * grid.cellWidth - 1;
    const expectedBottom = grid.top + grid.rows * grid.cellHeight - 1;
    if (last.right !== expectedRight || last.bottom !== expectedBottom) {
        throw new Error(`the grid is not 80 x 24 cells of ${grid.cellWidth} x ${grid.cellHeight} ` +
                        `from (${grid.left}, ${grid.top}): the last cell ends at (${last.right}, ${last.bottom})`);
    }
    return grid;
}

// The cells whose pixels differ, and how many pixels outside the grid do.
function differingCells(a, b, grid) {
    const cells = new Map();
    let outside = 0;
    for (let y = 0; y < a.height; ++y) {
        const row = a.pixels.subarray(y * a.bytesPerLine, (y + 1) * a.bytesPerLine);
        const other = b.pixels.subarray(y * b.bytesPerLine, (y + 1) * b.bytesPerLine);
        if (row.equals(other)) continue;
        for (let x = 0; x < a.width; ++x) {
            const at = x * a.bytesPerPixel;
            if (row.readUIntLE(at, a.bytesPerPixel) === other.readUIntLE(at, a.bytesPerPixel)) continue;
            const column = Math.floor((x - grid.left) / grid.cellWidth);
            const line = Math.floor((y - grid.top) / grid.cellHeight);
            if (column < 0 || column >= grid.columns || line < 0 || line >= grid.rows) ++outside;
            else cells.set(`${column},${line}`, [column, line]);
        }
    }
    return { cells: [...cells.values()], outside };
}

function describeDifference(difference) {
    if (difference.cells.length === 0 && difference.outside === 0) return 'exact';
    const rows = new Set(difference.cells.map(([, row]) => row));
    const some = difference.cells.slice(0, 4).map(([c, r]) => `(${c},${r})`).join(' ');
    return `${difference.cells.length} cells in ${rows.size} rows, e.g. ${some}` +
           (difference.outside ? `; ${difference.outside} pixels outside the grid` : '');
}

// --- One terminal, one colour mode --------------------------------------------------

class Window {
    constructor(terminal, display, work, label) {
        Object.assign(this, { terminal, display, work: path.join(work, label), label });
        fs.mkdirSync(this.work, { recursive: true });
        this.control = path.join(this.work, 'control');
        spawnSync('mkfifo', [this.control]);
        // Opened for reading and writing: never blocks, and the pipe stays open for the program.
        this.controlFd = fs.openSync(this.control, 'r+');
    }

    environment() {
        const env = { ...process.env, DISPLAY: `:${this.display}`, ...(this.terminal.env ?? {}),
                      XDG_RUNTIME_DIR: this.runtime, HOME: this.home, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
        // The harness's own terminal, if any, must not leak into the window.
        for (const name of ['TERM', 'COLORTERM', 'TMUX', 'STY', 'TERM_PROGRAM', 'VTE_VERSION', 'KONSOLE_VERSION',
                            'KITTY_WINDOW_ID', 'WT_SESSION', 'WAYLAND_DISPLAY']) delete env[name];
        const compositor = compositors.get(this.display);
        if (compositor) Object.assign(env, { XDG_RUNTIME_DIR: compositor.runtime, WAYLAND_DISPLAY: compositor.socket });
        return env;
    }

    // Opens the terminal on `argv`, inside the multiplexer when the terminal is one.
    open(argv, colours) {
        this.runtime = path.join(this.work, 'runtime');
        this.home = path.join(this.work, 'home');
        fs.mkdirSync(this.runtime, { recursive: true, mode: 0o700 });
        fs.mkdirSync(this.home, { recursive: true });
        const colourEnv = colours === '24bit' ? ['env', 'COLORTERM=truecolor'] : ['env', '-u', 'COLORTERM'];
        let inner = [...colourEnv, ...argv];
        if (this.terminal.multiplexer === 'tmux') {
            const conf = path.join(this.work, 'tmux.conf');
            fs.writeFileSync(conf, 'set -g status off\nset -as terminal-features ",xterm*:RGB"\n');
            inner = ['tmux', '-S', path.join(this.work, 'tmux.socket'), '-f', conf, 'new-session',
                     inner.map(shellQuote).join(' ')];
        } else if (this.terminal.multiplexer === 'screen') {
            const conf = path.join(this.work, 'screenrc');
            fs.writeFileSync(conf, 'startup_message off\nhardstatus ignore\n');
            inner = ['screen', '-c', conf, ...inner];
        }
        this.child = start(this.terminal.window(inner), this.environment(), path.join(this.work, 'terminal.log'));
    }

    send(line) { fs.writeSync(this.controlFd, `${line}\n`); }

    async close() {
        if (this.child) await stop(this.child);
        fs.closeSync(this.controlFd);
    }
}

const shellQuote = (word) => `'${String(word).replaceAll("'", `'\\''`)}'`;

// The reference window: draws what it is told, and gives the picture once it holds still.
class Reference extends Window {
    constructor(terminal, display, work) {
        super(terminal, display, work, 'reference');
        this.drawn = 0;
    }

    async draw(command) {
        this.send(command);
        const marker = path.join(this.work, `drawn-${this.drawn++}`);
        await waitFor(`the reference to draw ${command}`, () => fs.existsSync(marker));
        return steadyScreenshot(`:${this.display}`);
    }
}

const isExact = (difference) => difference.cells.length === 0 && difference.outside === 0;

// The play window's picture against the reference's redraw of `bytes`. A
// picture that differs is taken again, in case the terminal was still drawing.
async function compareWith(play, reference, bytes, grid) {
    let [expected, shown] = await Promise.all([reference.draw(`draw ${bytes}`), steadyScreenshot(`:${play.display}`)]);
    let difference = differingCells(shown, expected, grid);
    if (!isExact(difference)) {
        [expected, shown] = await Promise.all([reference.draw(`draw ${bytes}`), steadyScreenshot(`:${play.display}`)]);
        difference = differingCells(shown, expected, grid);
    }
    return { expected, shown, difference };
}

function keepPictures(work, name, pictures) {
    for (const [which, picture] of Object.entries(pictures)) {
        fs.writeFileSync(path.join(work, `${name}-${which}.xwd`), picture.file);
    }
}

async function checkpoints(options, terminal, colours, display, reference, grid, work, result) {
    const play = new Window(terminal, display, work, 'play');
    try {
        play.open([options.frames, 'play', play.control, play.work], colours);
        const optionsFile = path.join(play.work, 'options');
        const chosen = Object.fromEntries((await waitFor('the play program to start', () =>
            fs.existsSync(optionsFile) && fs.readFileSync(optionsFile, 'utf8'), 60000))
            .trim().split('\n').map((line) => line.split(' ')));
        result.chosen = chosen;
        if (chosen.columns !== '80' || chosen.rows !== '24') {
            throw new Error(`the window is ${chosen.columns} x ${chosen.rows}, not 80 x 24`);
        }
        if (chosen.colours !== colours) throw new Error(`the game chose ${chosen.colours} colours, not ${colours}`);

        for (let index = 0; ; ++index) {
            const prefix = `${String(index).padStart(2, '0')}-`;
            const file = await waitFor(`checkpoint ${index}`, () => {
                if (fs.existsSync(path.join(play.work, 'played'))) return 'done';
                return fs.readdirSync(play.work).find((name) => name.startsWith(prefix) && name.endsWith('.bin'));
            });
            if (file === 'done') break;
            const name = file.slice(prefix.length, -4);
            const bytes = path.join(play.work, file);
            const { expected, shown, difference } = await compareWith(play, reference, bytes, grid);
            result.checkpoints.push({ name, outcome: describeDifference(difference), exact: isExact(difference) });
            if (!isExact(difference)) keepPictures(work, `${prefix}${name}`, { shown, expected });
            if (name === 'first') {
                // The control: the same redraw with one cell changed must differ in that cell alone.
                const changed = await reference.draw(`draw ${bytes} 37 11`);
                const control = differingCells(shown, changed, grid);
                result.controlOk = isExact(difference) ? control.outside === 0 && control.cells.length === 1 &&
                    control.cells[0][0] === 37 && control.cells[0][1] === 11 : control.cells.length >= 1;
                result.control = result.controlOk ? 'one cell, as changed' : `wrong: ${describeDifference(control)}`;
            }
            play.send('next');
        }
    } finally {
        await play.close();
    }
}

// The shell's screen before and after the game: cleared, a line too long for
// the window (it wraps only while autowrap is on), a prompt and what was typed
// at it (shown only while the terminal echoes), in the default colours.
const SHELL_SCREEN = "printf '\\033[H\\033[2J%0100d\\n$ ' 0; read answer";
// The keys of the live game: a walk right with jumps, digs and places
// around the player, the panel's selection, a walk back.
const LIVE_KEYS = ['d', 'd', 'd', 'd', 'space', 'd', 'd', 'd', 'd', 'd', 'Down', 'Right', 'Up', 'Left',
                   'e', 'e', 'q', 'a', 'a', 'space', 'a', 'a', 'a'];

const xdotool = (display, ...args) => {
    const run = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: `:${display}` }, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
};

// The world of a game started at a fixed instant is known and the same each run.
function fakeTimeLibrary() {
    const arch = spawnSync('dpkg-architecture', ['-qDEB_HOST_MULTIARCH'], { encoding: 'utf8' }).stdout?.trim();
    const candidates = [`/usr/lib/${arch || 'x86_64-linux-gnu'}/faketime/libfaketime.so.1`,
                        '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1', '/usr/lib/faketime/libfaketime.so.1'];
    const found = candidates.find((candidate) => fs.existsSync(candidate));
    if (!found) throw new Error('libfaketime is not installed (Debian: faketime)');
    return found;
}

async function liveGame(options, terminal, colours, display, reference, grid, work, result) {
    const live = new Window(terminal, display, work, 'live');
    const log = path.join(live.work, 'typescript');
    // libfaketime preloaded directly: the faketime wrapper's named semaphore
    // now and then clashes with a stale one and the game never starts.
    const game = `env LD_PRELOAD=${shellQuote(fakeTimeLibrary())} FAKETIME=${shellQuote('@2026-01-02 03:04:05')} ` +
                 shellQuote(options.game);
    const script = `${SHELL_SCREEN}\nscript -q -f -e -c ${shellQuote(game)} ${shellQuote(log)}\n${SHELL_SCREEN}\n`;
    fs.writeFileSync(path.join(live.work, 'live.sh'), script);
    const sent = () => {
        const text = fs.existsSync(log) ? fs.readFileSync(log, 'latin1') : '';
        // script(1) heads its copy with a line of its own.
        return text.startsWith('Script started') ? text.slice(text.indexOf('\n') + 1) : text;
    };
    try {
        const empty = await screenshot(`:${display}`);
        live.open(['sh', path.join(live.work, 'live.sh')], colours);
        const before = await waitFor('the shell in the live window', async () => {
            const picture = await steadyScreenshot(`:${display}`);
            return samePicture(picture, empty) ? null : picture;
        }, 60000);
        xdotool(display, 'type', '--delay', '30', 'ok');
        const shellBefore = await steadyScreenshot(`:${display}`);
        if (samePicture(before, shellBefore)) throw new Error('what was typed at the shell did not show');
        xdotool(display, 'key', 'Return');
        await waitFor('the world to be made', () => sent().includes('Generating the underground'), 60000);
        xdotool(display, 'key', 'Return');
        await waitFor('the game screen', () => sent().includes('\x1b[?1049h'), 30000);
        for (const key of LIVE_KEYS) xdotool(display, 'key', '--delay', '80', key);
        // Once the window holds still the game has drawn what the keys did,
        // and the copy has it all; one that differs is looked at once more.
        let comparison;
        for (let attempt = 0; attempt < 2 && !(comparison && isExact(comparison.difference)); ++attempt) {
            await steadyScreenshot(`:${display}`);
            fs.writeFileSync(path.join(live.work, 'sent'), sent(), 'latin1');
            comparison = await compareWith(live, reference, path.join(live.work, 'sent'), grid);
        }
        const { expected, shown, difference } = comparison;
        result.live = describeDifference(difference);
        result.liveOk = isExact(difference);
        if (!result.liveOk) keepPictures(work, 'live', { shown, expected });

        xdotool(display, 'key', 'ctrl+c');
        await waitFor('the game to end', () => sent().includes('\x1b[?1049l'), 20000);
        await steadyScreenshot(`:${display}`);
        xdotool(display, 'type', '--delay', '30', 'ok');
        const shellAfter = await steadyScreenshot(`:${display}`);
        const restored = differingCells(shellAfter, shellBefore, grid);
        result.restored = describeDifference(restored);
        result.restoredOk = isExact(restored);
        if (!result.restoredOk) keepPictures(work, 'shell', { before: shellBefore, after: shellAfter });
        xdotool(display, 'key', 'Return');
    } finally {
        await live.close();
    }
}

// A window that fills weston's must be 80 x 24 cells: the size of a cell,
// learnt from a first window, gives weston's size.
async function fitCompositors(options, terminal, colours, displays, work) {
    for (const display of displays) await startCompositor(display, work, 1000, 600);
    const reference = new Reference(terminal, displays[1], path.join(work, 'sizing'));
    let first;
    try {
        const empty = await screenshot(`:${reference.display}`);
        reference.open([options.frames, 'reference', reference.control, reference.work], colours);
        await reference.draw('calibrate');
        await waitFor('the sizing window', async () =>
            !samePicture(await steadyScreenshot(`:${reference.display}`), empty), 60000);
        const blank = await reference.draw('draw /dev/null');
        [first] = cornerBoxes(blank, await reference.draw('calibrate'));
    } finally {
        reference.send('quit');
        await reference.close();
        await stopCompositors();
    }
    const [cellWidth, cellHeight] = [first.right - first.left + 1, first.bottom - first.top + 1];
    for (const display of displays) {
        await startCompositor(display, work, 2 * first.left + 80 * cellWidth, 2 * first.top + 24 * cellHeight);
    }
}

async function runTerminal(options, terminal, colours, displays, work, result) {
    // The pointer alike on both displays, inside the window: X leaves it out
    // of its pictures, but weston draws it into its own, and keys go to the
    // window under it.
    for (const display of displays) xdotool(display, 'mousemove', '100', '60');
    if (terminal.wayland) await fitCompositors(options, terminal, colours, displays, work);
    const reference = new Reference(terminal, displays[1], work);
    try {
        // The calibration first: until the window shows it, a blank screen may be the display's own.
        const empty = await screenshot(`:${reference.display}`);
        reference.open([options.frames, 'reference', reference.control, reference.work], colours);
        await reference.draw('calibrate');
        await waitFor('the reference window', async () =>
            !samePicture(await steadyScreenshot(`:${reference.display}`), empty), 60000);
        // Drawn again now that the window is up: while it opened, more than the two cells may have changed.
        const blank = await reference.draw('draw /dev/null');
        const grid = findGrid(blank, await reference.draw('calibrate'));
        result.grid = `${grid.cellWidth}x${grid.cellHeight}`;
        await checkpoints(options, terminal, colours, displays[0], reference, grid, work, result);
        await liveGame(options, terminal, colours, displays[0], reference, grid, work, result);
    } finally {
        reference.send('quit');
        await reference.close();
        await stopCompositors();
    }
}

// --- Reporting ----------------------------------------------------------------------

function report(results) {
    const lines = [];
    for (const result of results) {
        const chosen = result.chosen ? `fills trusted: ${result.chosen.colouredFills}, ` +
            `moves ${result.chosen.moveCells === '1' ? 'on' : 'off'}` : 'options unknown';
        lines.push(`${result.terminal} (${result.colours} colours; ${chosen}; cells ${result.grid ?? '?'})`);
        if (result.error) lines.push(`  ERROR ${result.error}`);
        const operations = result.checkpoints.filter((checkpoint) => checkpoint.name.startsWith('op-'));
        const frames = result.checkpoints.filter((checkpoint) => !checkpoint.name.startsWith('op-'));
        for (const [title, group] of [['operations', operations], ['frames', frames]]) {
            const wrong = group.filter((checkpoint) => !checkpoint.exact);
            lines.push(`  ${title}: ${group.length - wrong.length} of ${group.length} exact`);
            for (const checkpoint of wrong) {
                const note = counted(result, checkpoint) ? '' : ' (its fill is not trusted there: the game does without it)';
                lines.push(`    ${checkpoint.name}: ${checkpoint.outcome}${note}`);
            }
        }
        lines.push(`  control: ${result.control ?? 'not run'}`);
        lines.push(`  live game: ${result.live ?? 'not run'}`);
        lines.push(`  shell after Ctrl+C: ${result.restored ?? 'not run'}`);
    }
    return lines.join('\n');
}

// The fill each operation leaves, as the encoder's options name them.
const FILL_OF_OPERATION = {
    'op-erase-characters': 'erased', 'op-erase-line': 'erased', 'op-insert-characters': 'inserted',
    'op-delete-characters': 'deleted', 'op-insert-lines': 'lines', 'op-delete-lines': 'lines',
};

// Whether the game counts on this checkpoint's picture: every frame; an
// operation only where the encoder trusts its fill there (GNU screen's
// operations fill in the default colours, and the game does without them).
function counted(result, checkpoint) {
    const fill = FILL_OF_OPERATION[checkpoint.name];
    if (!fill) return true;
    const trusted = result.chosen?.colouredFills ?? 'all';
    return trusted === 'all' || (trusted !== 'none' && trusted.split(',').includes(fill));
}

function passed(result) {
    return !result.error && result.controlOk && result.liveOk && result.restoredOk && result.checkpoints.length > 0 &&
        result.checkpoints.every((checkpoint) => checkpoint.exact || !counted(result, checkpoint));
}

// --- Main --------------------------------------------------------------------------

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const chosen = TERMINALS.filter((terminal) =>
        options.only ? options.only.includes(terminal.name) : options.all || terminal.ci);
    fs.rmSync(options.out, { recursive: true, force: true });
    fs.mkdirSync(options.out, { recursive: true });
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'strata-terminals-'));
    const displays = freeDisplays(2);
    const servers = [];
    const results = [];
    try {
        for (const number of displays) servers.push(await startDisplay(number, work));
        for (const terminal of chosen) {
            for (const colours of terminal.colours) {
                const label = `${terminal.name.replaceAll(' ', '-')}-${colours}`;
                const folder = path.join(work, label);
                const result = { terminal: terminal.name, colours, checkpoints: [] };
                const began = Date.now();
                try {
                    await runTerminal(options, terminal, colours, displays, folder, result);
                } catch (error) {
                    result.error = error.message;
                }
                result.seconds = (Date.now() - began) / 1000;
                results.push(result);
                console.log(`${passed(result) ? 'ok  ' : 'FAIL'} ${label} (${result.seconds.toFixed(1)} s)`);
                if (!passed(result)) {
                    // Files and folders only: no pipe, socket or a runtime folder's other kinds.
                    fs.cpSync(folder, path.join(options.out, label), { recursive: true, filter: (from) => {
                        const kind = fs.lstatSync(from);
                        return kind.isDirectory() || kind.isFile();
                    } });
                }
            }
        }
    } finally {
        for (const child of [...children]) await stop(child);
        fs.rmSync(work, { recursive: true, force: true });
    }
    const text = report(results);
    fs.writeFileSync(path.join(options.out, 'report.txt'), `${text}\n`);
    console.log(text);
    process.exitCode = results.every(passed) ? 0 : 1;
}

// Interrupted: the windows and displays are in process groups of their own,
// so they would outlive the driver; end them first.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
        for (const child of children) { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }
        process.exit(130);
    });
}

main().catch((error) => {
    console.error(error);
    for (const child of children) { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }
    process.exitCode = 1;
});
