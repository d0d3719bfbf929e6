// What a screen reader finds and hears: the game's health, the kind in hand
// and its count in the accessibility tree as text, a live region that speaks
// their changes at most once a second, the focus hint spoken once; and the
// state read from a screen of cells, the death screen among them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { blockName, kKeptLine, launchBrowser, markerOn, openPage, rowText, waitForScreen } from './browser.mjs';

const kSecond = 1767323102;
const here = dirname(fileURLToPath(import.meta.url));

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

// Every text any live region of the page takes, with when (performance.now()).
function recordSpeech() {
  window.strataSpoken = [];
  const live = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]';
  new MutationObserver((mutations) => {
    const regions = new Set();
    for (const mutation of mutations) {
      const node = mutation.target.nodeType === Node.ELEMENT_NODE ? mutation.target : mutation.target.parentElement;
      const region = node && node.closest(live);
      if (region) {
        regions.add(region);
      }
    }
    for (const region of regions) {
      const text = region.textContent.trim();
      if (text !== '') {
        window.strataSpoken.push({ at: performance.now(), text });
      }
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// The page of browser.mjs, opened again with the recorder in from its start.
async function openRecorded() {
  const opened = await openPage(chromium.browser, kSecond);
  await opened.page.evaluateOnNewDocument(recordSpeech);
  await opened.page.reload();
  return opened;
}

async function startGame(page) {
  await waitForScreen(page, (screen) => screen.map(rowText).includes('Generating the underground...') ||
    'no progress lines', 'the progress lines');
  await page.keyboard.press('Enter');
  await waitForScreen(page, markerOn(1), 'the game screen');
}

const spoken = (page) => page.evaluate(() => window.strataSpoken);

// The names of every node of the accessibility tree, as a screen reader gets them.
async function accessibleTexts(page) {
  const session = await page.createCDPSession();
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  return nodes.filter((node) => !node.ignored).map((node) => node.name?.value ?? '').filter(Boolean);
}

test('health and the kind in hand reach the accessibility tree, and their changes are spoken at most once a second', async () => {
  const { page: game, record } = await openRecorded();
  await startGame(game);
  await game.waitForFunction(() => window.strataSpoken.some((said) => said.text.includes('Health 100')),
    { timeout: 10000 }).catch(() => assert.fail('the state as the world comes is never spoken'));
  const texts = await accessibleTexts(game);
  assert.ok(texts.some((text) => text.includes('Health 100.') && text.includes(`${blockName(1)} in hand, none carried.`)),
    `no health and kind in the accessibility tree: ${JSON.stringify(texts)}`);

  // The kind in hand changes as fast as the game takes it: eight changes,
  // far more than one a second, and far fewer announcements.
  const from = await game.evaluate(() => performance.now());
  const kinds = [2, 3, 4, 5, 4, 3, 2, 3];
  for (let i = 0; i < kinds.length; ++i) {
    await game.keyboard.press(kinds[i] > (kinds[i - 1] ?? 1) ? 'e' : 'q');
    await waitForScreen(game, markerOn(kinds[i]), `the marker on kind ${kinds[i]}`);
  }
  const last = `${blockName(3)} in hand, none carried.`;
  await game.waitForFunction((text, since) => window.strataSpoken.some((said) => said.at > since && said.text === text),
    { timeout: 10000 }, last, from).catch(async () => assert.fail(`"${last}" never spoken: ${JSON.stringify(await spoken(game))}`));
  const until = await game.evaluate(() => performance.now());
  const said = await spoken(game);
  for (let i = 1; i < said.length; ++i) {
    assert.ok(said[i].at - said[i - 1].at >= 990, `two announcements ${Math.round(said[i].at - said[i - 1].at)} ms apart: ` +
      JSON.stringify(said.slice(i - 1, i + 1)));
  }
  const during = said.filter((one) => one.at > from);
  assert.ok(during.length <= Math.ceil((until - from) / 1000) + 1, `${during.length} announcements in ${Math.round(until - from)} ms`);
  const tree = await accessibleTexts(game);
  assert.ok(tree.some((text) => text.includes(last)), `the tree does not say "${last}": ${JSON.stringify(tree)}`);
  assert.deepEqual(record.errors, []);
  await game.close();
});

test('the focus hint and the kept world\'s line are spoken once, however often the keyboard leaves the game', async () => {
  const { page, record } = await openRecorded();
  await startGame(page);
  const hint = 'Click the game to play';
  const status = (text) => page.waitForFunction((wanted) => document.getElementById('status').textContent === wanted,
    { timeout: 10000 }, text);
  for (let time = 0; time < 3; ++time) {
    await page.evaluate(() => document.activeElement.blur());
    await status(hint);
    await page.click('#terminal');
    await status(kKeptLine);  // the hint gone: the line says the world is kept
  }
  // Anything spoken after the last focus change comes after the hints would have.
  await page.keyboard.press('e');
  const next = `${blockName(2)} in hand, none carried.`;
  await page.waitForFunction((text) => window.strataSpoken.some((said) => said.text.includes(text)), { timeout: 10000 }, next)
    .catch(async () => assert.fail(`"${next}" never spoken: ${JSON.stringify(await spoken(page))}`));
  for (const line of [hint, kKeptLine]) {
    // Counted within each announcement too: lines that come together are said together.
    const times = (await spoken(page)).reduce((sum, said) => sum + said.text.split(line).length - 1, 0);
    assert.equal(times, 1, `"${line}" spoken ${times} times: ${JSON.stringify(await spoken(page))}`);
  }
  assert.deepEqual(record.errors, []);
  await page.close();
});

// How the page reads a screen of cells and puts it into words, from its own file.
function pageReading() {
  const context = {};
  vm.runInNewContext(readFileSync(join(here, '..', '..', 'web', 'announce.js'), 'utf8') +
    '\nthis.reading = announcer.reading;', context);
  return context.reading;
}

// A console of 80 x 25 cells holding `lines` (row: text, at column 0 unless given).
function cells(lines) {
  const bytes = new Uint8Array(80 * 25 * 2);
  for (let i = 0; i < 80 * 25; ++i) {
    bytes[2 * i] = 0x20;
    bytes[2 * i + 1] = 7;
  }
  for (const [row, text, column = 0] of lines) {
    for (let i = 0; i < text.length; ++i) {
      bytes[(row * 80 + column + i) * 2] = text.charCodeAt(i);
    }
  }
  return bytes;
}

// The panel's lines, at column 60: health, the legend, each kind's count, the marker.
function panel(health, counts, selected) {
  const lines = [[0, ` Health: ${health}  `, 60], [2, ' WASD - Move', 60], [3, ' \x18\x19\x1b\x1a - Blocks', 60]];
  for (let kind = 1; kind <= 15; ++kind) {
    lines.push([5 + kind, ` ${blockName(kind)} x${counts[kind] ?? 0}${kind === selected ? ' <' : ''}`, 60]);
  }
  // The world beside it, in glyphs that are not text.
  for (let row = 0; row < 24; ++row) {
    lines.push([row, '\xdb\xb0\x02'.repeat(20)]);
  }
  return cells(lines);
}

const centred = (text) => ' '.repeat((60 - text.length) >> 1) + text;

test('the game\'s state read from its cells, and what of a change is spoken', () => {
  const { gameState, describe, changes } = pageReading();
  const death = cells([[10, centred('YOU DIED')], [12, centred('You hit the ground too hard.')],
    [14, centred('Press any key to respawn')]]);
  const screens = [
    ['the start-up lines', cells([[0, 'Generating the underground...']]), null],
    ['a fresh world', panel(100, {}, 1), 'Health 100. Stone in hand, none carried. Carrying nothing.'],
    ['hurt, carrying', panel(37, { 1: 2, 2: 14 }, 2), 'Health 37. Dirt in hand, 14 carried. Carrying Stone 2, Dirt 14.'],
    ['the death screen', death, 'You died. You hit the ground too hard. Press any key to respawn.'],
  ];
  for (const [what, screen, text] of screens) {
    const state = gameState(screen, 80);
    assert.equal(state === null ? null : describe(state), text, what);
  }

  const state = (health, counts, selected) => gameState(panel(health, counts, selected), 80);
  const dead = gameState(death, 80);
  const cases = [
    ['nothing heard yet', null, state(100, {}, 1), 'Health 100. Stone in hand, none carried. Carrying nothing.'],
    ['nothing changed', state(90, { 2: 1 }, 2), state(90, { 2: 1 }, 2), ''],
    ['a kind not in hand was picked up', state(90, {}, 2), state(90, { 1: 1 }, 2), ''],
    ['hurt', state(100, {}, 1), state(82, {}, 1), 'Health 82.'],
    ['healing by a point', state(82, {}, 1), state(83, {}, 1), ''],
    ['healed whole', state(99, {}, 1), state(100, {}, 1), 'Health 100.'],
    ['another kind in hand', state(100, { 3: 5 }, 1), state(100, { 3: 5 }, 3), 'Grass in hand, 5 carried.'],
    ['one of the kind in hand placed', state(100, { 3: 5 }, 3), state(100, { 3: 4 }, 3), 'Grass in hand, 4 carried.'],
    ['hurt and another kind', state(100, {}, 1), state(60, {}, 2), 'Health 60. Dirt in hand, none carried.'],
    ['died', state(10, {}, 1), dead, 'You died. You hit the ground too hard. Press any key to respawn.'],
    ['still dead', dead, dead, ''],
    ['back in the world', dead, state(100, { 2: 3 }, 2), 'Back in the world. Health 100. Dirt in hand, 3 carried. Carrying Dirt 3.'],
  ];
  for (const [what, heard, now, said] of cases) {
    assert.equal(changes(heard, now), said, what);
  }
});
