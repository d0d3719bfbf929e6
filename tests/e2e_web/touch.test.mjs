// The page on a phone and a tablet (Chromium's touch emulation) and on a
// desktop without touch: the layout at each size, the hint and the tap that
// start the game, every touch control doing what its key does, held controls
// that never run ahead of the game, two fingers, and the browser's own
// gestures and lifecycle kept from losing the world. Touch is real touch
// input through the DevTools protocol, never events built in the page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  gameShows, kKeptLine, launchBrowser, openPage, readScreen, reference, rowText, waitForScreen,
} from './browser.mjs';

// The world of game.test.mjs: flat open ground from the start (column 5)
// to column 45, the view still until the player passes the middle.
const kSecond = 1767323102;
const kHint = 'Press Enter or tap to start';
const kFace = '\u263b';
const kLabels = ['Walk left', 'Walk right', 'Jump', 'Aim up', 'Aim down', 'Aim left', 'Aim right', 'Aim up-left',
  'Aim up-right', 'Aim down-left', 'Aim down-right', 'Previous block', 'Next block', 'Keyboard', 'New world'];
const phone = (width, height) => ({ width, height, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
// Android's back gesture begins this close to either side; the page cannot block it.
const kEdgeBand = 24;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

const progressShown = (progress) => (screen) =>
  progress.every((line, i) => rowText(screen[i]) === line) || 'not the progress lines';
const gameScreen = (screen) => rowText(screen[23]).endsWith('Ctrl+C - Quit') || 'no game screen';
const markerOn = (kind) => (screen) => rowText(screen[5 + kind].slice(60)).endsWith(' <') || `no marker on kind ${kind}`;

// Where the player's face is, in screen cells.
function face(screen) {
  for (let row = 0; row < 24; ++row) {
    const column = screen[row].slice(0, 60).findIndex((cell) => cell[0] === kFace);
    if (column >= 0) {
      return { column, row };
    }
  }
  return null;
}

// The view follows the player up and down, so a jump shows as the ground
// under the face (its colour: the ground is coloured cells) dropping away.
function groundUnder(screen) {
  const at = face(screen);
  return at === null ? null : screen[at.row + 1][at.column][1];
}
async function jumped(page, ground) {
  await waitForScreen(page, (screen) => (groundUnder(screen) !== null && groundUnder(screen) !== ground) || 'on the ground',
    'a jump');
}

async function boxOf(page, selector) {
  return page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
      x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
}
const control = (page, label) => boxOf(page, `button[aria-label="${label}"]`);

async function tap(page, label) {
  const box = await control(page, label);
  await page.touchscreen.tap(box.x, box.y);
}

// Touch points through the DevTools protocol, as a touchscreen reports
// them: every event lists the fingers still down.
async function fingers(page) {
  const client = await page.createCDPSession();
  const down = new Map();
  let next = 1;
  const send = (type, points = [...down.values()]) => client.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  return {
    async press(x, y) {
      const id = next++;
      down.set(id, { x: Math.round(x), y: Math.round(y), id, radiusX: 1, radiusY: 1, force: 1 });
      await send('touchStart');
      return id;
    },
    async move(id, x, y) {
      Object.assign(down.get(id), { x: Math.round(x), y: Math.round(y) });
      await send('touchMove');
    },
    // The protocol's touchEnd names the finger lifted.
    async lift(id) {
      const point = down.get(id);
      down.delete(id);
      await send('touchEnd', [point]);
    },
    // The browser taking the touches over, after they moved a little (a
    // cancel of touches that never moved is left unanswered by Chromium).
    async cancel() {
      for (const point of down.values()) {
        point.x += 1;
      }
      await send('touchMove');
      down.clear();
      await send('touchCancel');
    },
  };
}

// The cell of the terminal at (column, row), in page coordinates.
async function cellPoint(page, column, row) {
  const box = await boxOf(page, '.xterm-screen');
  return { x: box.left + (column + 0.5) * box.width / 80, y: box.top + (row + 0.5) * box.height / 25 };
}

// "New world" by its place, whatever it says now.
async function tapWorld(page) {
  const box = await boxOf(page, 'button[data-do="world"]');
  await page.touchscreen.tap(box.x, box.y);
}

// A first tap on "New world" in a world: the control says what a second one does.
async function askNewWorld(page) {
  await tapWorld(page);
  await page.waitForFunction(() => {
    const button = document.querySelector('button[data-do="world"]');
    return button.textContent === 'End world?' && /tap again/.test(button.getAttribute('aria-label'));
  }, { timeout: 5000 });
}

async function startByTap(page) {
  const world = reference(kSecond);
  await waitForScreen(page, progressShown(world.progress), 'the progress lines');
  const box = await boxOf(page, '.xterm-screen');
  await page.touchscreen.tap(box.x, box.y);
  return waitForScreen(page, gameScreen, 'the game screen after a tap');
}

// Nothing focused would bring up a phone's keyboard: no editable element,
// or the terminal's own field with inputmode="none".
const noKeyboard = (page) => page.evaluate(() => {
  const active = document.activeElement;
  const editable = active.matches('input, textarea, [contenteditable=""], [contenteditable="true"]');
  return !editable || active.getAttribute('inputmode') === 'none';
});

test('the layout at each size, the hint while the game waits, and a tap or click that starts it', async () => {
  const sizes = [
    { name: 'phone landscape', viewport: phone(844, 390), minCell: 6, beside: true },
    // WebGL's cells are whole device pixels: 14 of the 14.6 a cell that 390 px at 3 to a px allow.
    { name: 'phone portrait', viewport: phone(390, 844), minCell: 4.66, portrait: true },
    { name: 'tablet', viewport: phone(1024, 768), minCell: 10 },
    { name: 'desktop', viewport: { width: 1280, height: 800 }, desktop: true },
  ];
  for (const size of sizes) {
    const { page, record } = await openPage(chromium.browser, kSecond, size.viewport);
    const { width, height } = size.viewport;
    await waitForScreen(page, progressShown(reference(kSecond).progress), `the progress lines (${size.name})`);
    await page.waitForFunction((hint) => document.getElementById('status').textContent === hint, { timeout: 5000 }, kHint);
    const screen = await boxOf(page, '.xterm-screen');
    assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= width + 0.5 && screen.bottom <= height + 0.5,
      `${size.name}: the whole grid is in the window: ${JSON.stringify(screen)}`);
    const cell = screen.width / 80;
    const visible = await page.$$eval('.controls button', (buttons) =>
      buttons.filter((b) => b.offsetParent !== null).map((b) => b.getAttribute('aria-label')));
    const turn = await page.$eval('#turn', (element) => (element.hidden ? '' : element.textContent));
    if (size.desktop) {
      assert.deepEqual(visible, [], 'no touch control on a desktop');
      assert.equal(turn, '');
      assert.ok(cell >= 12, `the desktop grid uses the window (${cell.toFixed(2)} px a cell)`);
    } else {
      assert.ok(cell >= size.minCell, `${size.name}: ${cell.toFixed(2)} px a cell, at least ${size.minCell}`);
      assert.deepEqual(visible.sort(), [...kLabels].sort(), `${size.name}: every control, by its name`);
      for (const label of kLabels) {
        const box = await control(page, label);
        assert.ok(box.width >= 44 && box.height >= 44, `${size.name}: "${label}" is ${box.width} x ${box.height}`);
        assert.ok(box.left >= kEdgeBand && box.top >= 0 && box.right <= width - kEdgeBand && box.bottom <= height,
          `${size.name}: "${label}" is in the window, clear of the back gesture at its sides: ${JSON.stringify(box)}`);
        const overlaps = box.left < screen.right && box.right > screen.left && box.top < screen.bottom && box.bottom > screen.top;
        assert.ok(!overlaps, `${size.name}: "${label}" covers no cell of the screen`);
        if (size.portrait) {
          assert.ok(box.top >= screen.bottom, `${size.name}: "${label}" is under the screen`);
        }
      }
      if (size.portrait) {
        // Within one device pixel a cell: WebGL's cells are whole device pixels.
        const pixel = 1 / size.viewport.deviceScaleFactor;
        assert.ok(screen.width > width - 80 * pixel, `the screen takes the width (${screen.width} of ${width})`);
        assert.match(turn, /landscape/);
      } else {
        assert.equal(turn, '', `${size.name}: no line about turning the device`);
      }
      // The browser's own touch gestures stay away from the page.
      const styles = await page.evaluate(() => ['html', 'body', '#terminal', '.xterm-screen', '.controls button'].map((s) => {
        const style = getComputedStyle(document.querySelector(s));
        return [s, style.touchAction, style.overscrollBehaviorX, style.userSelect];
      }));
      for (const [selector, touchAction, overscroll, select] of styles) {
        assert.equal(touchAction, 'none', `touch-action of ${selector}`);
        assert.equal(overscroll, 'none', `overscroll-behavior of ${selector}`);
        assert.equal(select, 'none', `user-select of ${selector}`);
      }
    }
    // A tap (a click on the desktop) on the waiting screen starts the game; the hint goes.
    if (size.desktop) {
      await page.mouse.click(screen.x, screen.y);
    } else {
      await page.touchscreen.tap(screen.x, screen.y);
    }
    await waitForScreen(page, gameScreen, `the game screen (${size.name})`);
    // The hint gone: the line says the world is kept.
    await page.waitForFunction((kept) => document.getElementById('status').textContent === kept, { timeout: 10000 },
      kKeptLine);
    if (!size.desktop) {
      assert.equal(await noKeyboard(page), true, `${size.name}: nothing focused raises a keyboard`);
    }
    assert.deepEqual(record.requests, []);
    assert.deepEqual(record.errors, []);
    await page.close();
  }
});

test('each control does what its key does', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
  await startByTap(page);
  const world = reference(kSecond, 'rest', 5, 70);
  let x = world.start[0];
  let y = world.rests[0];
  const changes = [];
  const panel = { health: 100, counts: {}, selected: 1 };
  const shows = () => {
    const expected = reference(kSecond, ...changes, 'player', x, y).viewport;
    return (screen) => gameShows(screen, expected, panel);
  };
  await waitForScreen(page, shows(), 'the landed player');

  for (let i = 0; i < 3; ++i) {
    await tap(page, 'Walk right');
  }
  x += 3;
  await waitForScreen(page, shows(), 'three taps on "Walk right": three columns');
  await tap(page, 'Walk left');
  x -= 1;
  await waitForScreen(page, shows(), 'a tap on "Walk left": one column back');

  const ground = groundUnder(await readScreen(page));
  await tap(page, 'Jump');
  await jumped(page, ground);
  await waitForScreen(page, shows(), 'the player landed again');

  // A diagonal digs the diagonal cell from one touch; straight down digs under the player, who falls.
  const diagonal = reference(kSecond, 'block', x + 1, y - 1).blocks[0];
  await tap(page, 'Aim down-right');
  changes.push('air', x + 1, y - 1);
  panel.counts[diagonal] = 1;
  await waitForScreen(page, shows(), 'the cell down and to the right dug and counted');
  const below = reference(kSecond, 'block', x, y - 1).blocks[0];
  await tap(page, 'Aim down');
  changes.push('air', x, y - 1);
  panel.counts[below] = (panel.counts[below] || 0) + 1;
  y = reference(kSecond, ...changes, 'rest', x, y).rests[0];
  await waitForScreen(page, shows(), 'the cell below dug, counted, and the player fallen');

  // The kind: next, previous round the end, and a tap on a line of the panel (a digit, or q and e).
  for (const [action, selected] of [['Next block', 2], ['Previous block', 1], ['Previous block', 15]]) {
    await tap(page, action);
    panel.selected = selected;
    await waitForScreen(page, shows(), `"${action}" moving the marker to kind ${selected}`);
  }
  for (const kind of [4, 10, 13]) {
    const point = await cellPoint(page, 64, 5 + kind);
    await page.touchscreen.tap(point.x, point.y);
    panel.selected = kind;
    await waitForScreen(page, shows(), `a tap on the line of kind ${kind}`);
  }

  // "Keyboard" asks for the phone's own keyboard, and takes it away again.
  const field = () => page.evaluate(() => [document.activeElement === document.querySelector('.xterm-helper-textarea'),
    document.querySelector('.xterm-helper-textarea').getAttribute('inputmode')]);
  await tap(page, 'Keyboard');
  assert.deepEqual(await field(), [true, 'text'], 'the terminal focused for the phone\'s keyboard');
  await tap(page, 'Keyboard');
  assert.deepEqual(await field(), [true, 'none'], 'no phone keyboard again');
  assert.equal(await noKeyboard(page), true);

  // A key of a real keyboard plays beside the controls, which stay.
  await page.keyboard.press('e');
  panel.selected = 14;
  await waitForScreen(page, shows(), 'the key "e"');
  assert.equal(await page.evaluate(() => !document.querySelector('#move').hidden && !document.querySelector('#aim').hidden), true,
    'the controls after a key');

  // "New world" asks first: a tap that another control follows, or one left
  // alone until the control takes its question back, loses nothing; a second
  // tap at once ends the world, and the new second's world starts.
  const later = kSecond + 3600;
  await page.evaluate((second) => { window.strataTestClock = second; }, later);
  await askNewWorld(page);
  await tap(page, 'Next block');
  panel.selected = 15;
  await waitForScreen(page, shows(), 'the same world after "New world" and "Next block"');
  await askNewWorld(page);
  await page.waitForSelector('button[aria-label="New world"]', { timeout: 10000 });
  await askNewWorld(page);
  await tapWorld(page);
  await waitForScreen(page, progressShown(reference(later).progress), 'the new world\'s progress lines');
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a held control repeats only as fast as the game takes keys; two fingers; a slide; a cancelled touch', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
  await startByTap(page);
  const touch = await fingers(page);
  const at = async () => face(await waitForScreen(page, (screen) => face(screen) !== null || 'no face', 'the player'));
  // Where the player ends up once the game has read every key sent so far:
  // a kind selected after them shows when the game got that far.
  let kind = 1;
  const settled = async () => {
    await tap(page, 'Next block');
    kind += 1;
    await waitForScreen(page, markerOn(kind), 'the game reading past the hold');
    return at();
  };
  // Where the face was when the page was told the finger lifted: noted in the
  // page as the event comes, so the test's own round trips add no delay.
  await page.evaluate(() => {
    const note = () => {
      window.strataLiftedAt = undefined;
      window.strataFaceOnceParsed().then((column) => { window.strataLiftedAt = column; });
    };
    window.addEventListener('pointerup', note, true);
    window.addEventListener('pointercancel', note, true);
  });
  const liftedAt = async () => {
    await page.waitForFunction(() => window.strataLiftedAt !== undefined);
    return page.evaluate(() => window.strataLiftedAt);
  };
  const walkedTo = (column) => (screen) => (face(screen) && face(screen).column >= column) || 'not there yet';
  const walkedBackTo = (column) => (screen) => (face(screen) && face(screen).column <= column) || 'not there yet';
  const start = await at();

  // Held: the player walks, and stops where it was when the finger lifted;
  // a cancelled touch (the browser took it over) ends the hold as a lift does.
  // Right and then back left: the view follows the player once it is half a
  // view from the world's left edge, and its column on the screen stays put.
  const right = await control(page, 'Walk right');
  const leftward = await control(page, 'Walk left');
  let from = start;
  for (const [end, walk, sign] of [['cancel', right, 1], ['lift', leftward, -1]]) {
    const finger = await touch.press(walk.x, walk.y);
    await waitForScreen(page, sign > 0 ? walkedTo(from.column + 6) : walkedBackTo(from.column - 6),
      `a walk while a walk control is held (to ${end} it)`);
    await (end === 'cancel' ? touch.cancel() : touch.lift(finger));
    const released = await liftedAt();
    from = await settled();
    assert.ok(sign * (from.column - released) <= 1, `after the ${end} the player stopped at column ${from.column}, ${released} then`);
  }

  // Two fingers: walking on while the other jumps.
  const finger = await touch.press(right.x, right.y);
  await waitForScreen(page, walkedTo(from.column + 2), 'walking with one finger');
  const jump = await control(page, 'Jump');
  const ground = groundUnder(await readScreen(page));
  const second = await touch.press(jump.x, jump.y);
  await jumped(page, ground);
  await touch.lift(second);
  const afterJump = await at();
  await waitForScreen(page, walkedTo(afterJump.column + 3), 'walking on after the other finger lifted');

  // Sliding onto "Walk left" turns the player round without lifting.
  await touch.move(finger, leftward.x, leftward.y);
  const turned = await at();
  await waitForScreen(page, walkedBackTo(turned.column - 3), 'walking left after the slide');
  await touch.lift(finger);
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a flick navigates nowhere, a kept world is left without a question, and a frozen page comes back as it was', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(390, 844));
  await startByTap(page);
  // A page to go back to, as a link opened from elsewhere has.
  const url = page.url();
  const world = reference(kSecond, 'rest', 5, 70);
  const shown = reference(kSecond, 'player', world.start[0], world.rests[0]).viewport;
  const panel = { health: 100, counts: {}, selected: 1 };
  await waitForScreen(page, (screen) => gameShows(screen, shown, panel), 'the landed player');

  // A quick flick across the game, to the right and down: no navigation, no scroll, no zoom, nothing played.
  const box = await boxOf(page, '.xterm-screen');
  const touch = await fingers(page);
  let finger = await touch.press(box.left + 2, box.y);
  for (let step = 1; step <= 6; ++step) {
    await touch.move(finger, box.left + 2 + step * 60, box.y + step * 20);
  }
  await touch.lift(finger);
  assert.equal(page.url(), url);
  assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport.scale]), [0, 0, 1]);
  await tap(page, 'Next block');
  panel.selected = 2;
  await waitForScreen(page, (screen) => gameShows(screen, shown, panel), 'the same game after the flick');

  // Frozen while "Walk right" is held, then resumed: the hold ended with the
  // freeze (a phone's finger is long gone when its page comes back), and
  // keys after it are each played once.
  const client = await page.createCDPSession();
  const right = await control(page, 'Walk right');
  finger = await touch.press(right.x, right.y);
  await waitForScreen(page, (screen) => (face(screen) && face(screen).column >= world.start[0] + 3) || 'not walking', 'walking');
  const frozenAt = face(await readScreen(page));
  await client.send('Page.setWebLifecycleState', { state: 'frozen' });
  await client.send('Page.setWebLifecycleState', { state: 'active' });
  // Frozen is hidden: shown again as a tab brought back is.
  await client.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  const next = await control(page, 'Next block');
  for (let i = 0; i < 8; ++i) {
    const other = await touch.press(next.x, next.y);
    await touch.lift(other);
  }
  panel.selected = 10;
  const resumed = face(await waitForScreen(page, markerOn(10), 'eight taps on "Next block" after the freeze'));
  assert.ok(resumed.column - frozenAt.column <= 2, `the walk went on from ${frozenAt.column} to ${resumed.column}`);
  await touch.lift(finger);
  await page.keyboard.press('d');
  await page.keyboard.press('d');
  const walked = face(await readSettled(page, panel, 3));
  assert.equal(walked.column, resumed.column + 2, `two keys after the freeze, two steps (from ${resumed.column} to ${walked.column})`);

  // The world in play is kept (saved as the page froze, if not before), so
  // leaving loses nothing and asks nothing; keep.test.mjs shows the question
  // where a world cannot be kept.
  await statusSays(page, kKeptLine);
  assert.equal(await leavingAsks(page), false);
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

