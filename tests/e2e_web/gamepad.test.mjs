// A gamepad on the page, faked where the page reads it (navigator.getGamepads
// and the gamepadconnected event): each button and stick sends its key's
// bytes, a held walk stops where it is let go, two aims in quick succession
// dig a diagonal; no pad, a pad at rest or one gone sends nothing, and a
// pad is read only while one is connected and the page is shown.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  faceColumn, gameScreen, gameShows, launchBrowser, markerOn, openPage, progressShown, reference, waitForScreen,
} from './browser.mjs';

const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

// The page's pads are window.strataPad (null: none), counted as read in strataPadReads.
function fakePads() {
  window.strataPad = null;
  window.strataPadReads = 0;
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true,
    value: () => {
      window.strataPadReads += 1;
      return [window.strataPad, null, null, null];
    },
  });
}

// The page with its fake pads in place before any of its scripts run.
async function openWithPads(viewport) {
  const opened = await openPage(chromium.browser, kSecond, viewport);
  await opened.page.evaluateOnNewDocument(fakePads);
  await opened.page.reload();
  return opened;
}

// Sets the pad to `pressed` (button numbers) and `axes`; `event` dispatches
// 'gamepadconnected' or 'gamepaddisconnected' after it. `present: false` takes the pad away.
function setPad(page, { pressed = [], axes = [0, 0, 0, 0], present = true, event = null } = {}) {
  return page.evaluate((down, sticks, there, type) => {
    window.strataPad = there ? {
      index: 0, id: 'Strata test pad', mapping: 'standard', connected: true, timestamp: performance.now(),
      axes: sticks,
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: down.includes(i), touched: down.includes(i), value: down.includes(i) ? 1 : 0 })),
    } : null;
    if (type !== null) {
      const connection = new Event(type);
      Object.defineProperty(connection, 'gamepad', { value: window.strataPad });
      window.dispatchEvent(connection);
    }
  }, pressed, axes, present, event);
}

const queued = (page) => page.evaluate(() => window.strataQueued.length);
const queuedSince = (page, from) => page.evaluate((start) => String.fromCharCode(...window.strataQueued.slice(start)), from);

// Bytes the game was sent after `from`, once it has read up to a digit
// pressed now (the marker moves to its kind): nothing else was in between.
async function sentBefore(page, from, digit) {
  await page.keyboard.press(String(digit));
  await waitForScreen(page, markerOn(digit), `the marker on kind ${digit}`);
  return (await queuedSince(page, from)).slice(0, -1);
}

async function startWithEnter(page) {
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  await page.keyboard.press('Enter');
  await waitForScreen(page, gameScreen, 'the game screen');
}

