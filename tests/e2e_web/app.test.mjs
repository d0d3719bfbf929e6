// The page as an installable app: served on 127.0.0.1, its worker keeps it,
// Chromium finds it installable, it plays with the browser offline, and a
// newer app on the server replaces it; from disk, and as the single file, it
// is a page with no worker and no error.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, get } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { writeApp } from '../../web/app.mjs';
import { atRest, continuesKept, kKeptOffer, launchBrowser, press, rowText, version, waitForScreen } from './browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const buildFolder = join(root, 'build', 'web');
// What the app folder holds, and all a page of it may ask for.
const kAppFiles = ['', 'index.html', 'manifest.webmanifest', 'service-worker.js',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];

let chromium;
let server;
let base;  // the server's address, ending in a slash
// A name on the local network, as a phone would open the app from a
// computer beside it: no secure context, as it is neither https nor this machine.
const kLanName = 'strata-lan.test';

// make serve-web's own server, on a free port, serving `folder`.
function startServer(folder = buildFolder, options = []) {
  const child = spawn(process.execPath, [join(root, 'scripts', 'serve-web.mjs'), ...options, '0', folder],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolveAddress, reject) => {
    let output = '';
    child.stdout.on('data', (data) => {
      output += data;
      const address = /http:\/\/127\.0\.0\.1:\d+\//.exec(output);
      if (address) {
        resolveAddress({ child, address: address[0] });
      }
    });
    child.on('exit', (code) => reject(new Error(`the server exited with ${code}: ${output}`)));
  });
}

async function stopServer(which = server) {
  if (which && which.child.exitCode === null && which.child.signalCode === null) {
    const exited = new Promise((done) => which.child.once('exit', done));
    which.child.kill();
    await exited;
  }
}

before(async () => {
  chromium = await launchBrowser({ args: [`--host-resolver-rules=MAP ${kLanName} 127.0.0.1`] });
  server = await startServer();
  base = server.address;
});
after(async () => {
  await chromium.close();
  await stopServer();
});

// Leaving a world in play asks first, unless the world is kept by then (its
// first save lands soon after it comes into play): the player says yes to
// whichever question comes. A handler left over from a reload that asked
// nothing meets the next question too, so one answer may find it answered.
function sayYesToLeaving(page) {
  page.once('dialog', (dialog) => dialog.accept().catch(() => {}));
}

// A page that records every request, every error it logs and every attempt
// to register a worker.
async function openPage(url) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1100, height: 700 });
  const record = { requests: [], errors: [] };
  page.on('console', (message) => {
    if (message.type() === 'error') {
      record.errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  page.on('request', (request) => record.requests.push(request.url()));
  await page.evaluateOnNewDocument(() => {
    window.strataPersistAsks = 0;
    if (window.StorageManager && StorageManager.prototype.persist) {
      const persist = StorageManager.prototype.persist;
      StorageManager.prototype.persist = function (...args) {
        window.strataPersistAsks += 1;
        return persist.apply(this, args);
      };
    }
    window.strataRegistrations = 0;
    window.strataControllerChanges = 0;
    if (window.ServiceWorkerContainer) {
      navigator.serviceWorker.addEventListener('controllerchange', () => { window.strataControllerChanges += 1; });
      const register = ServiceWorkerContainer.prototype.register;
      ServiceWorkerContainer.prototype.register = function (...args) {
        window.strataRegistrations += 1;
        return register.apply(this, args);
      };
    }
  });
  const response = await page.goto(url);
  return { page, record, response };
}

// The progress lines, then after Enter the game screen; or, where an earlier
// page of the same copy kept its world, the offer to continue it, which
// Enter takes up.
async function plays(page) {
  await waitForScreen(page, (screen) => screen.map(rowText).includes('Generating the underground...') ||
    screen.map(rowText).includes(' ' + kKeptOffer) || 'no progress lines and no kept world', 'the progress lines');
  await press(page, 'Enter');
  await waitForScreen(page, (screen) => {
    const panel = screen.map((row) => rowText(row.slice(60)));
    return (panel[22] === ` Strata ${version}` && panel[23] === ' Ctrl+C - Quit') || 'no game screen';
  }, 'the game screen');
}

// Every request is the page's own data: (its WebAssembly) or a file of `folder`.
function assertOwnRequests(requests, folder) {
  const own = kAppFiles.map((name) => folder + name);
  const strangers = requests.filter((url) => !url.startsWith('data:') && !own.includes(url));
  assert.deepEqual(strangers, [], 'requests for what is not the app\'s own');
}

async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 })
    .catch(() => assert.fail('no worker controls the page'));
}

