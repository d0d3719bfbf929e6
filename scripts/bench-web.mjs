// The page's figures in headless Chromium: from opening the page to the
// progress lines and from Enter to the first game frame (median of several
// runs), then an idle game for 10 s: the bytes it writes to the terminal and
// the processor time it takes; then on an emulated phone, unthrottled and
// with its processor slowed 4x: from a touch to the screen changed and to
// that frame painted (20 taps), the frames' rhythm while walking, and an
// idle game with the touch controls shown: its wake-ups and processor time.
//   node scripts/bench-web.mjs [runs]
// STRATA_WEB_PAGE=another.html measures another build of the page.
import { readFileSync, readdirSync } from 'node:fs';
import { launchBrowser, pageUrl } from '../tests/e2e_web/browser.mjs';

const runs = Number(process.argv[2] || 7);
// The processor slowed as a mid-range phone's is (Chromium's own throttling),
// and not at all; BENCH_WEB_THROTTLE=4 measures the phone at one rate only.
const throttleRates = (process.env.BENCH_WEB_THROTTLE || '1,4').split(',').map(Number);
const kWalkSeconds = 10;
const kWorldSecond = 1767323102;
const kIdleSeconds = 10;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(values.length * p) - 1)];

// In the page: the terminal, caught as the page makes it, with every byte
// written to it counted, and hooks called each time its renderer has drawn
// (whichever renderer: the event is the terminal's own). strataBench.text()
// is what its screen holds.
function watchTerminal() {
  const bench = { bytes: 0, term: null, rendered: [] };
  window.strataBench = bench;
  bench.text = () => {
    const buffer = bench.term?.buffer.active;
    let text = '';
    for (let row = 0; buffer && row < bench.term.rows; ++row) {
      text += buffer.getLine(row).translateToString(true) + '\n';
    }
    return text;
  };
  let terminalClass;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => terminalClass,
    set: (value) => {
      const write = value.prototype.write;
      value.prototype.write = function (data, callback) {
        if (bench.term !== this) {
          bench.term = this;
          this.onRender(() => bench.rendered.forEach((hook) => hook()));
        }
        bench.bytes += data.length;
        return write.call(this, data, callback);
      };
      terminalClass = value;
    },
  });
}

// Marks, in the page's own clock (from the start of navigation), when the
// progress lines and the game screen first show.
function instrument() {
  const look = () => {
    const text = window.strataBench.text();
    const bench = window.strataBench;
    if (bench.progress === undefined && text.includes('Generating the underground...')) {
      bench.progress = performance.now();
    }
    if (bench.enter !== undefined && bench.frame === undefined && text.includes('Ctrl+C - Quit')) {
      bench.frame = performance.now();
    }
  };
  window.strataBench.rendered.push(look);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && window.strataBench.enter === undefined) {
      window.strataBench.enter = performance.now();
    }
  }, true);
}

// A tab in a context of its own: storage empty, so the page makes a new
// world (an earlier run's world, kept in the browser, would be offered
// instead of the progress lines), with the browser's GPU process already up,
// as a player's browser has it. Closing it closes its context.
async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.close = () => context.close();
  return page;
}

async function until(page, condition) {
  await page.waitForFunction(condition, { timeout: 30000, polling: 10 });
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

// In the page: each time a timer or an animation frame wakes it, counted
// (the game's waits are timers), and a touch's way to the screen: from its
// pointerdown to the renderer's next draw, and to the end of that frame (a
// task posted from the draw runs once the frame has been painted).
function watchPhone() {
  const phone = { wakes: 0, down: 0, changed: [], painted: [], frames: null };
  window.strataPhone = phone;
  const counted = (callback) => function (...args) {
    phone.wakes += 1;
    return callback.apply(this, args);
  };
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      return original.call(this, typeof callback === 'function' ? counted(callback) : callback, ...rest);
    };
  }
  const afterPaint = new MessageChannel();
  afterPaint.port1.onmessage = (event) => phone.painted.push(performance.now() - event.data);
  window.addEventListener('pointerdown', () => { phone.down = performance.now(); }, true);
  window.strataBench.rendered.push(() => {
    if (phone.down > 0) {
      phone.changed.push(performance.now() - phone.down);
      afterPaint.port2.postMessage(phone.down);
      phone.down = 0;
    }
  });
  // Every frame's start while walking, by an animation frame of its own.
  const requestFrame = window.requestAnimationFrame.bind(window);
  phone.recordFrames = (on) => {
    phone.frames = on ? [] : null;
    const next = (time) => {
      if (phone.frames !== null) {
        phone.frames.push(time);
        requestFrame(next);
      }
    };
    if (on) requestFrame(next);
  };
}

