// The page as an installed app: served from the app's folder, over https or
// from this machine, it names its manifest and has a worker keep it so that
// it plays with no network, looks for a newer build while the game plays
// and says when one will start. From disk, or as the single file, it stays a page that asks for nothing.
// `hooks.note(text)` puts a line of its own on the page's status line.
function startAppShell(hooks) {
  const kInsecure = 'Served over plain http, this page cannot be installed or play offline: open it over https.';
  const kUpdated = 'A newer version is ready: it starts the next time the game is opened.';
  const kCheckEvery = 60 * 60 * 1000;  // ms, while the page is in sight; and whenever the network comes back
  const manifest = document.documentElement.dataset.manifest;
  // Chromium counts a file: page as a secure context, yet no worker can
  // serve one, and a manifest named there is refused with a logged error.
  const served = location.protocol === 'https:' || location.protocol === 'http:';
  if (!manifest || !served) {
    return;
  }
  if (!window.isSecureContext || !('serviceWorker' in navigator)) {
    // A name on the local network over http: the browser allows no worker there.
    if (!window.isSecureContext) {
      hooks.note(kInsecure);
    }
    return;
  }
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = manifest;
  document.head.appendChild(link);


  // A newer worker that installs while a page it will not serve is open has
  // all of the newer build kept: the page in play stays as it is (it fetches
  // nothing once open), and the next start is the newer one.
  function watch(registration) {
    registration.addEventListener('updatefound', function () {
      const worker = registration.installing;
      if (!worker || registration.active === null) {
        return;  // the first copy kept is no news
      }
      worker.addEventListener('statechange', function () {
        if (worker.state === 'activated') {
          hooks.note(kUpdated);
        }
      });
    });
    const check = function () {
      if (document.visibilityState === 'visible') {
        registration.update().catch(function () {
          // No network, or the server is away: the next check will do.
        });
      }
    };
    setInterval(check, kCheckEvery);
    document.addEventListener('visibilitychange', check);
    window.addEventListener('online', check);
  }

  window.addEventListener('load', function () {
    navigator.serviceWorker.register('service-worker.js').then(function (registration) {
      watch(registration);
    }, function (error) {
      // The game plays on; only a later visit without a network will not.
      console.warn('Strata: no offline copy of the page:', error);
    });
  }, { once: true });
}