const workers = () => chromium.browser.targets().filter((target) => target.type() === 'service_worker');

// Its width and height from a PNG's header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'a PNG file');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('no worker and no error for the single page, served or from disk, nor for the app folder from disk', async () => {
  const appFromDisk = pathToFileURL(join(buildFolder, 'app')).href + '/';
  const cases = [
    { what: 'the single page served', url: base + 'strata.html', folder: base },
    { what: 'the single page from disk', url: pathToFileURL(join(buildFolder, 'strata.html')).href, folder: '' },
    { what: 'the app folder from disk', url: appFromDisk + 'index.html', folder: appFromDisk },
  ];
  for (const { what, url, folder } of cases) {
    const { page, record } = await openPage(url);
    await plays(page);
    await page.waitForFunction(() => document.readyState === 'complete');
    // The app shell acts at load: a task later, anything it did is done.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    assert.equal(await page.evaluate(() => window.strataRegistrations), 0, `${what}: attempts to register a worker`);
    // Asked once the world in play is kept (a page keeps it too), never more.
    assert.ok(await page.evaluate(() => window.strataPersistAsks) <= 1, `${what}: asks to keep its storage more than once`);
    assert.equal(await page.$('link[rel="manifest"]'), null, `${what}: names a manifest`);
    assert.deepEqual(record.errors, [], `${what}: errors in the console`);
    assertOwnRequests(record.requests.filter((request) => request !== url), folder);
    await page.close();
  }
  assert.deepEqual(workers().map((target) => target.url()), [], 'workers running');
});

test('served on 127.0.0.1 the app installs, its worker keeps it, and it plays offline', async () => {
  const app = base + 'app/';
  const { page, record } = await openPage(app);
  await plays(page);
  const played = await atRest(page);
  await controlled(page);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller.scriptURL), app + 'service-worker.js');
  // A world in play: the player means to come back, and the browser is asked to keep the app.
  await page.waitForFunction(() => window.strataPersistAsks === 1, { timeout: 10000 })
    .catch(async () => assert.fail(`asked to keep its storage ${await page.evaluate(() => window.strataPersistAsks)} times`));

  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'Chromium\'s reasons the app cannot be installed');
  const { url, errors, data } = await session.send('Page.getAppManifest');
  assert.equal(url, app + 'manifest.webmanifest');
  assert.deepEqual(errors, [], 'errors in the manifest');
  const manifest = JSON.parse(data);
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display), `display ${manifest.display}`);
  assert.equal(manifest.orientation, 'landscape');
  const icons = [];
  for (const icon of manifest.icons) {
    const bytes = Buffer.from(await (await fetch(new URL(icon.src, app))).arrayBuffer());
    assert.equal(pngSize(bytes), icon.sizes, `${icon.src} is as large as the manifest says`);
    icons.push(`${icon.sizes} ${icon.purpose}`);
  }
  assert.deepEqual(icons.sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
  assert.deepEqual(record.errors, [], 'errors in the console');
  assertOwnRequests(record.requests, app);

  // The policy lets the page have its own icons and nothing else: neither an
  // image from another origin nor a fetch of its own files.
  const refused = await page.evaluate(async (elsewhere, own) => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
    const image = new Image();
    const loaded = new Promise((done) => { image.onload = () => done('loaded'); image.onerror = () => done('refused'); });
    image.src = elsewhere;
    const results = [await loaded, await fetch(own).then(() => 'fetched', () => 'refused')];
    await new Promise((done) => setTimeout(done, 0));
    return { results, violations: violations.sort() };
  }, base.replace('127.0.0.1', 'localhost') + 'app/icon-192.png', app + 'icon-192.png');
  assert.deepEqual(refused, { results: ['refused', 'refused'], violations: ['connect-src', 'img-src'] });

  // No network at all: the browser offline, and the server gone too.
  await page.setOfflineMode(true);
  await stopServer();
  record.errors.length = 0;
  // The world in play is kept, so the page goes without asking, and
  // opened again offline it offers that world, which goes on as it was.
  const response = await page.reload();
  assert.equal(response?.fromServiceWorker(), true, 'the page came from the worker');
  await continuesKept(page, played);
  assert.deepEqual(record.errors, [], 'errors in the console offline');
  await page.close();
});

