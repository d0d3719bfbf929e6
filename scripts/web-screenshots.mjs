// Renews the README's pictures of the page on phones (docs/phone-*.png): each
// screen size the page is laid out for, and one with forced colours on (high
// contrast). The world of a fixed second, started and played a little with
// taps on the controls, in a browser whose screen has a phone's own device
// scale (see launchBrowser) and touch.
//   node scripts/web-screenshots.mjs [file.png ...]   (after make web; the files named, or all)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, rowText, waitForScreen } from '../tests/e2e_web/browser.mjs';

const docs = join(dirname(fileURLToPath(import.meta.url)), '..', 'docs');
const kSecond = 1767323102;
// CSS px and device pixels to a CSS px. 200 % zoom on a 390 x 844 phone of
// scale 3 is a 195 x 422 screen of scale 6.
const allShots = [
  { file: 'phone-landscape.png', width: 844, height: 390, scale: 3 },
  { file: 'phone-portrait.png', width: 390, height: 844, scale: 3 },
  { file: 'phone-320x480.png', width: 320, height: 480, scale: 3 },
  { file: 'phone-360x640.png', width: 360, height: 640, scale: 3 },
  { file: 'phone-568x320.png', width: 568, height: 320, scale: 3 },
  { file: 'phone-667x375.png', width: 667, height: 375, scale: 3 },
  { file: 'phone-zoom-200.png', width: 195, height: 422, scale: 6 },
  { file: 'phone-high-contrast.png', width: 844, height: 390, scale: 3, forced: true },
];

async function tap(page, label) {
  const box = await page.$eval(`button[aria-label="${label}"]`, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.touchscreen.tap(box.x, box.y);
}

// The terminal's WebGL canvas against the device pixels of its box: a canvas
// of CSS px on a screen of scale 3 is the magnified corner a picture must not show.
async function canvasSharp(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('.xterm-screen canvas');
    if (canvas === null) {
      return 'no canvas: the terminal draws with the DOM';
    }
    const box = canvas.getBoundingClientRect();
    // Within a few pixels: the box is laid out in fractions of a CSS px.
    const wanted = box.width * devicePixelRatio;
    return Math.abs(canvas.width - wanted) <= devicePixelRatio || `a canvas of ${canvas.width} px for ${wanted} device pixels`;
  });
}

const only = process.argv.slice(2);
const shots = allShots.filter((shot) => only.length === 0 || only.includes(shot.file));
for (const scale of [...new Set(shots.map((shot) => shot.scale))]) {
  const sized = shots.filter((shot) => shot.scale === scale);
  const window = { width: Math.max(...sized.map((s) => s.width)), height: Math.max(...sized.map((s) => s.height)) };
  const chromium = await launchBrowser({ deviceScale: scale, window });
  try {
    for (const shot of sized) {
      const { page } = await openPage(chromium.browser, kSecond,
        { width: shot.width, height: shot.height, hasTouch: true, isMobile: true, deviceScaleFactor: 0 });
      if (shot.forced) {
        const client = await page.createCDPSession();
        await client.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
      }
      await waitForScreen(page, (screen) => rowText(screen[0]) !== '' || 'no progress lines', 'the progress lines');
      const box = await page.$eval('.xterm-screen', (element) => {
        const r = element.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.touchscreen.tap(box.x, box.y);
      await waitForScreen(page, (screen) => rowText(screen[23]).endsWith('Ctrl+C - Quit') || 'no game screen', 'the game');
      // A picture, not a test: time for the player to land, and for the taps to play.
      const settle = () => new Promise((done) => setTimeout(done, 1500));
      await settle();
      for (const label of ['Walk right', 'Walk right', 'Walk right', 'Aim down-right', 'Next block', 'Next block']) {
        await tap(page, label);
      }
      await waitForScreen(page, (screen) => rowText(screen[8].slice(60)).endsWith(' <') || 'not yet', 'the taps played');
      await settle();
      const sharp = await canvasSharp(page);
      if (sharp !== true) {
        throw new Error(`${shot.file}: ${sharp}`);
      }
      await page.screenshot({ path: join(docs, shot.file) });
      console.log(`wrote docs/${shot.file}: ${shot.width} x ${shot.height} CSS px at scale ${scale}` +
        (shot.forced ? ', forced colours' : ''));
      await page.close();
    }
  } finally {
    await chromium.close();
  }
}