// Whether the page would ask before it goes: its beforeunload handlers, run
// as the browser runs them, keep the default or not.
const leavingAsks = (page) => page.evaluate(() => {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
});

// The screen once the game has read every key so far: the marker moved to
// `selected` by digits sent after them.
async function readSettled(page, panel, selected) {
  await page.keyboard.press(String(selected));
  panel.selected = selected;
  return waitForScreen(page, markerOn(selected), `the marker on kind ${selected}`);
}

// A promise that settles within `millis`, or fails saying what never came:
// a page whose event loop stopped turning answers no protocol call.
function within(what, promise, millis = 15000) {
  let timer = null;
  const late = new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`${what}: no answer in ${millis} ms`)), millis); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const statusSays = (page, text) =>
  page.waitForFunction((wanted) => document.getElementById('status').textContent === wanted, { timeout: 10000 }, text);

test('at the start-up prompt a control starts the game as a tap does, types nothing, and a hold never stops the page', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
  const world = reference(kSecond, 'rest', 5, 70);
  const landed = reference(kSecond, 'player', world.start[0], world.rests[0]).viewport;
  const panel = { health: 100, counts: {}, selected: 1 };
  const touch = await fingers(page);

  // "Walk right" held for 600 ms of the page's time, then lifted; a tap
  // after it (on the game, once started) moves no one.
  await within('the hint', statusSays(page, kHint));
  const right = await within('the control', control(page, 'Walk right'));
  const pressedAt = await within('the page\'s clock', page.evaluate(() => performance.now()));
  const finger = await within('the press', touch.press(right.x, right.y));
  await within('the hold', page.waitForFunction((since) => performance.now() - since >= 600, { timeout: 60000 }, pressedAt));
  assert.equal(await within('the page answering', page.evaluate(() => 1), 4000), 1);
  await within('the lift', touch.lift(finger));
  const box = await within('the screen', boxOf(page, '.xterm-screen'));
  await within('the tap', page.touchscreen.tap(box.x, box.y));
  await within('the game', waitForScreen(page, (screen) => gameShows(screen, landed, panel), 'the player where it started'));

  // At the next prompt, an aim control starts the game and digs nothing.
  await within('"New world" asking', askNewWorld(page));
  await within('"New world" confirmed', tapWorld(page));
  await within('the next hint', statusSays(page, kHint));
  await within('"Aim down"', tap(page, 'Aim down'));
  await within('the next game', waitForScreen(page, (screen) => gameShows(screen, landed, panel),
    'the game started by "Aim down", nothing dug'));
  await within('the status', statusSays(page, kKeptLine));
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await within('closing the page', page.close());
});

