// What keeping the world costs on the page: a snapshot's bytes and the time
// to take it (in the page's one thread, between frames), for a fresh world
// and after digging, at full speed and at 4x CPU throttling.
//   node scripts/measure-save-web.mjs [SAMPLES]   (after ./scripts/build-web.sh)
import { launchBrowser, openPage, press, rowText, waitForScreen, gameScreen } from '../tests/e2e_web/browser.mjs';

const samples = Number(process.argv[2] || 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One save now: another kind selected first, so there is something new to
// keep, then the page's own freeze handler; returns the save's User Timing entry.
let kind = 1;
async function saveOnce(page) {
  const before = await page.evaluate(() => performance.getEntriesByName('strata save').length);
  kind = kind % 9 + 1;
  await press(page, String(kind));
  await page.evaluate(() => new Promise((done) => setTimeout(done, 200)));  // the key read and drawn
  await page.evaluate(() => document.dispatchEvent(new Event('freeze')));
  const entry = await page.waitForFunction((count) => {
    const entries = performance.getEntriesByName('strata save');
    const last = entries[entries.length - 1];
    return entries.length > count && { duration: last.duration, bytes: last.detail.bytes };
  }, { timeout: 10000 }, before);
  return entry.jsonValue();
}

async function series(page, label) {
  const times = [];
  let bytes = 0;
  for (let i = 0; i < samples; ++i) {
    const entry = await saveOnce(page);
    times.push(entry.duration);
    bytes = entry.bytes;
  }
  console.log(`${label}: ${bytes} bytes, median ${median(times).toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms ` +
    `(${samples} saves)`);
}

const chromium = await launchBrowser();
try {
  const { page } = await openPage(chromium.browser, 1767323102);
  await waitForScreen(page, (screen) => rowText(screen[0]) === 'GENERATING WORLD' || 'no progress', 'the progress lines');
  await press(page, 'Enter');
  await waitForScreen(page, gameScreen, 'the game screen');
  await series(page, 'fresh world');
  // Dig a shaft and walk on: a grid with more runs to write.
  for (let i = 0; i < 40; ++i) {
    await press(page, i % 4 === 3 ? 'd' : 'ArrowDown');
  }
  await series(page, 'after digging');
  const session = await page.target().createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await series(page, 'after digging, CPU throttled 4x');
} finally {
  await chromium.close();
}