// The app as the next build would write it into `folder`: a changed page
// (its title), and so a changed worker.
function writeBuild(folder, title) {
  const page = readFileSync(join(buildFolder, 'strata.html'), 'utf8')
    .replace('<title>Strata</title>', `<title>${title}</title>`);
  writeApp(page, folder);
}

// Runs `body(folder, server)` with this build's app copied to `folder`/app,
// served by its own server (given `options`), and cleans up after it.
async function withServedCopy(options, body) {
  const folder = mkdtempSync(join(tmpdir(), 'strata-app-'));
  cpSync(join(buildFolder, 'app'), join(folder, 'app'), { recursive: true });
  const own = await startServer(folder, options);
  try {
    await body(folder, own);
  } finally {
    await stopServer(own);
    rmSync(folder, { recursive: true, force: true });
  }
}

// The next version of the worker the browser finds for `page`, and what
// became of it: 'activated', or 'redundant' when its install failed.
function nextWorker(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    const deadline = (what) => new Promise((done) => setTimeout(() => done(what), 20000));
    const found = new Promise((done) => registration.addEventListener('updatefound', () => done(registration.installing), { once: true }));
    await registration.update();
    const worker = await Promise.race([found, deadline(null)]);
    if (!worker) {
      return 'no newer worker found';
    }
    return Promise.race([deadline(`still ${worker.state}`), new Promise((done) => {
      const settled = () => ['activated', 'redundant'].includes(worker.state);
      if (settled()) {
        done(worker.state);
      }
      worker.addEventListener('statechange', () => settled() && done(worker.state));
    })]);
  });
}

// The server gone and the browser offline: nothing but the worker's own copy.
async function offline(page, server) {
  await stopServer(server);
  await page.setOfflineMode(true);
}

test('a newer app on the server takes the kept one\'s place from the next start, and only once all of it is there', async () => {
  await withServedCopy([], async (folder, own) => {
    const app = own.address + 'app/';
    const { page, record } = await openPage(app);
    await controlled(page);
    // What releases that named caches without their scope left: one for this
    // app, which the newer worker deletes, and one for another copy of it.
    const unscoped = { own: 'strata-00000000000000aa', other: 'strata-00000000000000bb' };
    await page.evaluate(async (names, scopes) => {
      await (await caches.open(names.own)).put(scopes.own, new Response('an older release'));
      await (await caches.open(names.other)).put(scopes.other, new Response('another copy'));
    }, unscoped, { own: app, other: own.address + 'beta/app/' });
    // A deploy that is not atomic: the newer worker beside the older page.
    const next = join(folder, 'next');
    writeBuild(next, 'Strata, newer');
    cpSync(join(next, 'service-worker.js'), join(folder, 'app', 'service-worker.js'));
    assert.equal(await nextWorker(page), 'redundant', 'a worker that found the older page installed');
    const kept = await page.reload();
    assert.equal(kept?.fromServiceWorker(), true, 'the page came from the worker');
    assert.equal(await page.title(), 'Strata', 'the kept page');
    await plays(page);
    const played = await atRest(page);

    // The whole newer build in place.
    cpSync(next, join(folder, 'app'), { recursive: true });
    sayYesToLeaving(page);
    await page.reload();
    assert.equal(await page.title(), 'Strata', 'the kept page starts while the newer one is fetched');
    await page.waitForFunction(() => window.strataControllerChanges > 0, { timeout: 10000 })
      .catch(() => assert.fail('no newer worker took over the page'));
    // The page changes hands as the newer worker activates, before it cleans up.
    await page.waitForFunction(async (names) => {
      const left = await caches.keys();
      return left.length === 2 && left.includes(names.other) && !left.includes(names.own);
    }, { timeout: 30000 }, unscoped)
      .catch(async () => assert.fail(`the caches left: ${(await page.evaluate(() => caches.keys())).join(', ')}`));
    await offline(page, own);
    await page.reload();
    assert.equal(await page.title(), 'Strata, newer');
    // A newer build with the same snapshot format goes on with the kept world.
    await continuesKept(page, played);
    assert.deepEqual(record.errors, [], 'errors in the console');
    await page.close();
  });
});

