// The page in headless Chromium, and what its terminal shows, for the browser tests.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
// puppeteer-core is one of the page's packages (web/package-lock.json).
const puppeteer = createRequire(join(root, 'web', 'package.json'))('puppeteer-core');
export const pagePath = process.env.STRATA_WEB_PAGE || join(root, 'build', 'web', 'strata.html');
// STRATA_WEB_URL runs the same tests against the page on a server (make serve-web).
export const pageUrl = process.env.STRATA_WEB_URL || pathToFileURL(pagePath).href;
const referenceProgram = process.env.STRATA_WEB_REFERENCE || join(root, 'build', 'web-native', 'strata_web_reference');
export const version = /project\(strata VERSION (\S+)/.exec(readFileSync(join(root, 'CMakeLists.txt'), 'utf8'))[1];

// In every page the tests open: the page's terminal, in window.strataTerminal
// once it opens, so the tests read what it holds whichever renderer draws it.
function catchTerminal() {
  let terminalClass;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => terminalClass,
    set: (value) => {
      const open = value.prototype.open;
      value.prototype.open = function (...args) {
        window.strataTerminal = this;
        return open.apply(this, args);
      };
      terminalClass = value;
    },
  });
}

// Debian's Chromium as root, with the network closed: no sandbox (root), and
// nothing of its own that would reach out (and flood refused connections).
// Without a GPU it composites in software; `gpu` emulates one (SwiftShader),
// as a phone composites. Puppeteer turns off the browser's slowing of hidden
// and background pages; `backgroundThrottling` leaves it on, as a browser has it.
// `args` are Chromium's switches for one file's needs.
// `deviceScale` gives the browser's screen that many device pixels to a CSS
// px, as a phone's screen has; its pages then take viewports with
// `deviceScaleFactor: 0`, which keeps the screen's own. Puppeteer's emulated
// scale is no stand-in for it: under emulation ResizeObserver reports a box's
// device-pixel size in CSS px, and the WebGL renderer, sizing its canvas from
// that, draws a magnified corner of the screen. Such a screen's window is
// kept small (`window`, CSS px), since the browser draws all of it.
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'strata-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.STRATA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    ...(options.deviceScale ? { defaultViewport: null } : {}),
    ignoreDefaultArgs: options.backgroundThrottling ? ['--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'] : [],
    args: ['--headless=new', '--no-sandbox', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(options.gpu ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']),
      ...(options.deviceScale ? [`--force-device-scale-factor=${options.deviceScale}`,
        `--window-size=${options.window ? `${options.window.width},${options.window.height}` : '900,900'}`] : []),
      ...(options.args || [])],
  });
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async function (...args) {
    const page = await newPage(...args);
    await page.evaluateOnNewDocument(catchTerminal);
    return page;
  };
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page whose clock says `second` (seconds since the epoch) from before its
// scripts run, recording every request and every error it logs. The clock
// stands still: the game reads it once, when it makes its world. `viewport`
// is puppeteer's (a phone's: hasTouch, isMobile, deviceScaleFactor).
// `held` names what the page waits for until strataRelease(name) in the page
// lets it go: 'fonts', the terminal's fonts (so no terminal exists yet), or
// 'module', the game's WebAssembly. strataModules counts the games the page
// made; strataStill(true) stops performance.now() where it reads, as the
// coarsest clock a browser may give, and strataStill(false) lets it run.
// A new tab starts with no world kept by an earlier test in the same
// browser, and as the only tab of its site (a page an earlier test left open
// holds no lock it needs), unless `keptWorld` (a tab opened again to continue
// one, or to meet another); its reloads keep what it kept.
export async function openPage(browser, second, viewport = { width: 1100, height: 700 }, held = [],
  { keptWorld = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const record = { requests: [], errors: [] };
  page.on('console', (message) => {
    if (message.type() === 'error') {
      record.errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    // The page itself, and the WebAssembly read from the page's own data: URL.
    if (url === pageUrl || url.startsWith('data:')) {
      request.continue();
    } else {
      record.requests.push(url);
      request.abort();
    }
  });
  await page.evaluateOnNewDocument((startSecond, heldNames) => {
    window.strataTestClock = startSecond;
    const gates = new Map(heldNames.map((name) => {
      let open = null;
      const gate = new Promise((done) => { open = done; });
      return [name, { gate, open }];
    }));
    window.strataRelease = (name) => gates.get(name).open();
    const after = (name, run) => (gates.has(name) ? gates.get(name).gate.then(run) : run());
    const loadFont = FontFaceSet.prototype.load;
    FontFaceSet.prototype.load = function (...args) { return after('fonts', () => loadFont.apply(this, args)); };
    const instantiate = WebAssembly.instantiate;
    window.strataModules = 0;
    WebAssembly.instantiate = function (...args) {
      window.strataModules += 1;
      return after('module', () => instantiate.apply(this, args));
    };
    const monotonic = performance.now.bind(performance);
    let stillAt = null;
    performance.now = () => (stillAt === null ? monotonic() : stillAt);
    window.strataStill = (still) => { stillAt = still ? monotonic() : null; };
    const RealDate = Date;
    class FixedDate extends RealDate {
      constructor(...args) {
        super(...(args.length === 0 ? [FixedDate.now()] : args));
      }
      static now() { return window.strataTestClock * 1000 + 500; }
    }
    window.Date = FixedDate;
    window.strataPrompts = 0;
    window.prompt = () => { window.strataPrompts += 1; return null; };
  }, second, held);
  if (!keptWorld) {
    await page.evaluateOnNewDocument(() => {
      if (sessionStorage.getItem('strataFreshTab') === null) {
        sessionStorage.setItem('strataFreshTab', String(Math.random()));
        indexedDB.deleteDatabase('strata');  // done before the page's own open, which waits for it
      }
      if (navigator.locks) {
        const request = navigator.locks.request.bind(navigator.locks);
        const tab = sessionStorage.getItem('strataFreshTab');
        navigator.locks.request = (name, ...rest) => request(name + ' ' + tab, ...rest);
      }
    });
  }
  await page.evaluateOnNewDocument(recordGameInput);
  await page.evaluateOnNewDocument(faceOnceParsed);
  await page.goto(pageUrl);
  return { page, record };
}

// window.strataFaceOnceParsed(): the face's column in the view (-1: none)
// once the terminal has parsed every frame the game has written so far, as a
// promise. The terminal parses later, so its buffer may be a frame or two
// behind the game: where the player was as a hold ended is read with this.
function faceOnceParsed() {
  window.strataFaceOnceParsed = () => new Promise((done) => {
    const term = window.strataTerminal;
    term.write('', () => {
      const buffer = term.buffer.active;
      const lines = Array.from({ length: term.rows },
        (_, row) => buffer.getLine(buffer.viewportY + row).translateToString(false, 0, 60));
      done(Math.max(...lines.map((line) => line.indexOf('\u263b'))));
    });
  });
}

// Every byte the page queues for a game, in window.strataQueued: the game's
// module is wrapped as its script defines it, and each game's input queue
// noted as it is filled.
function recordGameInput() {
  window.strataQueued = [];
  let create;
  Object.defineProperty(window, 'createStrata', {
    configurable: true,
    set(value) { create = value; },
    get() {
      return create && function (options) {
        const queue = options.strataInput;
        const push = queue.push;
        queue.push = function (...bytes) {
          window.strataQueued.push(...bytes);
          return push.apply(this, bytes);
        };
        return create(options);
      };
    },
  });
}

// Every row of the terminal: per cell its character and background colour
// (#rrggbb; the terminal's own black where the cell has none of its own),
// read from the terminal's buffer, which either renderer draws.
export async function readScreen(page) {
  return page.evaluate(() => {
    const term = window.strataTerminal;
    if (!term) {
      return [];
    }
    // xterm.js's own 16 colours, then the 6 x 6 x 6 cube and the greys.
    const ansi = ['#000000', '#cd3131', '#0dbc79', '#e5e510', '#2472c8', '#bc3fbc', '#11a8cd', '#e5e5e5',
      '#666666', '#f14c4c', '#23d18b', '#f5f543', '#3b8eea', '#d670d6', '#29b8db', '#e5e5e5'];
    const hex = (value) => '#' + value.toString(16).padStart(6, '0');
    const paletteColour = (index) => {
      if (index < 16) {
        return ansi[index];
      }
      if (index >= 232) {
        const grey = 8 + (index - 232) * 10;
        return hex(grey * 0x10101);
      }
      const level = (n) => (n === 0 ? 0 : 55 + n * 40);
      const cube = index - 16;
      return hex((level(Math.floor(cube / 36)) << 16) | (level(Math.floor(cube / 6) % 6) << 8) | level(cube % 6));
    };
    const background = (cell) => {
      const inverse = cell.isInverse();
      const [rgb, palette, colour] = inverse ?
        [cell.isFgRGB(), cell.isFgPalette(), cell.getFgColor()] : [cell.isBgRGB(), cell.isBgPalette(), cell.getBgColor()];
      if (rgb) {
        return hex(colour);
      }
      if (palette) {
        return paletteColour(colour);
      }
      return inverse ? '#c0c0c0' : '#000000';
    };
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    const rows = [];
    for (let row = 0; row < term.rows; ++row) {
      const line = buffer.getLine(buffer.viewportY + row);
      const cells = [];
      for (let column = 0; line && column < term.cols; ++column) {
        line.getCell(column, cell);
        if (cell.getWidth() > 0) {  // the second half of a wide glyph is its first's
          cells.push([cell.getChars() || ' ', background(cell)]);
        }
      }
      rows.push(cells);
    }
    return rows;
  });
}

export const rowText = (cells) => cells.map((cell) => cell[0]).join('').replace(/\s+$/, '');

// Waits until `check(screen)` returns true, or fails with what it last said
// (a string from `check` is the reason it is not there yet).
export async function waitForScreen(page, check, what, timeoutMillis = 10000) {
  const deadline = Date.now() + timeoutMillis;
  let last = 'nothing read';
  for (;;) {
    const screen = await readScreen(page);
    const verdict = check(screen);
    if (verdict === true) {
      return screen;
    }
    last = verdict;
    if (Date.now() > deadline) {
      throw new Error(`the page never showed ${what}: ${last}\n` + screen.map(rowText).join('\n'));
    }
    await new Promise((done) => setTimeout(done, 50));
  }
}

// What the native reference program says about the world of `second`.
export function reference(second, ...commands) {
  const output = execFileSync(referenceProgram, [String(second), ...commands.flat().map(String)], { encoding: 'utf8' });
  return JSON.parse(output);
}

const kBlockNames = ['Air', 'Stone', 'Dirt', 'Grass', 'Snow', 'Wood', 'Leaves', 'Water', 'Lava', 'Coal ore',
  'Iron ore', 'Gold ore', 'Amethyst ore', 'Lapis lazuli', 'Diamond ore', 'Mob spawner'];
export const blockName = (kind) => kBlockNames[kind];

// The side panel's rows (columns 60..79) as a player reads them.
export function panelRows(panel) {
  const rows = [];
  for (let row = 0; row < 24; ++row) {
    let text = '';
    if (row === 0) text = ` Health: ${panel.health}`;
    if (row === 2) text = ' WASD - Move';
    if (row === 3) text = ' \u2191\u2193\u2190\u2192 - Blocks';
    if (row === 4) text = ' QE - Inventory';
    const kind = row - 5;
    if (kind >= 1 && kind <= 15) {
      text = ` ${kBlockNames[kind]} x${panel.counts[kind] || 0}` + (kind === panel.selected ? ' <' : '');
    }
    if (row === 22) text = ` Strata ${version}`;
    if (row === 23) text = ' Ctrl+C - Quit';
    rows.push(text);
  }
  return rows;
}

// Whether the screen shows `viewport` (from reference()) and `panel`, all of
// the panel in light grey on black; a reason when it does not.
export function gameShows(screen, viewport, panel) {
  if (screen.length !== 25 || screen.some((row) => row.length !== 80)) {
    return `the terminal is ${screen[0] ? screen[0].length : 0} x ${screen.length}`;
  }
  for (let row = 0; row < 24; ++row) {
    for (let column = 0; column < 60; ++column) {
      const [glyph, background] = viewport[row][column];
      const shown = screen[row][column];
      if (shown[0] !== glyph || shown[1] !== background) {
        return `viewport cell (${column}, ${row}) shows "${shown[0]}" on ${shown[1]}, expected "${glyph}" on ${background}`;
      }
    }
  }
  const expected = panelRows(panel);
  for (let row = 0; row < 24; ++row) {
    const shown = rowText(screen[row].slice(60));
    if (shown !== expected[row]) {
      return `panel row ${row} shows "${shown}", expected "${expected[row]}"`;
    }
    if (screen[row].slice(60).some((cell) => cell[1] !== '#000000')) {
      return `panel row ${row} is not on black`;
    }
  }
  if (rowText(screen[24]) !== '') {
    return `the bottom row shows "${rowText(screen[24])}"`;
  }
  return true;
}

// Presses keys through the browser's own key events, one after another.
export async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
  }
}