test('the page knows from the game when a world is in play, however its line ended', async () => {
  const starts = [
    { name: 'Enter before the game is there', held: ['module'], start: async (page) => {
      await page.waitForFunction(() => document.activeElement.classList.contains('xterm-helper-textarea'), { timeout: 10000 });
      await page.keyboard.press('Enter');
      await page.evaluate(() => window.strataRelease('module'));
    } },
  ];
  for (const { name, held, start } of starts) {
    const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390), held);
    await start(page);
    await waitForScreen(page, gameScreen, `the game screen (${name})`);
    await page.waitForFunction((kept) => document.getElementById('status').textContent === kept, { timeout: 10000 },
      kKeptLine);  // no hint under the game: the line says the world is kept
    // The controls outlast the key; a touch off the screen changes nothing.
    await page.touchscreen.tap(2, 2);
    await page.waitForFunction(() => !document.querySelector('#aim').hidden, { timeout: 5000 });
    const kind = await cellPoint(page, 64, 5 + 4);
    await page.touchscreen.tap(kind.x, kind.y);
    await waitForScreen(page, markerOn(4), `${name}: a tap on the panel's line of kind 4`);
    assert.deepEqual(record.errors, []);
    // The world in play is kept, so closing the page loses nothing and asks
    // nothing (keep.test.mjs shows the question where a world is not kept).
    assert.equal(await leavingAsks(page), false, `${name}: closing a kept world asks nothing`);
    await page.close();
  }
});

