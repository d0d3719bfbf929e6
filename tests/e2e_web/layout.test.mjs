// The page's layout at the device pixel ratios of common screens: all 25
// rows of the grid, the status line under it and every control inside the
// viewport, while the status line changes; and the page without scripts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  centreOf, gameScreen, kEndMessage, launchBrowser, markerOn, openPage, pageUrl, progressShown, reference, waitForScreen,
} from './browser.mjs';

const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });


// What of the grid's rows, the status line and the controls lies outside
// the viewport or outside the screen's area (which clips what overflows it).
function outside() {
  const viewport = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
  const area = document.getElementById('screen').getBoundingClientRect();
  const within = (box, frame) => box.left >= frame.left - 0.01 && box.top >= frame.top - 0.01 &&
    box.right <= frame.right + 0.01 && box.bottom <= frame.bottom + 0.01;
  // The grid: its 25 rows fill the terminal's screen, whichever renderer draws them.
  const grid = document.querySelector('.xterm-screen');
  if (grid === null || window.strataTerminal?.rows !== 25) {
    return ['no grid of 25 rows'];
  }
  const shown = [['the grid', grid, true]];
  shown.push(['the status line', document.getElementById('status'), true]);
  for (const button of document.querySelectorAll('.controls button')) {
    if (button.offsetParent !== null) {
      shown.push([button.getAttribute('aria-label'), button, false]);
    }
  }
  return shown.filter(([, element, inArea]) => {
    const box = element.getBoundingClientRect();
    return !within(box, viewport) || (inArea && !within(box, area));
  }).map(([name, element]) => `${name} at ${JSON.stringify(element.getBoundingClientRect())}`);
}

// Ctrl+C from a keyboard (the phone's own, raised by "Keyboard", on a touch
// device) ends the game: the end message shows.
async function endWithCtrlC(page, touch) {
  if (touch) {
    const keyboard = await centreOf(page, 'button[aria-label="Keyboard"]');
    await page.touchscreen.tap(keyboard.x, keyboard.y);
  }
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await page.waitForFunction((message) => document.getElementById('status').textContent === message,
    { timeout: 10000 }, kEndMessage);
}

test('the grid, the status line and the controls stay inside the viewport at every pixel ratio', async () => {
  const sizes = [
    { name: 'phone landscape', width: 844, height: 390, touch: true },
    { name: 'phone portrait', width: 390, height: 844, touch: true },
    { name: 'tablet', width: 1024, height: 768, touch: true },
    // A phone in landscape under the browser's bars: the end message wraps.
    { name: 'short landscape', width: 740, height: 260, touch: true },
    { name: 'desktop', width: 1100, height: 700, touch: false },
  ];
  for (const deviceScaleFactor of [1, 2.625, 3]) {
    for (const size of sizes) {
      const viewport = { width: size.width, height: size.height, deviceScaleFactor, hasTouch: size.touch, isMobile: size.touch };
      const what = `${size.name} at ${deviceScaleFactor}`;
      const { page, record } = await openPage(chromium.browser, kSecond, viewport);
      // The layout follows what changes, in the frames after it: wait for it, with a deadline.
      const allInside = async (when) => {
        try {
          await page.waitForFunction(`(${outside})().length === 0`, { timeout: 10000, polling: 50 });
        } catch (error) {
          assert.fail(`${what}, ${when}: outside the viewport: ${(await page.evaluate(outside)).join('; ')}`);
        }
      };
      await waitForScreen(page, progressShown(reference(kSecond).progress), `the progress lines (${what})`);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '', { timeout: 10000 });
      await allInside('with the hint');
      const grid = await centreOf(page, '.xterm-screen');
      if (size.touch) {
        await page.touchscreen.tap(grid.x, grid.y);
      } else {
        await page.keyboard.press('Enter');
      }
      await waitForScreen(page, gameScreen, `the game screen (${what})`);
      await allInside('in the game');
      await endWithCtrlC(page, size.touch);
      await allInside('with the end message');
      assert.deepEqual(record.errors, [], what);
      await page.close();
    }
  }
});

test('without scripts the page says, in view, that it needs them', async () => {
  for (const viewport of [{ width: 1100, height: 700 }, { width: 390, height: 844, hasTouch: true, isMobile: true }]) {
    const page = await chromium.browser.newPage();
    await page.setViewport(viewport);
    await page.setJavaScriptEnabled(false);
    await page.goto(pageUrl);
    // The text is there and is what a point of the viewport shows.
    const seen = await page.evaluate(() => {
      const message = document.querySelector('noscript');
      const box = message.getBoundingClientRect();
      const under = document.elementFromPoint(box.left + 2, box.top + box.height / 2);
      return { text: message.textContent, onTop: under !== null && message.contains(under), height: box.height };
    });
    assert.match(seen.text, /allow scripts/);
    assert.ok(seen.height > 0 && seen.onTop, `at ${viewport.width} x ${viewport.height} the message is in view: ${JSON.stringify(seen)}`);
    await page.close();
  }
});

