// What the terminal actually paints, read back from screenshots: WebGL
// where the browser has it, the DOM renderer where it has not or once the
// WebGL context is lost, each showing the same world and playing on.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  faceColumn, gameShows, glyphDrift, launchBrowser, openPage, press, progressShown, readScreen, reference, waitForScreen,
} from './browser.mjs';

// The world of game.test.mjs: open sky over flat ground from the start.
const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

// The colours (#rrggbb) of every pixel painted inside the cell (column,
// row), a pixel in from its edges, where neighbouring cells may blend in.
async function cellPixels(page, column, row) {
  const box = await page.$eval('.xterm-screen', (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const width = box.width / 80;
  const height = box.height / 25;
  const clip = { x: box.x + column * width + 1, y: box.y + row * height + 1, width: width - 2, height: height - 2 };
  const png = await page.screenshot({ encoding: 'base64', clip });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const bytes = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = [];
    for (let i = 0; i < bytes.length; i += 4) {
      colours.push('#' + [bytes[i], bytes[i + 1], bytes[i + 2]].map((b) => b.toString(16).padStart(2, '0')).join(''));
    }
    return colours;
  }, png);
}

// Waits for the landed player of the reference world; returns the screen.
async function landed(page) {
  const world = reference(kSecond, 'rest', 5, 70);
  await waitForScreen(page, (screen) => screen.length === 25 || 'no terminal', 'the terminal');
  await press(page, 'Enter');
  const viewport = reference(kSecond, 'player', world.start[0], world.rests[0]).viewport;
  return waitForScreen(page, (screen) => gameShows(screen, viewport, { health: 100, counts: {}, selected: 1 }),
    'the landed player');
}

// The screen as painted: a cell of open sky is its colour throughout, and
// the player's face puts ink in its cell and none in the sky beside it.
async function assertPainted(page, screen, what) {
  const column = faceColumn(screen);
  const row = screen.findIndex((cells) => cells[column][0] === '\u263b');
  const sky = screen[row][column][1];
  assert.ok(column > 0 && screen[row][column - 1][1] === sky && screen[row][column + 1][1] === sky,
    'the test\'s world has sky on both sides of the face');
  for (const [offset, name] of [[-1, 'left of the face'], [1, 'right of the face']]) {
    const off = (await cellPixels(page, column + offset, row)).filter((colour) => colour !== sky);
    assert.deepEqual(off.slice(0, 3), [], `${what}: the sky ${name} is painted ${sky} throughout`);
  }
  const face = await cellPixels(page, column, row);
  assert.ok(face.filter((colour) => colour !== sky).length >= face.length / 20,
    `${what}: the face's cell shows its glyph (${new Set(face).size} colours)`);
}

const renderer = (page) => page.evaluate(() => ({
  rows: document.querySelectorAll('.xterm-rows > div').length,
  canvases: document.querySelectorAll('.xterm-screen canvas').length,
}));

