// The page's figures in headless Chromium: from opening the page to the
// progress lines and from Enter to the first game frame (median of several
// runs), then an idle game for 10 s: the bytes it writes to the terminal and
// the processor time it takes.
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

// Processor time (user + system, in seconds) of the browser and every process under it.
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
  let total = 0;
  for (const [pid, s] of stats) {
    if (inTree(pid)) total += s.cpu;
  }
  return total / ticks;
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
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async (name) => (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const bytesBefore = await page.evaluate(() => window.strataBench.bytes);
  const taskBefore = await metric('TaskDuration');
  const cpuBefore = treeCpuSeconds(chromium.browser.process().pid);
  await new Promise((done) => setTimeout(done, kIdleSeconds * 1000));
  const cpuAfter = treeCpuSeconds(chromium.browser.process().pid);
  const taskAfter = await metric('TaskDuration');
  const bytesAfter = await page.evaluate(() => window.strataBench.bytes);
  console.log(`idle game for ${kIdleSeconds} s: ${bytesAfter - bytesBefore} bytes to the terminal; ` +
    `page main thread busy ${((taskAfter - taskBefore) * 1000).toFixed(0)} ms; ` +
    `processor time of all Chromium processes ${(cpuAfter - cpuBefore).toFixed(2)} s`);

  // The same browser with the tab on an empty page: what Chromium takes anyway.
  await page.goto('about:blank');
  const blankBefore = treeCpuSeconds(chromium.browser.process().pid);
  await new Promise((done) => setTimeout(done, kIdleSeconds * 1000));
  const blankAfter = treeCpuSeconds(chromium.browser.process().pid);
  console.log(`the same tab on about:blank for ${kIdleSeconds} s: processor time of all Chromium processes ` +
    `${(blankAfter - blankBefore).toFixed(2)} s`);
} finally {
  await chromium.close();
}