// What the touch controls do wrong on a screen: one outside the viewport
// or in the edge bands of Android's back gesture, under 44 px, over a line
// under the game, over the player's row, over the game without letting
// it show through, or under something else, which a finger on it would
// reach instead. `faceRow` is the player's row on the screen, -1 for none.
function controlsMisplaced(faceRow) {
  const kEdgeBand = 24;
  const width = window.innerWidth;
  const height = window.innerHeight;
  const grid = document.querySelector('.xterm-screen').getBoundingClientRect();
  const rowHeight = grid.height / 25;
  const lines = [...document.querySelectorAll('#screen > p')].filter((line) => line.offsetParent !== null && line.textContent !== '');
  const overlaps = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
  const faults = [];
  for (const button of document.querySelectorAll('.controls button')) {
    const name = button.getAttribute('aria-label');
    const box = button.getBoundingClientRect();
    if (box.left < kEdgeBand || box.right > width - kEdgeBand || box.top < 0 || box.bottom > height) {
      faults.push(`"${name}" outside the viewport or in an edge band: ${JSON.stringify(box)}`);
    }
    if (box.width < 44 || box.height < 44) {
      faults.push(`"${name}" is ${box.width} x ${box.height}`);
    }
    const under = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!button.contains(under)) {
      faults.push(`"${name}" lies under ${under === null ? 'nothing' : `${under.tagName.toLowerCase()}.${under.className}`}`);
    }
    for (const line of lines) {
      if (overlaps(box, line.getBoundingClientRect())) {
        faults.push(`"${name}" covers the line "${line.textContent}"`);
      }
    }
    if (overlaps(box, grid)) {
      if (faceRow >= 0 && box.top < grid.top + (faceRow + 1) * rowHeight) {
        faults.push(`"${name}" reaches the player's row ${faceRow}: ${box.top} < ${grid.top + (faceRow + 1) * rowHeight}`);
      }
      const fill = /rgba\(.*, ([\d.]+)\)/.exec(getComputedStyle(button).backgroundColor);
      if (fill === null || Number(fill[1]) >= 0.9) {
        faults.push(`"${name}" covers the game with an opaque ${getComputedStyle(button).backgroundColor}`);
      }
    }
  }
  return faults;
}

test('on every screen the whole grid and every control are in view, the controls clear of the edges and the player', async () => {
  // The cell each reaches: as large as the room allows (WebGL draws a cell
  // in whole device pixels, so a grid seldom fills the width).
  const screens = [
    { name: 'small phone', width: 320, height: 480, cell: 3.6 },
    { name: 'common Android phone', width: 360, height: 640, cell: 4.3 },
    { name: 'small phone in landscape', width: 568, height: 320, cell: 5.0 },
    { name: 'phone in landscape', width: 667, height: 375, cell: 6.6 },
    // A 390 x 844 phone at 200 % zoom: half the CSS pixels, twice the device pixels to each.
    { name: 'phone at 200 %', width: 195, height: 422, deviceScaleFactor: 6, cell: 2.3 },
  ];
  for (const screen of screens) {
    const viewport = { width: screen.width, height: screen.height, deviceScaleFactor: screen.deviceScaleFactor || 3,
      hasTouch: true, isMobile: true };
    const { page, record } = await openPage(chromium.browser, kSecond, viewport);
    const check = async (when) => {
      const face = await page.evaluate(() => {
        const term = window.strataTerminal;
        const buffer = term.buffer.active;
        const rows = Array.from({ length: term.rows }, (_, y) => buffer.getLine(buffer.viewportY + y).translateToString(true));
        return rows.findIndex((row) => row.slice(0, 60).includes('\u263b'));
      });
      let faults = [];
      try {
        await page.waitForFunction(`(${outside})().length === 0 && (${controlsMisplaced})(${face}).length === 0`,
          { timeout: 10000, polling: 50 });
      } catch (error) {
        faults = [...await page.evaluate(outside), ...await page.evaluate(controlsMisplaced, face)];
      }
      assert.deepEqual(faults, [], `${screen.name}, ${when}`);
    };
    await waitForScreen(page, progressShown(reference(kSecond).progress), `the progress lines (${screen.name})`);
    await page.waitForFunction(() => document.getElementById('status').textContent !== '', { timeout: 10000 });
    await check('with the hint');
    // The sky's top left corner, where no control lies in any arrangement.
    const grid = await page.$eval('.xterm-screen', (element) => element.getBoundingClientRect().toJSON());
    await page.touchscreen.tap(grid.left + 4, grid.top + 4);
    await waitForScreen(page, gameScreen, `the game screen (${screen.name})`);
    await check('in the game');
    const cell = await page.$eval('.xterm-screen', (element) => element.getBoundingClientRect().width / 80);
    assert.ok(cell >= screen.cell, `${screen.name}: ${cell.toFixed(2)} px a cell, at least ${screen.cell}`);
    // A finger on a control over the game reaches the control, not the game.
    const next = await centreOf(page, 'button[aria-label="Next block"]');
    await page.touchscreen.tap(next.x, next.y);
    await waitForScreen(page, markerOn(2), `the next kind chosen by a tap (${screen.name})`);
    await endWithCtrlC(page, true);
    await check('with the end message');
    assert.deepEqual(record.errors, [], screen.name);
    await page.close();
  }
});
