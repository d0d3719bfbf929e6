// A hidden page plays nothing: with the browser's own slowing of background
// pages left on, as a player's browser has it, the game's frames stop while
// another tab is in front and go on, paced as before, once the page is back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { faceColumn, gameScreen, launchBrowser, openPage, press, waitForScreen } from './browser.mjs';

const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser({ backgroundThrottling: true }); });
after(async () => { await chromium.close(); });

// Polls `read` in the page until `check` holds of what it returns, or fails
// saying what it last returned.
async function until(page, read, check, what, timeoutMillis = 20000) {
  const deadline = Date.now() + timeoutMillis;
  for (;;) {
    const value = await page.evaluate(read);
    if (check(value)) {
      return value;
    }
    assert.ok(Date.now() < deadline, `${what}: ${JSON.stringify(value)}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

test('the game stops while its page is hidden and goes on, paced, where it was', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond);
  await waitForScreen(page, (screen) => screen.length === 25 || 'no terminal', 'the terminal');
  await press(page, 'Enter');
  const start = faceColumn(await waitForScreen(page, gameScreen, 'the game screen'));
  // Every timer the page sets from now on, with the wait it asks for: the
  // game's frames each wait for the next on a timer. strataTicks counts a
  // timer of the test's own, not among them.
  await page.evaluate(() => {
    const setTimer = window.setTimeout;
    window.strataTimers = [];
    window.setTimeout = function (callback, wait, ...rest) {
      window.strataTimers.push({ at: performance.now(), wait: wait || 0 });
      return setTimer.call(this, callback, wait, ...rest);
    };
    window.strataTicks = 0;
    window.strataTick = () => {
      window.strataTicks += 1;
      setTimer(window.strataTick, 200);
    };
  });
  await until(page, () => window.strataTimers.length, (count) => count >= 5, 'the game\'s frames before hiding');

  const other = await chromium.browser.newPage();  // in front: the game's page is hidden
  await until(page, () => document.visibilityState, (state) => state === 'hidden', 'the page hidden');
  await page.evaluate(() => {
    window.strataTimers = [];
    window.strataTick();
  });
  // The browser runs a hidden page's timers about once a second: the test's
  // own ran four times, so the game had as many turns to take.
  await until(page, () => window.strataTicks, (ticks) => ticks >= 4, 'the test\'s timer while hidden');
  const hiddenTimers = await page.evaluate(() => window.strataTimers);
  assert.deepEqual(hiddenTimers, [], 'timers the page set while hidden');

  await page.bringToFront();
  await other.close();
  await until(page, () => document.visibilityState, (state) => state === 'visible', 'the page shown again');
  const frames = await until(page, () => window.strataTimers.slice(0, 10), (timers) => timers.length >= 10,
    'the game\'s frames once shown');
  // Paced as ever: no frame hurries to make up for the time hidden.
  const waits = frames.map((timer) => timer.wait).sort((a, b) => a - b);
  assert.ok(waits[5] >= 40, `the frames after showing waited ${waits.join(', ')} ms`);
  await press(page, 'd', 'd');
  await waitForScreen(page, (screen) => faceColumn(screen) === start + 2 || `the face in column ${faceColumn(screen)}`,
    'two steps after the page came back');
  assert.deepEqual(record.errors, []);
  await page.close();
});