export async function pressWithControl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// How far (in pixels) each of `columns` on terminal row `row` sits from
// where its cell begins: the font must keep every glyph to its cell. Read
// from the DOM renderer's rows (WebGL draws each glyph at its own cell).
export async function glyphDrift(page, row, columns) {
  return page.evaluate((rowIndex, wanted) => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const cellWidth = screen.width / 80;
    const rowElement = document.querySelectorAll('.xterm-rows > div')[rowIndex];
    const left = rowElement.getBoundingClientRect().left;
    const drift = {};
    let column = 0;
    const walker = document.createTreeWalker(rowElement, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      for (let offset = 0; offset < node.length; ++offset, ++column) {
        if (wanted.includes(column)) {
          const range = document.createRange();
          range.setStart(node, offset);
          range.setEnd(node, offset + 1);
          drift[column] = range.getBoundingClientRect().left - (left + column * cellWidth);
        }
      }
    }
    return drift;
  }, row, columns);
}

// Checks for waitForScreen: the progress lines of reference(...).progress,
// the game screen, the side panel's marker on `kind`.
export const progressShown = (progress) => (screen) =>
  progress.every((line, i) => rowText(screen[i]) === line) || 'not the progress lines';
export const gameScreen = (screen) => rowText(screen[23]).endsWith('Ctrl+C - Quit') || 'no game screen';
export const markerOn = (kind) => (screen) =>
  rowText(screen[5 + kind].slice(60)).endsWith(' <') || `no marker on kind ${kind}`;

