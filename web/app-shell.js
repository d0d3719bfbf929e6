// The page as an installed app: served from the app's folder, over https or
// from this machine, it names its manifest and has a worker keep it so that
// it plays with no network. From disk, or as the single file, it stays a page
// that asks for nothing.
function startAppShell() {
  const manifest = document.documentElement.dataset.manifest;
  // Chromium counts a file: page as a secure context, yet no worker can
  // serve one, and a manifest named there is refused with a logged error.
  const served = location.protocol === 'https:' || location.protocol === 'http:';
  if (!manifest || !served || !window.isSecureContext || !('serviceWorker' in navigator)) {
    return;
  }
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = manifest;
  document.head.appendChild(link);
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('service-worker.js').catch(function (error) {
      // The game plays on; only a later visit without a network will not.
      console.warn('Strata: no offline copy of the page:', error);
    });
  }, { once: true });
}
