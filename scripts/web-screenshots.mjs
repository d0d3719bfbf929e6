// Renews docs/phone-landscape.png and docs/phone-portrait.png, the README's
// pictures of the page on a phone: Chromium's touch emulation, the world of a
// fixed second, started and played a little with taps on the controls.
//   node scripts/web-screenshots.mjs   (after make web)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, rowText, waitForScreen } from '../tests/e2e_web/browser.mjs';

const docs = join(dirname(fileURLToPath(import.meta.url)), '..', 'docs');
const kSecond = 1767323102;
const shots = [
  { file: 'phone-landscape.png', viewport: { width: 844, height: 390 } },
  { file: 'phone-portrait.png', viewport: { width: 390, height: 844 } },
];

async function tap(page, label) {
  const box = await page.$eval(`button[aria-label="${label}"]`, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.touchscreen.tap(box.x, box.y);
}

const chromium = await launchBrowser();
try {
  for (const shot of shots) {
    // Scale 2 rather than a phone's 3: the same picture, a smaller file.
    const { page } = await openPage(chromium.browser, kSecond,
      { ...shot.viewport, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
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
    await page.screenshot({ path: join(docs, shot.file) });
    console.log(`wrote docs/${shot.file}`);
    await page.close();
  }
} finally {
  await chromium.close();
}