// The phone's screen, in a browser of its own whose screen has its scale:
// under an emulated scale the WebGL renderer would draw a third of its canvas.
// BENCH_WEB_SCALE=1 measures it at scale 1, where the emulated GPU has a
// ninth of the pixels to present: what is the page's and what the machine's.
const kPhone = { width: 844, height: 390, scale: Number(process.env.BENCH_WEB_SCALE || 3) };

// A phone (kPhone, touch) with its processor slowed `rate` times: 20
// taps on "Next block", each moving the panel's marker (from the touch to
// the screen changed, and to that frame painted); 10 s walking, back and
// forth, holding a walk control (the rhythm of the page's frames and of the
// screen's changes); then the game left
// alone (wake-ups, processor time). Returns the page, still open.
async function phoneFigures(chromium, rate) {
  const page = await freshPage(chromium.browser);
  // The screen's own scale of 3 (see kPhone), not an emulated one.
  await page.setViewport({ width: kPhone.width, height: kPhone.height, hasTouch: true, isMobile: true, deviceScaleFactor: 0 });
  await page.evaluateOnNewDocument(watchTerminal);
  await page.evaluateOnNewDocument(watchPhone);
  // The tests' world with open ground to walk on: the game makes its world from the clock's second.
  await page.evaluateOnNewDocument((second) => {
    const RealDate = Date;
    window.Date = class extends RealDate {
      constructor(...args) { super(...(args.length === 0 ? [second * 1000 + 500] : args)); }
      static now() { return second * 1000 + 500; }
    };
  }, kWorldSecond);
  const client = await page.createCDPSession();
  await client.send('Emulation.setCPUThrottlingRate', { rate });
  const label = `phone at scale ${kPhone.scale}, processor ${rate === 1 ? 'unthrottled' : `throttled ${rate}x`}`;
  await page.goto(pageUrl);
  await until(page, () => window.strataBench.text().includes('Generating the underground...'));
  const center = (selector) => page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const screen = await center('#terminal');
  await page.touchscreen.tap(screen.x, screen.y);
  await until(page, () => window.strataBench.text().includes('Ctrl+C - Quit'));
  await new Promise((done) => setTimeout(done, 2000));  // landed: nothing else changes the screen
  await page.evaluate(() => { window.strataPhone.changed = []; window.strataPhone.painted = []; window.strataPhone.down = 0; });
  const next = await center('button[aria-label="Next block"]');
  for (let tap = 1; tap <= 20; ++tap) {
    await page.touchscreen.tap(next.x, next.y);
    await page.waitForFunction((count) => window.strataPhone.painted.length >= count, { timeout: 10000 }, tap);
    await new Promise((done) => setTimeout(done, 100));
  }
  const { changed, painted } = await page.evaluate(() => ({ changed: window.strataPhone.changed, painted: window.strataPhone.painted }));
  const spread = (values) => `median ${median(values).toFixed(0)} ms, 95th percentile ${percentile(values, 0.95).toFixed(0)} ms` +
    ` (${Math.min(...values).toFixed(0)} to ${Math.max(...values).toFixed(0)})`;
  console.log(`${label}: touch (pointerdown) -> screen changed: ${spread(changed)} of 20 taps on "Next block"`);
  console.log(`${label}: touch -> that frame painted: ${spread(painted)}`);

  const walkers = [await center('button[aria-label="Walk right"]'), await center('button[aria-label="Walk left"]')];
  await page.evaluate(() => {
    window.strataPhone.renders = [];
    window.strataPhone.legs = [];
    window.strataBench.rendered.push(() => { window.strataPhone.renders.push(performance.now()); });
    window.strataPhone.recordFrames(true);
  });
  await client.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await client.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const walkStart = await metrics();
  // Legs short enough to stay on the open ground (25 columns at most), so
  // the screen changes throughout.
  const kLegs = 8;
  for (let leg = 0; leg < kLegs; ++leg) {
    const walker = walkers[leg % 2];
    const finger = { x: Math.round(walker.x), y: Math.round(walker.y), id: leg + 1, radiusX: 1, radiusY: 1, force: 1 };
    await page.evaluate(() => window.strataPhone.legs.push(performance.now()));
    await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
    await new Promise((done) => setTimeout(done, kWalkSeconds * 1000 / kLegs));
    await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
  }
  const walkEnd = await metrics();
  const spent = (name) => ((walkEnd[name] - walkStart[name]) * 1000).toFixed(0);
  const walk = await page.evaluate(() => {
    const frames = window.strataPhone.frames;
    window.strataPhone.recordFrames(false);
    const gaps = frames.slice(1).map((time, i) => time - frames[i]);
    // Not the start of each leg, where the control waits its repeat delay.
    const renders = window.strataPhone.renders;
    const walking = (time) => window.strataPhone.legs.every((leg) => time < leg || time > leg + 300);
    const drawGaps = renders.slice(1).map((time, i) => (walking(renders[i]) ? time - renders[i] : 0));
    window.strataPhone.renders = [];
    return { frames: frames.length, slow: gaps.filter((gap) => gap > 50).length, largest: Math.max(...gaps),
      renders: renders.length, drawGaps: drawGaps.filter((gap) => gap > 100).length, largestDraw: Math.max(...drawGaps) };
  });
  console.log(`${label}: ${kWalkSeconds} s walking: ${walk.frames} frames, ${walk.slow} of them over 50 ms, ` +
    `the largest gap between frames ${walk.largest.toFixed(0)} ms; the screen drawn ${walk.renders} times, ` +
    `${walk.drawGaps} times over 100 ms after the last (each leg's first 300 ms aside), at most ${walk.largestDraw.toFixed(0)} ms; ` +
    `the page's main thread busy ${spent('TaskDuration')} ms (script ${spent('ScriptDuration')}, ` +
    `layout ${spent('LayoutDuration')}, style ${spent('RecalcStyleDuration')})`);

  await new Promise((done) => setTimeout(done, 1000));
  const wakesBefore = await page.evaluate(() => window.strataPhone.wakes);
  const idle = await idleCost(page);
  const wakes = (await page.evaluate(() => window.strataPhone.wakes)) - wakesBefore;
  const shown = await page.$$eval('.controls button', (buttons) => buttons.filter((b) => b.offsetParent !== null).length);
  console.log(`${label}: idle game for ${kIdleSeconds} s with ${shown} touch controls shown: ` +
    `${(wakes / kIdleSeconds).toFixed(1)} wake-ups a second (timers and animation frames); ${idle}`);
  await client.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  return page;
}

