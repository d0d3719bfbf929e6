// The app's worker: keeps the page, its manifest and its icons, so that the
// game starts with no network once it has been opened, and keeps them again
// when its cache was emptied under it. The build fills in the version (from
// the files' own bytes, so a changed page makes a changed worker, which the
// browser installs in place of this one) and each file with the SHA-256 of
// the bytes it was built with.
'use strict';

// Caches belong to the whole origin, which may hold other copies of the app
// (a beta beside a release, two projects under one user's site): this
// worker's own are named by its scope, and it deletes no other.
const kOwn = 'strata ' + self.registration.scope + ' ';
const kCache = kOwn + '@VERSION@';
const kFiles = @FILES@;
const kPage = './';
// The page is kept once, under its folder's address; its own name is the same file.
const kAliases = { 'index.html': kPage };
// What of a fetched response is kept with its bytes: their type, and the
// server's policy (a page kept without it could be framed by any site).
const kKeptHeaders = ['Content-Type', 'Content-Security-Policy'];

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The file as this build made it, or an error. A server that has the new
// worker but still the old page (a deploy that is not atomic, an edge cache)
// must not leave the old page kept under the new worker until the next
// release: the install fails, the old worker stays, and the browser tries
// again at a later start. The body is stored as a fresh response: one that
// was redirected (a host sending index.html to ./) is refused for a navigation.
// Only this origin's own answer counts, whatever its bytes.
async function fetchBuilt(file, hash, modes = ['default', 'reload']) {
  for (const cache of modes) {
    const response = await fetch(new Request(file, { cache }));
    const bytes = await response.arrayBuffer();
    const own = response.type === 'basic' && new URL(response.url).origin === self.location.origin;
    if (response.status === 200 && own && await sha256(bytes) === hash) {
      const headers = new Headers();
      for (const name of kKeptHeaders) {
        if (response.headers.has(name)) {
          headers.set(name, response.headers.get(name));
        }
      }
      return new Response(bytes, { headers });
    }
  }
  throw new Error(`${file} on the server is not the one this worker was built with`);
}

// The name a request's address is kept under, or null for what is not kept.
function keptName(url) {
  const scope = self.registration.scope;
  const address = url.origin + url.pathname;
  if (!address.startsWith(scope)) {
    return null;
  }
  const name = address.slice(scope.length) || kPage;
  const kept = kAliases[name] || name;
  return Object.hasOwn(kFiles, kept) ? kept : null;
}

// Every file the cache lost, from the server, where it still has this
// build's bytes. Anything else (no network, a newer build there) leaves the
// gap for a later start, and the browser installs that newer build's worker.
let refilling = null;
async function refill(cache) {
  const missing = [];
  for (const name of Object.keys(kFiles)) {
    if (!(await cache.match(name))) {
      missing.push(name);
    }
  }
  await Promise.all(missing.map(async (name) => {
    try {
      await cache.put(name, await fetchBuilt(name, kFiles[name], ['default']));
    } catch (error) {
      console.warn(`Strata: ${name} not kept again:`, error.message);
    }
  }));
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const files = Object.entries(kFiles);
    const responses = await Promise.all(files.map(([file, hash]) => fetchBuilt(file, hash)));
    const cache = await caches.open(kCache);
    await Promise.all(files.map(([file], index) => cache.put(file, responses[index])));
    await self.skipWaiting();
  })());
});

// A cache of the releases before caches were named by scope: this scope's
// if it keeps this scope's page.
async function isOwnUnscoped(name) {
  if (!/^strata-[0-9a-f]{16}$/.test(name)) {
    return false;
  }
  return (await (await caches.open(name)).match(self.registration.scope)) !== undefined;
}

self.addEventListener('activate', (event) => {
  // The page is one file that fetches nothing once open, so a page already
  // playing loses nothing when the new worker takes it over.
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if ((name.startsWith(kOwn) && name !== kCache) || await isOwnUnscoped(name)) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  const navigation = request.mode === 'navigate';
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    // A start from the home screen may add a query to the page's address.
    const name = keptName(new URL(request.url));
    const kept = name === null ? undefined : await cache.match(name);
    if (kept) {
      return kept;
    }
    if (name !== null) {
      // A cache emptied under a live worker (storage cleared, or evicted)
      // would leave the next start with no network failing. The answer
      // waits for the refill, which keeps the worker alive until it is done.
      refilling = refilling || refill(cache).finally(() => { refilling = null; });
      const again = await refilling.then(() => cache.match(name));
      if (again) {
        return again;
      }
    }
    try {
      return await fetch(request);
    } catch (error) {
      // With no network, any address inside the app opens the game.
      const page = navigation ? await cache.match(kPage) : undefined;
      if (page) {
        return page;
      }
      throw error;
    }
  })());
});
