// The world kept in the browser: through a reload, a discarded tab, a page
// closed and opened again, a new build, two tabs and storage refused; each
// time the game goes on with the same position, inventory and blocks after
// one tap or Enter, or says clearly why it cannot.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import {
  atRest, faceColumn, gameScreen, kKeptOffer, launchBrowser, markerOn, openPage, press, rowText, sameScreen, waitForScreen,
} from './browser.mjs';

// The same known world as the game's own tests: open ground to walk on.
const kSecond = 1767323102;
const kOffer = kKeptOffer;
const kKept = 'This world is kept in this browser.';
const kElsewhere = 'The kept world is open in another tab or window: this one is not kept. Leaving the page loses it.';

// A tab of the page as a player opens it: with whatever its browser kept,
// and the site's one lock (the helper's default makes every tab a fresh one).
const openTab = (browser) => openPage(browser, kSecond, undefined, [], { keptWorld: true });

// Each test in a browser of its own: a profile of its own, so no world kept
// by one test is offered in the next, and no page left open holds the world.
function inBrowser(name, body) {
  test(name, async () => {
    const chromium = await launchBrowser();
    try {
      await body(chromium.browser);
    } finally {
      await chromium.close();
    }
  });
}

const statusLine = (page) => page.$eval('#status', (element) => element.textContent);
const statusSays = (page, text, timeout = 15000) =>
  page.waitForFunction((wanted) => document.getElementById('status').textContent === wanted, { timeout }, text);

