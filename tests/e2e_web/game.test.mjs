// The page opened from disk in headless Chromium: a known world's start-up,
// play through real key events, the end and a new game, and what must not
// happen (a wheel turn playing, requests, errors, the browser's prompt).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  blockName, gameShows, launchBrowser, openPage, press, pressWithControl, reference, rowText, waitForScreen,
} from './browser.mjs';

// 2026-01-02 03:05:02 UTC: under musl's rand its world has flat open ground
// from the start to column 45, so the player can walk far enough for the view
// to follow, and Grass to dig at the end of the walk.
const kSecond = 1767323102;
const kWalk = 40;
const kEndMessage = 'The game has ended. Press Enter or click here to start a new world.';

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

function progressShown(expected) {
  return (screen) => {
    const rows = screen.map(rowText);
    for (let i = 0; i < expected.length; ++i) {
      if (rows[i] !== expected[i]) {
        return `row ${i} shows "${rows[i]}", expected "${expected[i]}"`;
      }
    }
    return true;
  };
}

// Nothing left the page, nothing was logged as an error, no prompt() opened.
async function assertClean(page, record) {
  assert.deepEqual(record.requests, [], 'requests that left the page');
  assert.deepEqual(record.errors, [], 'errors in the console');
  assert.equal(await page.evaluate(() => window.strataPrompts), 0, 'calls of prompt()');
}

test('a known world: start-up, walking, digging, selecting, and a wheel turn that plays nothing', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  const world = reference(kSecond, 'rest', 5, 70);
  await waitForScreen(page, progressShown(world.progress), 'the progress lines');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#terminal') !== null), true,
    'the terminal has the keyboard focus from the start');

  await press(page, 'Enter');
  let x = world.start[0];
  const y = world.rests[0];
  const panel = { health: 100, counts: {}, selected: 1 };
  const shows = (...changes) => {
    const expected = reference(kSecond, ...changes, 'player', x, currentY).viewport;
    return (screen) => gameShows(screen, expected, panel);
  };
  let currentY = y;
  await waitForScreen(page, shows(), 'the landed player in the reference world');
  // (renderer.test.mjs checks what is painted, and that glyphs keep to their cells.)

  // The view follows once the player passes the middle of the viewport.
  await press(page, ...Array(kWalk).fill('d'));
  x += kWalk;
  await waitForScreen(page, shows(), `the player walked ${kWalk} columns right`);
  await press(page, 'a', 'a', 'a');
  x -= 3;
  await waitForScreen(page, shows(), 'the player walked back three');

  const below = reference(kSecond, 'block', x, y - 1).blocks[0];
  assert.ok(below >= 1 && below <= 9, `the block under the walk's end (${blockName(below)}) has a digit`);
  await press(page, 'ArrowDown');
  panel.counts[below] = 1;
  currentY = reference(kSecond, 'air', x, y - 1, 'rest', x, y).rests[0];
  await waitForScreen(page, shows('air', x, y - 1), `the dug ${blockName(below)} counted and the player fallen`);

  await press(page, String(below));
  panel.selected = below;
  const screen = await waitForScreen(page, shows('air', x, y - 1), 'the marker on the dug kind');

  // xterm.js would send arrows for a wheel turn on the game screen, and an
  // arrow digs. Keys after the turn show the game has read past it: one a
  // frame, more of them than the frames an aim waits for further arrows, so
  // a dig or a placement would show by the time the last one does.
  await page.mouse.move(300, 300);
  for (let turn = 0; turn < 3; ++turn) {
    await page.mouse.wheel({ deltaY: 240 });  // towards the player: Down arrows, which dig
  }
  await press(page, ...Array(6).fill('e'));
  panel.selected = below + 6;
  const afterWheel = await waitForScreen(page, shows('air', x, y - 1), 'the screen after the wheel, unchanged but the marker');
  assert.deepEqual(afterWheel.slice(0, 24).map((row) => row.slice(0, 60)), screen.slice(0, 24).map((row) => row.slice(0, 60)));

  await page.screenshot({ path: process.env.STRATA_WEB_SCREENSHOT || 'build/web/e2e-screenshot.png' });
  await assertClean(page, record);
  await page.close();
});

