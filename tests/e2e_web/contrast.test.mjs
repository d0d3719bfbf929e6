// The page under forced colours (Windows High Contrast, Android's
// high-contrast text): the world keeps its own colours, read from the
// pixels the browser paints, and the controls keep outlines that show.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { centreOf, gameScreen, launchBrowser, openPage, progressShown, reference, waitForScreen } from './browser.mjs';

const kSecond = 1767323102;

let chromium;
before(async () => { chromium = await launchBrowser(); });
after(async () => { await chromium.close(); });

// The first pixel of a PNG (8-bit RGB or RGBA, as Chromium writes them), as #rrggbb.
function firstPixel(png) {
  let offset = 8;
  let channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      assert.equal(body[8], 8, 'an 8-bit PNG');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `a PNG of colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  // Every filter leaves the first pixel of the first row as it is: what it
  // would add comes from the pixels left of it and above, zero there.
  assert.ok(raw[0] <= 4, `filter ${raw[0]}`);
  return '#' + [...raw.subarray(1, 4)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The colour the browser paints at the middle of the terminal's cell (column, row).
async function paintedAt(page, column, row) {
  const box = await page.$eval('.xterm-screen', (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  const x = Math.floor(box.left + (column + 0.5) * box.width / 80);
  const y = Math.floor(box.top + (row + 0.5) * box.height / 25);
  return firstPixel(Buffer.from(await page.screenshot({ clip: { x, y, width: 1, height: 1 } })));
}

test('under forced colours the world keeps its colours, the controls their outlines and a held control its look', async () => {
  const world = reference(kSecond);
  for (const forced of ['none', 'active']) {
    const viewport = { width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };
    const { page, record } = await openPage(chromium.browser, kSecond, viewport);
    const client = await page.createCDPSession();
    await client.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: forced }] });
    assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), forced === 'active');
    await waitForScreen(page, progressShown(world.progress), `the progress lines (forced colours ${forced})`);
    const grid = await centreOf(page, '.xterm-screen');
    await page.touchscreen.tap(grid.x, grid.y);
    const landed = reference(kSecond, 'rest', 5, 70);
    const shown = reference(kSecond, 'player', landed.start[0], landed.rests[0]).viewport;
    await waitForScreen(page, gameScreen, 'the game screen');
    // The sky in the top left corner, a blank cell of the ground, and the panel's black.
    const ground = shown[23].findIndex(([glyph, colour]) => glyph === ' ' && colour !== shown[0][0][1]);
    assert.ok(ground >= 0, 'a blank cell of the ground on the bottom row');
    for (const [column, row] of [[0, 0], [ground, 23], [70, 1]]) {
      const expected = column < 60 ? shown[row][column][1] : '#000000';
      assert.equal(await paintedAt(page, column, row), expected,
        `forced colours ${forced}: cell (${column}, ${row}) painted as the game draws it`);
    }
    // A control's outline differs from its fill: it can be seen against it.
    const edges = await page.$eval('button[aria-label="Jump"]', (button) => {
      const style = getComputedStyle(button);
      return { border: style.borderTopColor, width: style.borderTopWidth, fill: style.backgroundColor };
    });
    assert.notEqual(edges.width, '0px', `forced colours ${forced}: the control has an outline`);
    assert.notEqual(edges.border, edges.fill, `forced colours ${forced}: its outline shows against its fill`);
    // A held control looks held: a finger on "Walk right", the painted fill
    // at its middle against that of "Walk left", let alone.
    const right = await centreOf(page, 'button[aria-label="Walk right"]');
    const left = await centreOf(page, 'button[aria-label="Walk left"]');
    const finger = { x: Math.round(right.x), y: Math.round(right.y) - 12, id: 1, radiusX: 1, radiusY: 1, force: 1 };
    await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
    await page.waitForSelector('button[aria-label="Walk right"].held', { timeout: 5000 });
    const pixel = async (point) => firstPixel(Buffer.from(await page.screenshot({
      clip: { x: Math.round(point.x), y: Math.round(point.y) - 12, width: 1, height: 1 } })));
    const [held, free] = [await pixel(right), await pixel(left)];
    await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
    assert.notEqual(held, free, `forced colours ${forced}: a held control's fill differs from one let alone`);
    assert.deepEqual(record.errors, []);
    await page.close();
  }
});