test('two copies of the app on one origin: each its own id, and each keeps its own offline copy', async () => {
  await withServedCopy([], async (folder, own) => {
    writeBuild(join(folder, 'beta', 'app'), 'Strata beta');
    const copies = [{ path: 'app/', title: 'Strata' }, { path: 'beta/app/', title: 'Strata beta' }];
    for (const copy of copies) {
      copy.url = own.address + copy.path;
      ({ page: copy.page, record: copy.record } = await openPage(copy.url));
      await controlled(copy.page);
      const session = await copy.page.createCDPSession();
      const { appId } = await session.send('Page.getAppId');
      assert.equal(appId, copy.url, `${copy.path}: the app's id`);
    }
    await Promise.all(copies.map((copy) => offline(copy.page, own)));
    for (const copy of copies) {
      // A tab in the background draws nothing.
      await copy.page.bringToFront();
      const response = await copy.page.reload();
      assert.equal(response?.fromServiceWorker(), true, `${copy.path}: the page came from the worker`);
      assert.equal(await copy.page.title(), copy.title);
      await plays(copy.page);
      assert.deepEqual(copy.record.errors, [], `${copy.path}: errors in the console`);
      await copy.page.close();
    }
  });
});

test('on a host that redirects index.html to its folder, offline, every address inside the app opens the game', async () => {
  await withServedCopy(['--redirect-index'], async (folder, own) => {
    const { page, record } = await openPage(own.address + 'app/');
    await controlled(page);
    await offline(page, own);
    for (const path of ['app/index.html', 'app/index.html?from=home', 'app/start', 'app/', 'app/?from=home']) {
      const response = await page.goto(own.address + path);
      assert.equal(response?.fromServiceWorker(), true, `${path}: the page came from the worker`);
      assert.equal(response?.status(), 200, `${path}: the page`);
      await plays(page);
      // A world is in play, so the page may ask before it goes: the player says yes.
      sayYesToLeaving(page);
    }
    assert.deepEqual(record.errors, [], 'errors in the console');
    await page.close();
  });
});

// The status and Location of the server's answer to `path`, sent as it is.
function ask(address, path) {
  const { hostname, port } = new URL(address);
  return new Promise((done, fail) => {
    get({ hostname, port, path }, (response) => {
      response.resume();
      done(`${response.statusCode} ${response.headers.location ?? ''}`.trim());
    }).on('error', fail);
  });
}

test('the server sends a folder named without its slash to the folder, and only ever on itself', async () => {
  const cases = [
    ['/app', '301 /app/'],
    ['/app?from=home', '301 /app/?from=home'],
    ['/.//app', '301 /app/'],
    ['/app/', '200'],
    ['/nowhere', '404'],
  ];
  await withServedCopy([], async (folder, own) => {
    for (const [path, answer] of cases) {
      assert.equal(await ask(own.address, path), answer, path);
    }
  });
  await withServedCopy(['--redirect-index'], async (folder, own) => {
    for (const [path, answer] of [['/app/index.html?from=home', '301 /app/?from=home'], ['/.//index.html', '301 /']]) {
      assert.equal(await ask(own.address, path), answer, `${path} on a host that redirects index.html`);
    }
  });
});

// What the page's policy refuses, tried from inside the page: a script and an
// event handler that are not the page's own, a base address, a form sent.
// Each case names the directive that refuses it.
async function refusals(page) {
  return page.evaluate(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
    const baseURI = document.baseURI;
    const script = document.createElement('script');
    script.textContent = 'window.strataRan = "a script";';
    document.body.append(script);
    const image = document.createElement('img');
    image.setAttribute('onerror', 'window.strataRan = "a handler";');
    image.src = 'data:,';
    document.body.append(image);
    const base = document.createElement('base');
    base.href = 'https://example.invalid/';
    document.head.append(base);
    const form = document.createElement('form');
    form.action = location.href.split('?')[0] + '?sent';
    form.target = '_blank';
    document.body.append(form);
    form.submit();
    const deadline = Date.now() + 5000;
    while (violations.length < 4 && Date.now() < deadline) {
      await new Promise((done) => setTimeout(done, 20));
    }
    return {
      violations: violations.sort(),
      ran: window.strataRan ?? 'nothing',
      baseMoved: document.baseURI !== baseURI,
    };
  });
}