test('Ctrl+C ends the game unless text is selected, Ctrl+Z does nothing, and Enter starts a new world', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  const first = reference(kSecond);
  await waitForScreen(page, progressShown(first.progress), 'the progress lines');
  await press(page, 'Enter');
  const panelAt = (selected) => (screen) =>
    rowText(screen[5 + selected].slice(60)).endsWith(' <') || `no marker on row ${5 + selected}`;
  await waitForScreen(page, panelAt(1), 'the game screen');

  // With text selected, Ctrl+C is the browser's copy, whatever the layout
  // (on a Cyrillic one the key of C says 'с'): the game plays on.
  const box = await page.$eval('.xterm-screen', (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const cellY = box.y + box.height / 25 * 2.5;
  await page.mouse.move(box.x + box.width / 80 * 61, cellY);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 80 * 70, cellY, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => window.getSelection().toString().length > 0 ||
    window.strataTerminal.hasSelection()), true, 'text is selected');
  // Ctrl+Z: the page keeps it from the browser and the game (nothing to suspend to).
  await page.evaluate(() => {
    window.strataCtrlZ = [];
    window.addEventListener('keydown', (event) => {
      if (event.ctrlKey && event.key.toLowerCase() === 'z') {
        window.strataCtrlZ.push(event.defaultPrevented);
      }
    });
  });
  await pressWithControl(page, 'c');
  const client = await page.createCDPSession();
  for (const type of ['rawKeyDown', 'keyUp']) {
    await client.send('Input.dispatchKeyEvent', { type, modifiers: 2, key: '\u0441', code: 'KeyC', windowsVirtualKeyCode: 67 });
  }
  await pressWithControl(page, 'z');
  assert.deepEqual(await page.evaluate(() => window.strataCtrlZ), [true], 'Ctrl+Z\'s keydown had its default prevented');
  await press(page, '4');
  await waitForScreen(page, panelAt(4), 'the game still playing after both Ctrl+C with a selection and Ctrl+Z');

  // Without a selection, Ctrl+C ends the game.
  await page.mouse.click(box.x + 10, box.y + 10);
  await pressWithControl(page, 'c');
  await waitForScreen(page, (screen) => screen.map(rowText).includes(kEndMessage) || 'no end message', 'the end message');
  assert.equal(await page.$eval('#status', (element) => element.textContent), kEndMessage);

  // A new game: a new world, from the clock as it reads now.
  const later = kSecond + 3600;
  await page.evaluate((second) => { window.strataTestClock = second; }, later);
  await press(page, 'Enter');
  const second = reference(later);
  assert.notDeepEqual(second.progress, first.progress, 'the test compares two different worlds');
  await waitForScreen(page, progressShown(second.progress), 'the new world\'s progress lines');
  await press(page, 'Enter');
  await waitForScreen(page, panelAt(1), 'the new game screen');
  await assertClean(page, record);
  await page.close();
});

test('the whole grid and the line of keys fit the window, and follow it when it changes', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  const fits = async (width, height) => {
    await page.setViewport({ width, height });
    const deadline = Date.now() + 5000;
    for (;;) {
      const boxes = await page.evaluate(() => ['.xterm-screen', '#keys'].map((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width };
      }));
      const inside = boxes.every((b) => b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height);
      // Large enough to use the window: at least half of its width or of its height.
      if (inside && (boxes[0].width >= width / 2 || boxes[1].bottom >= height / 2)) {
        return boxes[0];
      }
      assert.ok(Date.now() < deadline, `at ${width} x ${height} the page shows ${JSON.stringify(boxes)}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  };
  const large = await fits(1400, 900);
  const small = await fits(700, 420);
  assert.ok(small.width < large.width, 'the grid shrinks with the window');
  await fits(1400, 900);
  await assertClean(page, record);
  await page.close();
});