test('each button and stick sends its key; no pad, a pad at rest, a hidden page or a pad gone sends nothing, and only a shown page with a pad reads it', async () => {
  const { page, record } = await openWithPads({ width: 1100, height: 700 });
  await startWithEnter(page);

  // No pad: nothing sent, and nothing asks for one.
  let from = await queued(page);
  assert.equal(await sentBefore(page, from, 2), '', 'no pad');
  assert.equal(await page.evaluate(() => window.strataPadReads), 0, 'no pad connected, none read');

  // A pad at rest connects: it is read, and sends nothing.
  await setPad(page, { event: 'gamepadconnected' });
  await page.waitForFunction(() => window.strataPadReads > 0, { timeout: 5000 });
  from = await queued(page);
  assert.equal(await sentBefore(page, from, 3), '', 'a pad at rest');

  // The page hidden by another tab in front, as the browser hides it: not
  // read, whatever is held; shown again, read again.
  let cover = null;
  const setHidden = async (hidden) => {
    if (hidden) {
      cover = await page.browser().newPage();
    } else {
      await page.bringToFront();
      await cover.close();
    }
    await page.waitForFunction((state) => document.visibilityState === state, { timeout: 5000 },
      hidden ? 'hidden' : 'visible');
  };
  await setHidden(true);
  await setPad(page, { pressed: [15] });
  const hiddenReads = await page.evaluate(() => window.strataPadReads);
  from = await queued(page);
  assert.equal(await page.evaluate(() => window.strataPadReads), hiddenReads, 'a hidden page reads no pad');
  await setPad(page);
  await setHidden(false);
  // The game plays nothing while hidden either: what went in meanwhile is read once shown.
  assert.equal(await sentBefore(page, from, 4), '', 'a hidden page');
  await page.waitForFunction((reads) => window.strataPadReads > reads, { timeout: 5000 }, hiddenReads);

  // Each input alone, pressed then let go: what it sends (a held one, what it sends first).
  const arrows = '\x1b[';
  const cases = [
    { name: 'd-pad left', pressed: [14], bytes: 'a', held: true },
    { name: 'd-pad right', pressed: [15], bytes: 'd', held: true },
    { name: 'left stick left', axes: [-1, 0, 0, 0], bytes: 'a', held: true },
    { name: 'left stick right', axes: [0.8, 0.1, 0, 0], bytes: 'd', held: true },
    { name: 'A', pressed: [0], bytes: ' ', held: true },
    { name: 'Y', pressed: [3], bytes: arrows + 'A' },
    { name: 'B', pressed: [1], bytes: arrows + 'C' },
    { name: 'X', pressed: [2], bytes: arrows + 'D' },
    { name: 'right stick up', axes: [0, 0, 0, -1], bytes: arrows + 'A' },
    { name: 'right stick down', axes: [0, 0, 0, 1], bytes: arrows + 'B' },
    { name: 'right stick left', axes: [0, 0, -1, 0], bytes: arrows + 'D' },
    { name: 'right stick right', axes: [0, 0, 1, 0], bytes: arrows + 'C' },
    { name: 'right stick at a slant', axes: [0, 0, 0.8, 0.8], bytes: arrows + 'B' + arrows + 'C' },
    { name: 'left shoulder', pressed: [4], bytes: 'q' },
    { name: 'right shoulder', pressed: [5], bytes: 'e' },
    { name: 'Start', pressed: [9], bytes: '\r' },
    // Nothing the standard mapping gives no part here: back, the sticks' presses, the triggers.
    { name: 'back, stick presses, triggers', pressed: [6, 7, 8, 10, 11], bytes: '' },
    { name: 'a stick barely pushed', axes: [0.3, -0.3, 0.3, 0.3], bytes: '' },
  ];
  // The digit that shows the game has read past each case steps by 3, so
  // it never lands where a shoulder's step left the marker.
  let digit = 3;
  for (const input of cases) {
    from = await queued(page);
    await setPad(page, input);
    if (input.bytes !== '') {
      await page.waitForFunction((start, length) => window.strataQueued.length - start >= length,
        { timeout: 5000 }, from, input.bytes.length);
    } else {
      // Two frames of the pad's polling, for anything it would send.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    }
    await setPad(page);
    digit = (digit + 2) % 9 + 1;
    const sent = await sentBefore(page, from, digit);
    assert.equal(input.held ? sent.slice(0, input.bytes.length) : sent, input.bytes, `${input.name}: sent ${JSON.stringify(sent)}`);
  }

  // The pad goes: read once more to find it gone, then no more.
  await setPad(page, { present: false, event: 'gamepaddisconnected' });
  from = await queued(page);
  assert.equal(await sentBefore(page, from, 4), '', 'a pad gone');
  const reads = await page.evaluate(() => window.strataPadReads);
  assert.equal(await sentBefore(page, await queued(page), 5), '');
  assert.equal(await page.evaluate(() => window.strataPadReads), reads, 'no pad, no more reads');
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('Start starts the game; a held walk stops where it is let go, the latest walk wins, two aims in quick succession dig a diagonal', async () => {
  const { page, record } = await openWithPads({ width: 1100, height: 700 });
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  await setPad(page, { event: 'gamepadconnected' });
  await setPad(page, { pressed: [9] });
  await waitForScreen(page, gameScreen, 'the game screen after Start');
  await setPad(page);
  const world = reference(kSecond, 'rest', 5, 70);
  const x = world.start[0];
  const y = world.rests[0];
  const panel = { health: 100, counts: {}, selected: 1 };
  await waitForScreen(page, (screen) => gameShows(screen, reference(kSecond, 'player', x, y).viewport, panel), 'the landed player');

  // The right stick down, then right in the next frames: the cell down and to the right dug.
  const diagonal = reference(kSecond, 'block', x + 1, y - 1).blocks[0];
  await setPad(page, { axes: [0, 0, 0, 1] });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await setPad(page, { axes: [0, 0, 1, 1] });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await setPad(page);
  panel.counts[diagonal] = 1;
  await waitForScreen(page, (screen) => gameShows(screen, reference(kSecond, 'air', x + 1, y - 1, 'player', x, y).viewport, panel),
    'the cell down and to the right dug and counted');

  // Held: the player walks; let go, it stops within a column of where it was then.
  const at = async () => faceColumn(await waitForScreen(page, (screen) => faceColumn(screen) >= 0 || 'no face', 'the player'));
  const start = await at();
  await setPad(page, { axes: [1, 0, 0, 0] });
  await waitForScreen(page, (screen) => faceColumn(screen) >= start + 6 || 'not there yet', 'a walk while the stick is held');
  // Where the face was as the pad was let go, read in the page at that moment.
  const released = await page.evaluate(() => {
    window.strataPad = { ...window.strataPad, axes: [0, 0, 0, 0] };
    return window.strataFaceOnceParsed();
  });
  await page.keyboard.press('6');
  const stopped = faceColumn(await waitForScreen(page, markerOn(6), 'the game reading past the walk'));
  assert.ok(stopped - released <= 1, `stopped at column ${stopped}, ${released} when let go`);

  // The stick right held, then the d-pad left too: only a goes in after the later press.
  await setPad(page, { axes: [1, 0, 0, 0] });
  await waitForScreen(page, (screen) => faceColumn(screen) >= stopped + 2 || 'not there yet', 'walking right');
  const from = await queued(page);
  await setPad(page, { axes: [1, 0, 0, 0], pressed: [14] });
  const turned = await at();
  await waitForScreen(page, (screen) => (faceColumn(screen) >= 0 && faceColumn(screen) <= turned - 3) || 'not there yet',
    'walking left with both held');
  const sent = await queuedSince(page, from);
  assert.ok(sent.includes('a') && !sent.slice(sent.indexOf('a')).includes('d'), `both held: ${JSON.stringify(sent)}`);
  await setPad(page);
  assert.deepEqual(record.errors, []);
  await page.close();
});