test('one game at a time: a second finger as "New world" ends a game starts one game, not two', async () => {
  for (const second of ['the screen', 'New world']) {
    const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
    await statusSays(page, kHint);
    // At the prompt "New world" ends the game at once (no world to lose);
    // both fingers in one touch put the second between that end and the next start.
    const world = await boxOf(page, 'button[data-do="world"]');
    const other = second === 'New world' ? { x: world.x + 4, y: world.y + 4 } : await boxOf(page, '.xterm-screen');
    const client = await page.createCDPSession();
    const points = [{ x: world.x, y: world.y }, { x: other.x, y: other.y }]
      .map((point, i) => ({ x: Math.round(point.x), y: Math.round(point.y), id: i + 1, radiusX: 1, radiusY: 1, force: 1 }));
    await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points });
    await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: points });
    await page.waitForFunction(() => window.strataModules >= 2, { timeout: 5000 });
    await waitForScreen(page, progressShown(reference(kSecond).progress), `the next game's progress lines (${second})`);
    await statusSays(page, kHint);
    assert.equal(await page.evaluate(() => window.strataModules), 2, `${second}: the first game and one more`);
    assert.deepEqual(record.errors, []);
    await page.close();
  }
});

test('a hold repeats once its delay has passed, even on a clock that does not move', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
  await startByTap(page);
  const at = face(await waitForScreen(page, (screen) => face(screen) !== null || 'no face', 'the player'));
  await page.evaluate(() => window.strataStill(true));
  const right = await control(page, 'Walk right');
  const touch = await fingers(page);
  const finger = await touch.press(right.x, right.y);
  await waitForScreen(page, (screen) => (face(screen) && face(screen).column >= at.column + 4) || 'one step at most',
    'a walk while "Walk right" is held');
  await touch.lift(finger);
  await page.evaluate(() => window.strataStill(false));
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('touches, controls and the window\'s focus before the terminal exists wait for it', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390), ['fonts']);
  // The window losing its focus to another tab and getting it back.
  const tab = await chromium.browser.newPage();
  await tab.bringToFront();
  await page.bringToFront();
  await tab.close();
  // A touch shows the controls; each is tapped.
  const touch = await fingers(page);
  const first = await touch.press(422, 195);
  await touch.lift(first);
  await page.waitForFunction(() => !document.querySelector('#aim').hidden, { timeout: 5000 });
  for (const label of ['Aim up', 'Keyboard', 'Walk right', 'New world']) {
    await tap(page, label);
  }
  assert.equal(await page.$('.xterm-screen'), null, 'still no terminal');
  await page.evaluate(() => window.strataRelease('fonts'));
  const world = reference(kSecond, 'rest', 5, 70);
  await startByTap(page);
  await waitForScreen(page, (screen) => gameShows(screen, reference(kSecond, 'player', world.start[0], world.rests[0]).viewport,
    { health: 100, counts: {}, selected: 1 }), 'the game as it starts, nothing played before it');
  assert.equal(await page.$eval('button[aria-label="Keyboard"]', (button) => button.getAttribute('aria-pressed')), 'false');
  assert.deepEqual(record.requests, []);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a keyboard beside touch: the controls stay, a key leaves a hold held, the last walk control held wins', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, phone(844, 390));
  await startByTap(page);
  const grid = await boxOf(page, '.xterm-screen');
  const controlsShown = () => page.evaluate(() => !document.querySelector('#move').hidden && !document.querySelector('#aim').hidden);

  // A key of a tablet's keyboard: the controls stay where they were, the
  // grid keeps its size, and the next touch on a control is that control's.
  await page.keyboard.press('e');
  await waitForScreen(page, markerOn(2), 'the key "e"');
  assert.equal(await controlsShown(), true, 'the controls after a key');
  assert.deepEqual(await boxOf(page, '.xterm-screen'), grid, 'the grid after a key');
  await tap(page, 'Next block');
  await waitForScreen(page, markerOn(3), 'a tap on "Next block" after the key');

  const touch = await fingers(page);
  const at = async () => face(await waitForScreen(page, (screen) => face(screen) !== null || 'no face', 'the player'));
  const walkedTo = (column) => (screen) => (face(screen) && face(screen).column >= column) || 'not there yet';
  const walkedBackTo = (column) => (screen) => (face(screen) && face(screen).column <= column) || 'not there yet';
  const right = await control(page, 'Walk right');
  const left = await control(page, 'Walk left');

  // A key while a finger holds "Walk right": the walk goes on.
  const start = await at();
  const walker = await touch.press(right.x, right.y);
  await waitForScreen(page, walkedTo(start.column + 2), 'walking while "Walk right" is held');
  await page.keyboard.press('4');
  await waitForScreen(page, markerOn(4), 'the key "4" during the hold');
  const keyed = await at();
  await waitForScreen(page, walkedTo(keyed.column + 3), 'walking on after the key');

  // A second finger on "Walk left": only a goes in from then on, and the
  // player walks left; lifting it gives the walk back to "Walk right".
  const queued = () => page.evaluate(() => window.strataQueued.length);
  const since = await queued();
  const second = await touch.press(left.x, left.y);
  const turned = await at();
  await waitForScreen(page, walkedBackTo(turned.column - 4), 'walking left with both held');
  const sent = await page.evaluate((from) => String.fromCharCode(...window.strataQueued.slice(from)), since);
  assert.ok(!sent.slice(1).includes('d') && sent.includes('a'), `with both held, after the latest: ${JSON.stringify(sent)}`);
  await touch.lift(second);
  const back = await at();
  await waitForScreen(page, walkedTo(back.column + 3), 'walking right again once "Walk left" lifted');
  await touch.lift(walker);
  assert.deepEqual(record.errors, []);
  await page.close();
});

test('a mouse click on a kind\'s line in the panel selects it, as a tap does', async () => {
  const { page, record } = await openPage(chromium.browser, kSecond, { width: 1100, height: 700 });
  await waitForScreen(page, progressShown(reference(kSecond).progress), 'the progress lines');
  await page.keyboard.press('Enter');
  await waitForScreen(page, markerOn(1), 'the game screen');
  // A digit's kind, and ones past the digits (q or e from the marked kind).
  for (const kind of [4, 13, 11, 1]) {
    const point = await cellPoint(page, 64, 5 + kind);
    await page.mouse.click(point.x, point.y);
    await waitForScreen(page, markerOn(kind), `a click on the line of kind ${kind}`);
  }
  // A drag that selects text on a line selects no kind: nothing goes in but the key after it.
  const since = await page.evaluate(() => window.strataQueued.length);
  const from = await cellPoint(page, 61, 5 + 7);
  const to = await cellPoint(page, 75, 5 + 7);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.press('2');
  await waitForScreen(page, markerOn(2), 'the key "2" after the drag');
  assert.equal(await page.evaluate((from) => String.fromCharCode(...window.strataQueued.slice(from)), since), '2');
  assert.deepEqual(record.errors, []);
  await page.close();
});