test('the policy runs only the page\'s own scripts, and allows no base address and no form, in the single page and the app', async () => {
  await withServedCopy([], async (folder, own) => {
    const pages = [
      { what: 'the single page from disk', url: pathToFileURL(join(buildFolder, 'strata.html')).href },
      { what: 'the app', url: own.address + 'app/' },
    ];
    for (const { what, url } of pages) {
      const { page, record } = await openPage(url);
      await plays(page);
      assert.deepEqual(await refusals(page), {
        violations: ['base-uri', 'form-action', 'script-src-attr', 'script-src-elem'],
        ran: 'nothing',
        baseMoved: false,
      }, what);
      assert.deepEqual(record.errors.filter((error) => !/Content Security Policy/.test(error)), [], `${what}: errors in the console`);
      await page.close();
    }
  });
});

// Every entry of the caches the page's origin holds: its address, its bytes'
// length and the server's policy kept with it.
const keptEntries = (page) => page.evaluate(async () => {
  const entries = [];
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    for (const request of await cache.keys()) {
      const response = await cache.match(request);
      const policy = response.headers.get('Content-Security-Policy');
      entries.push({ url: request.url, size: (await response.arrayBuffer()).byteLength, policy });
    }
  }
  return entries.sort((a, b) => a.url.localeCompare(b.url));
});

test('the page is kept once, and a cache emptied under a live worker is filled again, so the next start offline plays', async () => {
  const pageSize = readFileSync(join(buildFolder, 'app', 'index.html')).length;
  const emptyings = {
    'its entries deleted': async () => {
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        await Promise.all((await cache.keys()).map((request) => cache.delete(request)));
      }
    },
    'the cache itself deleted': async () => {
      await Promise.all((await caches.keys()).map((name) => caches.delete(name)));
    },
  };
  for (const [how, empty] of Object.entries(emptyings)) {
    await withServedCopy([], async (folder, own) => {
      const app = own.address + 'app/';
      const { page, record } = await openPage(app);
      await controlled(page);
      const kept = await keptEntries(page);
      assert.deepEqual(kept.filter((entry) => entry.size === pageSize).map((entry) => entry.url), [app],
        `${how}: the page kept once, under its folder`);
      assert.deepEqual(kept.filter((entry) => entry.policy !== "frame-ancestors 'none'"), [],
        `${how}: kept without the server's policy`);
      await page.evaluate(empty);
      assert.deepEqual(await keptEntries(page), [], `${how}: the cache is empty`);

      // Online, the page still loads; its worker keeps all of it again as it does.
      await page.reload();
      await plays(page);
      assert.deepEqual(await keptEntries(page), kept, `${how}: what is kept once the page has loaded`);

      sayYesToLeaving(page);
      await offline(page, own);
      const response = await page.reload();
      assert.equal(response?.fromServiceWorker(), true, `${how}: the page came from the worker`);
      await plays(page);
      assert.deepEqual(record.errors, [], `${how}: errors in the console`);
      await page.close();
    });
  }
});

test('a cache emptied while the server has another build keeps nothing of it', async () => {
  await withServedCopy([], async (folder, own) => {
    const app = own.address + 'app/';
    const { page, record } = await openPage(app);
    await controlled(page);
    const kept = await keptEntries(page);
    await page.evaluate(async () => {
      await Promise.all((await caches.keys()).map((name) => caches.delete(name)));
    });
    // Only the page differs: the worker on the server is still this one.
    const next = join(folder, 'next');
    writeBuild(next, 'Strata, other');
    cpSync(join(next, 'index.html'), join(folder, 'app', 'index.html'));
    await page.reload();
    assert.equal(await page.title(), 'Strata, other', 'online, the page the server has');
    assert.deepEqual(await keptEntries(page), kept.filter((entry) => entry.url !== app),
      'all but the page kept again');
    assert.deepEqual(record.errors, [], 'errors in the console');
    await page.close();
  });
});

