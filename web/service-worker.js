// The app's worker: keeps the page, its manifest and its icons, so that the
// game starts with no network once it has been opened. The build fills in the
// cache's name (from the files' own bytes, so a changed page makes a changed
// worker, which the browser installs in place of this one) and the files.
'use strict';

const kCache = '@CACHE@';
const kFiles = @FILES@;

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache: what is kept must be what the server has now.
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  // The page is one file that fetches nothing once open, so a page already
  // playing loses nothing when the new worker takes it over.
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('strata-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  // A start from the home screen may add a query to the page's address.
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((kept) => kept || fetch(request)));
});
