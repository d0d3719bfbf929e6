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

// Debian's Chromium as root, with the network closed: no sandbox (root), and
// nothing of its own that would reach out (and flood refused connections).
// `extraArgs` are Chromium's switches for one file's needs.
export async function launchBrowser(extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'strata-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.STRATA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs],
  });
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
export async function openPage(browser, second, viewport = { width: 1100, height: 700 }, held = []) {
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
  await page.evaluateOnNewDocument(recordGameInput);
  await page.goto(pageUrl);
  return { page, record };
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
// (#rrggbb; the terminal's own black where the cell has none of its own).
export async function readScreen(page) {
  return page.evaluate(() => {
    const hex = (color) => {
      const parts = /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/.exec(color);
      if (!parts || parts[4] === '0') {
        return '#000000';
      }
      return '#' + parts.slice(1, 4).map((p) => Number(p).toString(16).padStart(2, '0')).join('');
    };
    return [...document.querySelectorAll('.xterm-rows > div')].map((row) => {
      const cells = [];
      const walk = (node, background) => {
        for (const child of node.childNodes) {
          if (child.nodeType === Node.TEXT_NODE) {
            for (const character of child.textContent) {
              cells.push([character === '\u00a0' ? ' ' : character, background]);
            }
          } else {
            const own = getComputedStyle(child).backgroundColor;
            walk(child, hex(own) === '#000000' && /rgba\(.*, 0\)/.test(own) ? background : hex(own));
          }
        }
      };
      walk(row, '#000000');
      return cells;
    });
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
// where its cell begins: the font must keep every glyph to its cell.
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