// A world played into a state of its own: walked right, a block dug below
// and one placed to the right, kind 3 selected. Returns its screen once
// every key was read and the world is kept.
async function playAndKeep(page) {
  await waitForScreen(page, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress', 'the progress lines');
  await press(page, 'Enter');
  await waitForScreen(page, gameScreen, 'the game screen');
  const start = faceColumn(await waitForScreen(page, (screen) => faceColumn(screen) >= 0 || 'no face', 'the player'));
  await press(page, 'd', 'd', 'd');
  await waitForScreen(page, (screen) => faceColumn(screen) === start + 3 || 'walking', 'three steps right');
  // The player may still be falling to the ground, where Down digs nothing: again until a block is dug.
  const dug = (screen) => / x1$/m.test(screen.map(rowText).join('\n')) || 'nothing dug';
  for (let tries = 0; ; ++tries) {
    await press(page, 'ArrowDown');
    try {
      await waitForScreen(page, dug, 'a block dug', 1000);
      break;
    } catch (error) {
      if (tries === 10) {
        throw error;
      }
    }
  }
  await press(page, '3');
  await waitForScreen(page, markerOn(3), 'kind 3 selected');
  const played = await atRest(page);
  await statusSays(page, kKept);
  return played;
}

// The offer shown, then one Enter (or tap): the kept world as it was.
async function continueKept(page, played, how = 'Enter') {
  await statusSays(page, kOffer);
  if (how === 'tap') {
    const box = await page.$eval('.xterm-screen', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.click(box.x, box.y);
  } else {
    await press(page, 'Enter');
  }
  await waitForScreen(page, sameScreen(played), 'the kept world as it was left');
}

inBrowser('a reload continues the kept world after one Enter, and asks nothing on the way', async (browser) => {
  const { page, record } = await openTab(browser);
  const played = await playAndKeep(page);
  let asked = null;
  page.on('dialog', async (dialog) => { asked = dialog.type(); await dialog.accept(); });
  await page.reload();
  await continueKept(page, played);
  assert.equal(asked, null, 'a kept world needs no question before leaving');
  await statusSays(page, kKept);
  assert.deepEqual(record.errors, []);
  await page.close();
});

// What the browser holds of the kept worlds, as a text that changes when any
// of them does: read from another page of the same origin (file:), since a
// frozen page answers nothing.
async function keptStore(browser) {
  const folder = mkdtempSync(join(tmpdir(), 'strata-kept-'));
  const probe = join(folder, 'probe.html');
  writeFileSync(probe, '<!doctype html><title>probe</title>');
  const page = await browser.newPage();
  await page.goto(pathToFileURL(probe).href);
  return {
    read: () => page.evaluate(() => new Promise((done, fail) => {
      const request = indexedDB.open('strata');
      request.onerror = () => fail(request.error);
      request.onsuccess = () => {
        const database = request.result;
        if (!database.objectStoreNames.contains('worlds')) {
          database.close();
          done('');
          return;
        }
        const all = database.transaction('worlds').objectStore('worlds').getAll();
        all.onsuccess = () => {
          database.close();
          done(all.result.map((kept) => Array.from(kept.bytes).join(',')).join(';'));
        };
        all.onerror = () => fail(all.error);
      };
    })),
    // Until no page holds the kept world's lock: a renderer gone lets its
    // lock go a moment later, where a tab revisited long after finds it free.
    lockFree: () => page.waitForFunction(async () => (await navigator.locks.query()).held.length === 0,
      { timeout: 15000, polling: 50 }),
    async close() {
      await page.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

inBrowser('a tab frozen and discarded continues after one tap; a page closed and opened again continues too', async (browser) => {
  const store = await keptStore(browser);  // opened first: the game's tab then stays in front
  const { page } = await openTab(browser);
  await playAndKeep(page);
  const before = await store.read();
  await press(page, '7');  // a change the periodic save has not seen: the freeze must keep it
  const stepped = await waitForScreen(page, markerOn(7), 'kind 7 selected');
  const session = await page.target().createCDPSession();
  await session.send('Page.setWebLifecycleState', { state: 'frozen' });
  // A browser discards a frozen tab long after it froze; the save its freeze
  // began lands first. Here the renderer goes at once, so only once it has.
  const deadline = Date.now() + 15000;
  while (await store.read() === before) {
    assert.ok(Date.now() < deadline, 'the freeze kept nothing: the store is as it was before kind 7');
    await new Promise((done) => setTimeout(done, 50));
  }
  // Discarded: the frozen tab's renderer goes with no event at all, as under
  // memory pressure; revisited, the page loads anew.
  const gone = new Promise((done) => page.once('error', done));  // puppeteer's word for a crashed page
  session.send('Page.crash').catch(() => {});  // answered by no one: the renderer is gone
  await gone;
  await store.lockFree();
  await store.close();
  const revisited = (await openTab(browser)).page;
  await continueKept(revisited, stepped, 'tap');

  // The same profile, the page closed (as a swiped-away app) and opened anew.
  await press(revisited, '8');
  const again = await waitForScreen(revisited, markerOn(8), 'kind 8 selected after the continue');
  await revisited.close({ runBeforeUnload: true });
  const reopened = await openTab(browser);
  await continueKept(reopened.page, again);
  await reopened.page.close();
});

inBrowser('a world ended by the player is not offered again; "N" then "Y" forgets a kept one for a new world', async (browser) => {
  const { page } = await openTab(browser);
  await playAndKeep(page);
  await page.reload();
  await statusSays(page, kOffer);
  await press(page, 'n');
  await statusSays(page, 'Start a new world? The kept one will be forgotten. Press Y for a new world, any other key to go back.');
  await press(page, 'x');
  await statusSays(page, kOffer);
  await press(page, 'n');
  await press(page, 'y');
  await waitForScreen(page, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress', 'a new world');
  await press(page, 'Enter');
  await waitForScreen(page, gameScreen, 'the new game');
  await statusSays(page, kKept);
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await statusSays(page, 'The game has ended. Press Enter or click here to start a new world.');
  await page.reload();
  await waitForScreen(page, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress',
    'a new world, nothing offered');
  assert.notEqual(await statusLine(page), kOffer);
  await page.close();
});

inBrowser('a snapshot of another format, as a new build may bring, is refused in one line and a new world made', async (browser) => {
  const { page } = await openTab(browser);
  await playAndKeep(page);
  await page.reload();
  await statusSays(page, kOffer);  // nothing in play: nothing saves over what follows
  // The format's version (bytes 6 and 7) moved on, as a build with a new format would find it.
  await page.evaluate(() => new Promise((done, fail) => {
    const open = indexedDB.open('strata', 1);
    open.onsuccess = () => {
      const transaction = open.result.transaction('worlds', 'readwrite');
      const cursor = transaction.objectStore('worlds').openCursor();
      cursor.onsuccess = () => {
        if (cursor.result !== null) {
          const kept = cursor.result.value;
          kept.bytes[6] = 9;
          cursor.result.update(kept);
          cursor.result.continue();
        }
      };
      transaction.oncomplete = () => { open.result.close(); done(); };
      transaction.onerror = () => fail(transaction.error);
    };
    open.onerror = () => fail(open.error);
  }));
  await page.reload();
  await statusSays(page, kOffer);
  await press(page, 'Enter');
  const refusal = 'The kept world could not be continued: the kept world was saved by another version of the game ' +
    '(format 9, this one reads 1). A new world is made. Press Enter or tap to start';
  await statusSays(page, refusal);
  await waitForScreen(page, (screen) => screen.map(rowText).some((row) => row.includes('GENERATING WORLD')) ||
    'no progress', 'a new world under the line');
  await page.close();
});

inBrowser('a second tab plays a world it does not keep, says so, and never overwrites the kept one', async (browser) => {
  const first = (await openTab(browser)).page;
  const played = await playAndKeep(first);
  const second = (await openTab(browser)).page;
  await waitForScreen(second, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress',
    'a world of its own, nothing offered');
  await press(second, 'Enter');
  await waitForScreen(second, gameScreen, 'the second tab\'s game');
  await second.mouse.click(400, 200);
  await statusSays(second, kElsewhere);
  await press(second, 'a', 'a', '5');  // played, and hidden: a kept world would be saved now
  await waitForScreen(second, markerOn(5), 'kind 5 selected in the second tab');
  const lifecycle = await second.target().createCDPSession();  // frozen and woken as the browser does it
  await lifecycle.send('Page.setWebLifecycleState', { state: 'frozen' });
  await lifecycle.send('Page.setWebLifecycleState', { state: 'active' });
  let asked = null;
  second.on('dialog', async (dialog) => { asked = dialog.type(); await dialog.accept(); });
  await second.close({ runBeforeUnload: true });
  const deadline = Date.now() + 5000;
  while (asked === null && Date.now() < deadline) {
    await new Promise((done) => setTimeout(done, 50));
  }
  assert.equal(asked, 'beforeunload', 'leaving a world that is not kept asks first');

  await first.close({ runBeforeUnload: true });
  const third = (await openTab(browser)).page;
  await continueKept(third, played);
  await third.close();
});

inBrowser('storage refused: the page says the world cannot be kept, and leaving asks first', async (browser) => {
  const { page } = await openTab(browser);
  await page.evaluateOnNewDocument(() => {
    IDBFactory.prototype.open = function () { throw new DOMException('storage is off for this site', 'SecurityError'); };
  });
  await page.reload();
  await waitForScreen(page, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress', 'the progress lines');
  await press(page, 'Enter');
  await waitForScreen(page, gameScreen, 'the game screen');
  await page.mouse.click(400, 200);  // the keyboard with the game, so the line speaks of storage
  await statusSays(page, 'This world cannot be kept in this browser: the browser refused to store it ' +
    '(storage is off for this site). Leaving the page loses it.');
  let asked = null;
  page.on('dialog', async (dialog) => { asked = dialog.type(); await dialog.accept(); });
  await page.close({ runBeforeUnload: true });
  const deadline = Date.now() + 5000;
  while (asked === null && Date.now() < deadline) {
    await new Promise((done) => setTimeout(done, 50));
  }
  assert.equal(asked, 'beforeunload');
});