test('a newer build found while playing is said on the status line and starts at the next start, never in the world in play', async () => {
  const kUpdated = 'A newer version is ready: it starts the next time the game is opened.';
  await withServedCopy([], async (folder, own) => {
    const app = own.address + 'app/';
    const { page, record } = await openPage(app);
    await controlled(page);
    await plays(page);
    await page.evaluate(() => { window.strataSamePage = true; });
    const next = join(folder, 'next');
    writeBuild(next, 'Strata, newer');
    cpSync(next, join(folder, 'app'), { recursive: true });
    // The network lost and back, as on a phone on the move: the page looks for a newer build.
    await page.setOfflineMode(true);
    await page.setOfflineMode(false);
    await page.waitForFunction((text) => document.getElementById('status').textContent.includes(text),
      { timeout: 20000 }, kUpdated).catch(async () =>
      assert.fail(`the status line says "${await page.$eval('#status', (element) => element.textContent)}"`));
    assert.equal(await page.evaluate(() => window.strataSamePage), true, 'the page in play was not reloaded');
    assert.equal(await page.title(), 'Strata', 'the world in play is the kept build\'s');
    await waitForScreen(page, (screen) => rowText(screen[23].slice(60)) === ' Ctrl+C - Quit' || 'no game screen',
      'the game screen, still in play');

    sayYesToLeaving(page);
    await offline(page, own);
    await page.reload();
    assert.equal(await page.title(), 'Strata, newer', 'the next start');
    await plays(page);
    assert.deepEqual(record.errors, [], 'errors in the console');
    await page.close();
  });
});

test('over plain http on a name of the local network the page says it cannot install or play offline there', async () => {
  const kInsecure = 'Served over plain http, this page cannot be installed or play offline: open it over https.';
  await withServer(async (address) => {
    const lan = address.replace('127.0.0.1', kLanName);
    const { page, record } = await openPage(lan + 'app/');
    assert.equal(await page.evaluate(() => window.isSecureContext), false, 'a secure context');
    await page.waitForFunction((text) => document.getElementById('status').textContent === text,
      { timeout: 10000 }, `Press Enter or tap to start. ${kInsecure}`).catch(async () =>
      assert.fail(`the status line says "${await page.$eval('#status', (element) => element.textContent)}"`));
    await plays(page);
    assert.equal(await page.$('link[rel="manifest"]'), null, 'names a manifest the browser cannot use here');
    assert.deepEqual(record.errors, [], 'errors in the console');
    await page.close();

    // The single page, which never installs, says nothing of it.
    const single = await openPage(lan + 'strata.html');
    await plays(single.page);
    assert.ok(!(await single.page.$eval('#status', (element) => element.textContent)).includes(kInsecure),
      'the single page speaks of installing');
    await single.page.close();
  });
});

// Runs `body(address)` with make serve-web's own server on this build's folder.
async function withServer(body) {
  const own = await startServer();
  try {
    await body(own.address);
  } finally {
    await stopServer(own);
  }
}

// A server of this file's own, stopped though the browser keeps its connections open.
function closeServer(which) {
  const closed = new Promise((done) => which.close(done));
  which.closeAllConnections();
  return closed;
}

// A page of another origin (a server of its own, on another port) that
// frames `url`; what the frame's document shows once it has loaded.
async function framed(url) {
  const framer = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!DOCTYPE html><title>Another site</title><iframe src="${url}" width="900" height="500"></iframe>`);
  });
  await new Promise((done) => framer.listen(0, '127.0.0.1', done));
  const page = await chromium.browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${framer.address().port}/`, { waitUntil: 'load' });
    const frame = page.frames().find((one) => one !== page.mainFrame());
    return { url: frame.url(), terminal: await frame.$('#terminal') !== null };
  } finally {
    await page.close();
    await closeServer(framer);
  }
}

test('no page of another origin can frame the game', async () => {
  // The control: a server that says nothing of frames lets the frame load the game.
  const open = createServer(async (request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(readFileSync(join(buildFolder, 'strata.html')));
  });
  await new Promise((done) => open.listen(0, '127.0.0.1', done));
  const control = `http://127.0.0.1:${open.address().port}/`;
  assert.deepEqual(await framed(control), { url: control, terminal: true }, 'the control: a server with no header');
  await closeServer(open);
  await withServer(async (address) => {
    for (const path of ['', 'strata.html', 'app/', 'app/index.html']) {
      assert.equal(await ask(address, '/' + path), '200', `${path || '/'} is there to frame`);
      const shown = await framed(address + path);
      assert.equal(shown.terminal, false, `${path || '/'}: the game loaded in another site's frame (${shown.url})`);
    }
  });
});
