// The page's figures in headless Chromium: from opening the page to the
// progress lines and from Enter to the first game frame (median of several
// runs), then an idle game for 10 s: the bytes it writes to the terminal and
// the processor time it takes; then on an emulated phone, from a touch to
// the frame that shows it (median of 20 taps), and an idle game with the
// touch controls shown.
//   node scripts/bench-web.mjs [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { launchBrowser, pageUrl } from '../tests/e2e_web/browser.mjs';

const runs = Number(process.argv[2] || 7);
const kIdleSeconds = 10;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Marks, in the page's own clock (from the start of navigation), when the
// progress lines and the game screen first show, and counts what reaches the terminal.
function instrument() {
  window.strataBench = { bytes: 0 };
  let terminalClass;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => terminalClass,
    set: (value) => {
      const write = value.prototype.write;
      value.prototype.write = function (data, callback) {
        window.strataBench.bytes += data.length;
        return write.call(this, data, callback);
      };
      terminalClass = value;
    },
  });
  const look = () => {
    const text = document.querySelector('.xterm-rows')?.textContent || '';
    const bench = window.strataBench;
    if (bench.progress === undefined && text.includes('Generating the underground...')) {
      bench.progress = performance.now();
    }
    if (bench.enter !== undefined && bench.frame === undefined && text.includes('Ctrl+C - Quit')) {
      bench.frame = performance.now();
    }
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && window.strataBench.enter === undefined) {
      window.strataBench.enter = performance.now();
    }
  }, true);
}

async function until(page, condition) {
  await page.waitForFunction(condition, { timeout: 30000, polling: 'mutation' });
}

// Processor time (user + system, in seconds) of the browser and every process
// under it, by process.
function treeCpuSeconds(rootPid) {
  const ticks = 100;  // USER_HZ on Linux
  const stats = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(entry), { parent: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = stats.get(p)?.parent ?? 0) {
      if (p === rootPid) return true;
    }
    return false;
  };
  const seconds = new Map();
  for (const [pid, s] of stats) {
    if (inTree(pid)) seconds.set(pid, s.cpu / ticks);
  }
  return seconds;
}

// What the processes alive at the end took since the start. A process that
// ended in between (a closed tab's renderer, which goes a while after its
// tab) would otherwise take all of its earlier time out of the sum.
function cpuSpent(before, after) {
  let total = 0;
  for (const [pid, seconds] of after) {
    total += seconds - (before.get(pid) ?? 0);
  }
  return total;
}

// Leaves the page alone for kIdleSeconds: how long its main thread was busy,
// and the processor time of all of Chromium meanwhile.
async function idleCost(page) {
  const browser = page.browser().process().pid;
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const busy = async () => (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const taskBefore = await busy();
  const cpuBefore = treeCpuSeconds(browser);
  await new Promise((done) => setTimeout(done, kIdleSeconds * 1000));
  const cpuAfter = treeCpuSeconds(browser);
  const taskAfter = await busy();
  return `page main thread busy ${((taskAfter - taskBefore) * 1000).toFixed(0)} ms; ` +
    `processor time of all Chromium processes ${cpuSpent(cpuBefore, cpuAfter).toFixed(2)} s`;
}

const chromium = await launchBrowser();
try {
  const toProgress = [];
  const toFrame = [];
  let page;
  for (let run = 0; run < runs; ++run) {
    page = await chromium.browser.newPage();
    await page.setViewport({ width: 1100, height: 700 });
    await page.evaluateOnNewDocument(instrument);
    await page.goto(pageUrl);
    await until(page, () => window.strataBench.progress !== undefined);
    await page.keyboard.press('Enter');
    await until(page, () => window.strataBench.frame !== undefined);
    const marks = await page.evaluate(() => window.strataBench);
    toProgress.push(marks.progress);
    toFrame.push(marks.frame - marks.enter);
    if (run < runs - 1) await page.close();
  }
  console.log(`page open -> progress lines: median ${median(toProgress).toFixed(0)} ms ` +
    `(runs: ${toProgress.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`Enter -> first game frame: median ${median(toFrame).toFixed(0)} ms ` +
    `(runs: ${toFrame.map((v) => v.toFixed(0)).join(', ')})`);

  // The last page's game, left alone once its player has landed.
  await new Promise((done) => setTimeout(done, 2000));
  const bytesBefore = await page.evaluate(() => window.strataBench.bytes);
  const idle = await idleCost(page);
  const bytesAfter = await page.evaluate(() => window.strataBench.bytes);
  console.log(`idle game for ${kIdleSeconds} s: ${bytesAfter - bytesBefore} bytes to the terminal; ${idle}`);

  // A phone (844 x 390, touch): each tap on "Next block" moves the panel's
  // marker; from the pointerdown to the first change of the terminal's rows
  // after it, which the next painted frame shows.
  await page.close();
  page = await chromium.browser.newPage();
  await page.setViewport({ width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
  await page.evaluateOnNewDocument(() => {
    window.strataTouch = { down: 0, shown: [] };
    window.addEventListener('pointerdown', (event) => { window.strataTouch.down = performance.now(); }, true);
    new MutationObserver(() => {
      const touch = window.strataTouch;
      if (touch.down > 0) {
        touch.shown.push(performance.now() - touch.down);
        touch.down = 0;
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(pageUrl);
  await until(page, () => (document.querySelector('.xterm-rows')?.textContent || '').includes('Generating the underground...'));
  const center = (selector) => page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const screen = await center('.xterm-screen');
  await page.touchscreen.tap(screen.x, screen.y);
  await until(page, () => (document.querySelector('.xterm-rows')?.textContent || '').includes('Ctrl+C - Quit'));
  await new Promise((done) => setTimeout(done, 2000));  // landed: nothing else changes the rows
  await page.evaluate(() => { window.strataTouch.shown = []; window.strataTouch.down = 0; });
  const next = await center('button[aria-label="Next block"]');
  for (let tap = 1; tap <= 20; ++tap) {
    await page.touchscreen.tap(next.x, next.y);
    await page.waitForFunction((count) => window.strataTouch.shown.length >= count, { timeout: 10000 }, tap);
    await new Promise((done) => setTimeout(done, 100));
  }
  const touchToFrame = await page.evaluate(() => window.strataTouch.shown);
  console.log(`phone: touch (pointerdown) -> the frame showing it: median ${median(touchToFrame).toFixed(0)} ms of 20 taps ` +
    `(${Math.min(...touchToFrame).toFixed(0)} to ${Math.max(...touchToFrame).toFixed(0)} ms)`);

  await new Promise((done) => setTimeout(done, 1000));
  const shown = await page.$$eval('.controls button', (buttons) => buttons.filter((b) => b.offsetParent !== null).length);
  console.log(`phone: idle game for ${kIdleSeconds} s with ${shown} touch controls shown: ${await idleCost(page)}`);

  // The same browser with a tab on an empty page: what Chromium takes anyway.
  // (A new tab: the game's would first ask whether to leave its world.)
  await page.close();
  page = await chromium.browser.newPage();
  await page.goto('about:blank');
  const blankBefore = treeCpuSeconds(chromium.browser.process().pid);
  await new Promise((done) => setTimeout(done, kIdleSeconds * 1000));
  const blankAfter = treeCpuSeconds(chromium.browser.process().pid);
  console.log(`a tab on about:blank for ${kIdleSeconds} s: processor time of all Chromium processes ` +
    `${cpuSpent(blankBefore, blankAfter).toFixed(2)} s`);
} finally {
  await chromium.close();
}