test('WebGL paints the world: the sky in its colour and the player\'s face in its own cell', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  const screen = await landed(page);
  const drawn = await renderer(page);
  assert.equal(drawn.rows, 0, 'no DOM rows: WebGL draws');
  assert.ok(drawn.canvases > 0, 'the terminal draws on a canvas');
  await assertPainted(page, screen, 'WebGL');
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('the start-up lines are drawn by the DOM renderer before WebGL is asked for, and WebGL takes over while the game waits for its line', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  const progress = reference(kSecond).progress;
  await page.evaluateOnNewDocument((line) => {
    const start = { webgl: null, lines: null };
    window.strataStart = start;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      if (/webgl/.test(kind) && start.webgl === null) {
        start.webgl = performance.now();
      }
      return getContext.call(this, kind, ...rest);
    };
    new MutationObserver(() => {
      if (start.lines === null && document.querySelector('.xterm-rows')?.textContent.includes(line)) {
        start.lines = performance.now();
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  }, progress[0]);
  await page.reload();  // the records in place before the page's scripts run
  await waitForScreen(page, progressShown(progress), 'the progress lines');
  await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div').length === 0, { timeout: 10000 });
  const start = await page.evaluate(() => window.strataStart);
  assert.ok(start.lines !== null && start.webgl !== null && start.lines < start.webgl,
    `the first line in the DOM's rows at ${start.lines} ms, WebGL asked for at ${start.webgl} ms`);
  await landed(page);
  assert.equal((await renderer(page)).rows, 0, 'WebGL draws the game');
  assert.deepEqual(record.errors, []);
  await page.close();
});

// The DOM renderer, after its changes: rows that hold the cells, glyphs kept
// to their cells, the same world painted, and keys that still play.
async function assertDomPlays(page, what) {
  await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div').length === 25, { timeout: 10000 });
  const before = await readScreen(page);
  const column = faceColumn(before);
  await press(page, 'd', 'd');
  const screen = await waitForScreen(page, (shown) => faceColumn(shown) === column + 2 || 'not walked yet',
    `${what}: two steps right`);
  await assertPainted(page, screen, what);
  // The arrows on panel row 3, the text after them and the player's face keep to their cells.
  const row = screen.findIndex((cells) => cells[column + 2][0] === '\u263b');
  const drifts = { ...(await glyphDrift(page, 3, [61, 62, 63, 64, 66])), ...(await glyphDrift(page, row, [column + 2])) };
  for (const [at, drift] of Object.entries(drifts)) {
    assert.ok(Math.abs(drift) < 1, `${what}: the glyph in column ${at} is ${drift.toFixed(2)} px off its cell`);
  }
  assert.equal(Object.keys(drifts).length, 6, 'every glyph checked was found');
}

test('without WebGL the DOM renderer draws the same world, and the game plays', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await page.evaluateOnNewDocument(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  });
  await page.reload();  // the refusal in place before the page's scripts run
  await landed(page);
  await assertDomPlays(page, 'no WebGL');
  assert.deepEqual(record.errors, []);
  await page.close();
});

// Loses the WebGL context of every canvas of the terminal, as a GPU reset does.
async function loseWebgl(page) {
  await page.evaluate(() => {
    for (const canvas of document.querySelectorAll('.xterm-screen canvas')) {
      const context = canvas.getContext('webgl2');
      context?.getExtension('WEBGL_lose_context')?.loseContext();
    }
  });
}

// Another tab in front and then the page again, as a player comes back to it.
async function hideAndShow(page) {
  const other = await chromium.browser.newPage();
  await page.waitForFunction(() => document.hidden, { timeout: 10000, polling: 50 });
  await page.bringToFront();
  await other.close();
  await page.waitForFunction(() => !document.hidden, { timeout: 10000, polling: 50 });
}

test('a lost WebGL context hands the screen to the DOM renderer, the game plays on, and WebGL comes back when the page shows again', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await landed(page);
  assert.equal((await renderer(page)).rows, 0, 'WebGL draws before the loss');
  await loseWebgl(page);
  await assertDomPlays(page, 'WebGL lost');

  await hideAndShow(page);
  await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div').length === 0, { timeout: 10000 });
  const column = faceColumn(await readScreen(page));
  await press(page, 'a');
  const screen = await waitForScreen(page, (shown) => faceColumn(shown) === column - 1 || 'not walked yet', 'a step back');
  await assertPainted(page, screen, 'WebGL again');

  // Lost every time: after a few tries the DOM renderer keeps the screen.
  for (let loss = 2; loss <= 3; ++loss) {
    await loseWebgl(page);
    await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div').length === 25, { timeout: 10000 });
    await hideAndShow(page);
  }
  assert.equal((await renderer(page)).rows, 25, 'the DOM renderer draws after the third loss, shown again');
  assert.deepEqual(record.errors, []);
  await page.close();
});
