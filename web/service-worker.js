// The app's worker: keeps the page, its manifest and its icons, so that the
// game starts with no network once it has been opened. The build fills in the
// version (from the files' own bytes, so a changed page makes a changed
// worker, which the browser installs in place of this one) and each file with
// the SHA-256 of the bytes it was built with.
'use strict';

// Caches belong to the whole origin, which may hold other copies of the app
// (a beta beside a release, two projects under one user's site): this
// worker's own are named by its scope, and it deletes no other.
const kOwn = 'strata ' + self.registration.scope + ' ';
const kCache = kOwn + '@VERSION@';
const kFiles = @FILES@;
const kPage = './';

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
async function fetchBuilt(file, hash) {
  for (const cache of ['default', 'reload']) {
    const response = await fetch(new Request(file, { cache }));
    const bytes = await response.arrayBuffer();
    const type = response.headers.get('Content-Type');
    if (response.ok && await sha256(bytes) === hash) {
      return new Response(bytes, type ? { headers: { 'Content-Type': type } } : {});
    }
  }
  throw new Error(`${file} on the server is not the one this worker was built with`);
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
    const kept = await cache.match(request, { ignoreSearch: navigation });
    if (kept) {
      return kept;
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
