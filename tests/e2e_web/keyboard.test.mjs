// The page and a desktop keyboard: the browser keeps its own keys (its
// shortcuts, the function keys, Tab) while the game's keys play, and the
// keyboard comes back to the game from a click anywhere on the page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  centreOf, faceColumn, kEndMessage, launchBrowser, markerOn, openPage, progressShown, readScreen, reference, rowText,
  waitForScreen,
  kKeptLine,
} from './browser.mjs';

const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });


async function startGame(page) {
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  await page.keyboard.press('Enter');
  await waitForScreen(page, markerOn(1), 'the game screen');
}

// Presses a chord: whether the page prevented its key's default, and what
// the game was sent.
async function watchKeys(page) {
  await page.evaluate(() => {
    window.strataKeys = [];
    // Kept whole and read once the event has gone its way: xterm.js stops those it handles.
    window.addEventListener('keydown', (event) => window.strataKeys.push(event), true);
  });
  return async function pressed(chord) {
    await page.evaluate(() => { window.strataKeys = []; window.strataQueued = []; });
    for (const key of chord) {
      await page.keyboard.down(key);
    }
    for (const key of [...chord].reverse()) {
      await page.keyboard.up(key);
    }
    return page.evaluate(() => ({
      // The last keydown is the chord's own key, after its modifiers.
      prevented: window.strataKeys[window.strataKeys.length - 1].defaultPrevented,
      sent: String.fromCharCode(...window.strataQueued),
    }));
  };
}

const hasKeyboard = (page) => page.evaluate(() =>
  document.hasFocus() && document.activeElement === document.querySelector('.xterm-helper-textarea'));
const statusLine = (page) => page.$eval('#status', (element) => element.textContent);

test('the browser keeps its shortcuts, the function keys and Tab; the game keeps its own keys', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await startGame(page);
  const pressed = await watchKeys(page);

  const browserKeys = [['F1'], ['F5'], ['F11'], ['F12'], ['Control', 'l'], ['Control', 'f'], ['Control', 'r'],
    ['Control', 'Shift', 'C'], ['Control', 'v'], ['Alt', 'ArrowLeft'], ['Alt', 'ArrowRight'], ['Alt', 'd'],
    ['Meta', 'ArrowLeft'], ['Shift', 'F10']];
  for (const chord of browserKeys) {
    assert.deepEqual(await pressed(chord), { prevented: false, sent: '' }, `${chord.join('+')} is the browser's`);
  }

  // What each key of the game sends, as a terminal sends it.
  const gameKeys = [[['d'], 'd'], [['7'], '7'], [['q'], 'q'], [['e'], 'e'], [[' '], ' '], [['Enter'], '\r'],
    [['Backspace'], '\x7f'], [['Escape'], '\x1b'], [['ArrowUp'], /^\x1b[[O]A$/], [['ArrowLeft'], /^\x1b[[O]D$/],
    [['Shift', 'D'], 'D']];
  for (const [chord, bytes] of gameKeys) {
    const { sent } = await pressed(chord);
    if (bytes instanceof RegExp) {
      assert.match(sent, bytes, `${chord.join('+')} reaches the game`);
    } else {
      assert.equal(sent, bytes, `${chord.join('+')} reaches the game`);
    }
  }
  await page.keyboard.press('4');
  await waitForScreen(page, markerOn(4), 'the game still playing');

  // Tab moves the focus on, as in any page (where to is the browser's
  // choice); a click on the game brings it back.
  assert.deepEqual(await pressed(['Tab']), { prevented: false, sent: '' }, 'Tab is the browser\'s');
  const box = await centreOf(page, '.xterm-screen');
  await page.mouse.click(box.x, box.y);
  assert.equal(await hasKeyboard(page), true, 'a click on the game gives it the keyboard');

  const { prevented, sent } = await pressed(['Control', 'c']);
  assert.deepEqual({ prevented, sent }, { prevented: true, sent: '\x03' }, 'Ctrl+C is the game\'s');
  await waitForScreen(page, (screen) => screen.map(rowText).includes(kEndMessage) || 'no end message', 'the end message');
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a click anywhere on the page keeps the keyboard with the game, and the page says when it lacks it', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await startGame(page);
  const walked = async (column) => waitForScreen(page, (screen) => faceColumn(screen) === column ||
    `the player is at column ${faceColumn(screen)}`, `the player at column ${column}`);
  const start = faceColumn(await readScreen(page));
  const hint = (text) => page.waitForFunction((wanted) => document.getElementById('status').textContent === wanted,
    { timeout: 10000 }, text);

  // The margin, then the line of keys under the game: neither takes the keyboard.
  await page.mouse.click(5, 5);
  await page.keyboard.press('d');
  await page.keyboard.press('d');
  const keys = await centreOf(page, '#keys');
  await page.mouse.click(keys.x, keys.y);
  await page.keyboard.press('d');
  await walked(start + 3);
  await hint(kKeptLine);  // the keyboard with the game: the line speaks of the world being kept

  // Another tab in front: the page says the game lacks the keyboard, until it is back.
  const other = await chromium.browser.newPage();
  await other.bringToFront();
  await hint('Click the game to play');
  await page.mouse.click(5, 5);
  await hint(kKeptLine);
  assert.equal(await hasKeyboard(page), true);
  await other.close();
  await page.keyboard.press('a');
  await walked(start + 2);
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a key held down walks as fast as the game takes keys and stops where it is let go', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await startGame(page);
  const start = faceColumn(await readScreen(page));
  // Where the face was as the key came up, read in the page at that moment.
  await page.evaluate(() => {
    window.addEventListener('keyup', () => {
      window.strataFaceOnceParsed().then((column) => { window.strataKeyUpAt = column; });
    }, true);
  });
  // A keyboard repeating far faster than the game's frames, until the player
  // has walked a few steps: each repeat going in would pile up keys by the dozen.
  const client = await page.createCDPSession();
  const keyD = { key: 'd', code: 'KeyD', text: 'd', windowsVirtualKeyCode: 68 };
  await client.send('Input.dispatchKeyEvent', { type: 'keyDown', ...keyD });
  const deadline = Date.now() + 10000;
  while (await page.evaluate(() => window.strataFaceOnceParsed()) < start + 3 && Date.now() < deadline) {
    for (let i = 0; i < 20; ++i) {
      await client.send('Input.dispatchKeyEvent', { type: 'keyDown', ...keyD, autoRepeat: true });
    }
  }
  await client.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'd', code: 'KeyD', windowsVirtualKeyCode: 68 });
  await page.waitForFunction(() => window.strataKeyUpAt !== undefined);
  const released = await page.evaluate(() => window.strataKeyUpAt);
  await page.keyboard.press('5');
  const stopped = faceColumn(await waitForScreen(page, markerOn(5), 'the game reading past the held key'));
  assert.ok(released > start, `the held key walked: from column ${start} to ${released}`);
  assert.ok(stopped - released <= 1, `stopped at column ${stopped}, ${released} when the key came up`);
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});