// The column of the viewport the player's face is in, -1 when it shows nowhere.
export const faceColumn = (screen) =>
  Math.max(...screen.slice(0, 24).map((row) => row.slice(0, 60).findIndex((cell) => cell[0] === '\u263b')));

// The middle of the element `selector` selects, in page coordinates.
export async function centreOf(page, selector) {
  return page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
}

// What the page shows once a game has ended.
export const kEndMessage = 'The game has ended. Press Enter or click here to start a new world.';

// The screen once nothing has moved for a second and a half (a fall into a
// dug hole takes most of a second), within a deadline.
export async function atRest(page, deadlineMillis = 15000) {
  const deadline = Date.now() + deadlineMillis;
  let last = JSON.stringify(await readScreen(page));
  let since = Date.now();
  while (Date.now() - since < 1500) {
    if (Date.now() > deadline) {
      throw new Error('the screen never came to rest');
    }
    await new Promise((done) => setTimeout(done, 100));
    const now = JSON.stringify(await readScreen(page));
    if (now !== last) {
      last = now;
      since = Date.now();
    }
  }
  return JSON.parse(last);
}

export const kKeptOffer = 'A world of yours is kept in this browser. Press Enter or tap to continue it.';
// The line under a world in play once it is safely kept.
export const kKeptLine = 'This world is kept in this browser.';

// `wanted`'s game rows (0 to 23), cell for cell: character and colour.
export const sameScreen = (wanted) => (screen) => {
  for (let row = 0; row < 24; ++row) {
    for (let column = 0; column < 80; ++column) {
      if (JSON.stringify(screen[row][column]) !== JSON.stringify(wanted[row][column])) {
        return `row ${row} column ${column} shows ${JSON.stringify(screen[row][column])}, ` +
          `kept was ${JSON.stringify(wanted[row][column])}`;
      }
    }
  }
  return true;
};

// The kept world offered, then Enter: the screen `played` showed when it was kept.
export async function continuesKept(page, played) {
  await page.waitForFunction((wanted) => document.getElementById('status').textContent === wanted,
    { timeout: 15000 }, kKeptOffer);
  await press(page, 'Enter');
  return waitForScreen(page, sameScreen(played), 'the kept world as it was left');
}

