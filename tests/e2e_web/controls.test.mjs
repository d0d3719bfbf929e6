// The touch controls for whoever does not tap them: a screen reader's or a
// key's click acts once, and "Keyboard" raises the phone's keyboard the way
// a phone allows and shows whether the keyboard is really there.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  centreOf, faceColumn, launchBrowser, markerOn, openPage, progressShown, reference, waitForScreen,
} from './browser.mjs';

const kSecond = 1767323102;
const phone = { width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });


async function startByTap(page) {
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  const grid = await centreOf(page, '.xterm-screen');
  await page.touchscreen.tap(grid.x, grid.y);
  return waitForScreen(page, markerOn(1), 'the game screen');
}

test('a click that no pointerdown preceded moves the game once', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone);
  const start = faceColumn(await startByTap(page));
  // A control activated from the keyboard, as a switch or a screen reader does it: a click alone.
  const activate = async (label) => {
    const selector = `button[aria-label="${label}"]`;
    await page.waitForSelector(selector, { visible: true, timeout: 10000 });
    await page.focus(selector);
    await page.keyboard.press('Enter');
  };
  await activate('Next block');
  await activate('Next block');
  await waitForScreen(page, markerOn(3), 'two clicks on "Next block": two kinds on');
  await activate('Walk right');
  // A held control too moves once: the next kind selected shows the game read past it.
  await activate('Next block');
  const screen = await waitForScreen(page, markerOn(4), 'the game reading past the walk');
  assert.equal(faceColumn(screen), start + 1, 'one step for one click on "Walk right"');
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('"Keyboard" raises the keyboard from its click, and shows when the system hid it', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone);
  await startByTap(page);
  // Which input event the terminal's field was focused in.
  await page.evaluate(() => {
    window.strataFocusedIn = [];
    let current = 'no event';
    for (const type of ['pointerdown', 'pointerup', 'touchstart', 'touchend', 'click']) {
      window.addEventListener(type, () => {
        current = type;
        setTimeout(() => { current = 'no event'; });
      }, true);
    }
    document.querySelector('.xterm-helper-textarea').addEventListener('focus', () => window.strataFocusedIn.push(current));
  });
  const keyboard = await centreOf(page, 'button[aria-label="Keyboard"]');
  const state = () => page.evaluate(() => ({
    pressed: document.querySelector('button[aria-label="Keyboard"]').getAttribute('aria-pressed'),
    inputmode: document.querySelector('.xterm-helper-textarea').getAttribute('inputmode'),
  }));
  const becomes = async (pressed, why) => {
    await page.waitForFunction((wanted) =>
      document.querySelector('button[aria-label="Keyboard"]').getAttribute('aria-pressed') === wanted,
    { timeout: 10000 }, pressed).catch(() => {});
    assert.deepEqual(await state(), { pressed, inputmode: pressed === 'true' ? 'text' : 'none' }, why);
  };

  await page.touchscreen.tap(keyboard.x, keyboard.y);
  await becomes('true', 'a tap asks for the keyboard');
  const focusedIn = await page.evaluate(() => window.strataFocusedIn);
  assert.ok(focusedIn.length > 0 && focusedIn.every((type) => type === 'click' || type === 'pointerup'),
    `the field was focused in ${focusedIn.join(', ')}`);

  // The keyboard rises (the visual viewport shrinks) and the system hides it again.
  await page.setViewport({ ...phone, height: 200 });
  await page.waitForFunction(() => window.visualViewport.height === 200, { timeout: 10000 });
  // Its resize event comes with the page's next frame: without one between
  // the two sizes, a busy page would see only the second.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await becomes('true', 'the keyboard is up');
  await page.setViewport(phone);
  await becomes('false', 'the viewport grew back: the keyboard is gone');
  await page.touchscreen.tap(keyboard.x, keyboard.y);
  await becomes('true', 'one tap asks again');

  // The field loses the focus to another tab: no keyboard either.
  const other = await chromium.browser.newPage();
  await other.bringToFront();
  await becomes('false', 'the field lost the focus');
  await other.close();
  assert.deepEqual(record.errors, []);
  await page.close();
});