// A phone composites on its GPU, which Chromium here emulates on the
// processor (SwiftShader); the tests' browser, with no GPU at all,
// composites in software, where every frame of a WebGL canvas is read back.
// BENCH_WEB_GPU=0 measures that instead.
const gpu = process.env.BENCH_WEB_GPU !== '0';
const chromium = await launchBrowser({ gpu });
try {
  const toProgress = [];
  const toFrame = [];
  let page;
  for (let run = 0; run < runs; ++run) {
    page = await freshPage(chromium.browser);
    await page.setViewport({ width: 1100, height: 700 });
    await page.evaluateOnNewDocument(watchTerminal);
    await page.evaluateOnNewDocument(instrument);
    await page.goto(pageUrl);
    await until(page, () => window.strataBench.progress !== undefined);
    await page.keyboard.press('Enter');
    await until(page, () => window.strataBench.frame !== undefined);
    const marks = await page.evaluate(() => ({ progress: window.strataBench.progress, enter: window.strataBench.enter, frame: window.strataBench.frame }));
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

  await page.close();
  const phone = await launchBrowser({ gpu, deviceScale: kPhone.scale, window: kPhone });
  try {
    for (const rate of throttleRates) {
      await (await phoneFigures(phone, rate)).close();
    }
  } finally {
    await phone.close();
  }

  // The first browser with a tab on an empty page: what Chromium takes anyway.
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
