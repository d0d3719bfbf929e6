// The page as an installable app, for a server: the same page with its
// manifest, icons and worker beside it in one folder.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { drawIcons } from './icons.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kManifest = 'manifest.webmanifest';
const kWorker = 'service-worker.js';
const kBackground = '#000000';  // the page's own, so the splash screen leads into it

function manifest(icons) {
  // No id of its own: an id resolves against the origin, so './' would name
  // the origin's root, shared with every other app there; without one the id
  // is the start URL, which resolves against the manifest's own address: the
  // app's folder, wherever it is served.
  return JSON.stringify({
    name: 'Strata',
    short_name: 'Strata',
    description: 'A side-view 2D block sandbox: walk, jump, dig and build in a freshly generated world.',
    lang: 'en',
    categories: ['games'],
    start_url: './',
    scope: './',
    display: 'fullscreen',
    orientation: 'landscape',
    background_color: kBackground,
    theme_color: kBackground,
    icons: icons.map((icon) => ({
      src: icon.file,
      sizes: `${icon.side}x${icon.side}`,
      type: 'image/png',
      purpose: icon.purpose,
    })),
  }, null, 2) + '\n';
}

// The page's policy, opened to its own origin for exactly what an app loads:
// the manifest, the worker and the icons (the worker's own fetches are its
// own, and stay on this origin).
function appPolicy(policy) {
  const directives = policy.split(';').map((directive) => directive.trim()).filter(Boolean);
  const opened = directives.map((directive) => {
    const [name, ...sources] = directive.split(/\s+/);
    return name === 'img-src' ? [name, "'self'", ...sources].join(' ') : directive;
  });
  if (!directives.some((directive) => directive.startsWith('img-src '))) {
    opened.push("img-src 'self'");
  }
  opened.push("manifest-src 'self'", "worker-src 'self'");
  return opened.join('; ');
}

// The page itself names no manifest: from disk the browser would refuse it
// one with an error. The app shell adds the link where it is served.
function appPage(page) {
  const policy = /(<meta http-equiv="Content-Security-Policy"\s+content=")([^"]*)(">)/;
  const icon = /<link rel="icon"[^>]*>[ \t]*(<!--[^>]*-->)?/;
  if (!/^<!DOCTYPE html>\s*<html\b/i.test(page) || !policy.test(page) || !icon.test(page)) {
    throw new Error('the page lost its html element, its content security policy or its icon line');
  }
  return page
    .replace(/<html\b/i, `<html data-manifest="${kManifest}"`)
    .replace('<!-- Everything the page needs is in this file: it asks the network for nothing. -->',
      '<!-- Everything the page needs is in this file; as an app it also has its manifest,\n'
      + '     icons and worker from beside it, and asks for nothing else. -->')
    .replace(policy, (_, start, content, end) => start + appPolicy(content) + end)
    .replace(icon, () => [
      '<link rel="icon" href="icon-192.png">',
      '<link rel="apple-touch-icon" href="icon-192.png">',
      `<meta name="theme-color" content="${kBackground}">`,
    ].join('\n'));
}

// Writes the folder afresh (a release zips all of it): index.html, the
// manifest, the icons and the worker.
export function writeApp(page, folder) {
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const icons = drawIcons();
  const files = { 'index.html': appPage(page), [kManifest]: manifest(icons) };
  for (const icon of icons) {
    files[icon.file] = icon.png;
  }
  // The worker keeps each file only with the bytes hashed here, the page
  // once, under its folder's own address (index.html answers for it).
  const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
  const kept = { './': sha256(files['index.html']) };
  for (const name of Object.keys(files).sort()) {
    if (name !== 'index.html') {
      kept[name] = sha256(files[name]);
    }
  }
  const version = sha256(JSON.stringify(kept)).slice(0, 16);
  files[kWorker] = readFileSync(join(here, 'service-worker.js'), 'utf8')
    .replace('@VERSION@', version)
    .replace('@FILES@', () => JSON.stringify(kept, null, 2));
  for (const [name, bytes] of Object.entries(files)) {
    writeFileSync(join(folder, name), bytes);
  }
}
