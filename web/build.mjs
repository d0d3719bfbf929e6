// Puts the page together: index.html with xterm.js, its stylesheet, the game
// (its WebAssembly inside) and the page's own script, all in one file, with
// the hash of each script in its content security policy; then the same page
// as an installable app in the folder app/ beside it.
// The page's script is its files below, one concern each, joined in this
// order into one scope: each before main.js defines the one function
// main.js calls.
//   node web/build.mjs <strata.js> <out.html>
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeApp } from './app.mjs';
import { withScriptHashes } from './policy.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [gameScript, output] = process.argv.slice(2);
if (!gameScript || !output) {
  console.error('usage: node web/build.mjs <strata.js> <out.html>');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
const xterm = join(here, 'node_modules', '@xterm', 'xterm');
const webgl = join(here, 'node_modules', '@xterm', 'addon-webgl');
const withoutSourceMap = (text) => text.replace(/\n\/\/# sourceMappingURL=.*$/m, '');

// Inside a <script> or <style> element only its own end tag (and an HTML
// comment opener in a script) could end it early.
function inline(text, tag) {
  let safe = text.replace(new RegExp('</' + tag, 'gi'), '<\\/' + tag);
  if (tag === 'script') {
    safe = safe.replace(/<!--/g, '<\\!--');
  }
  return safe;
}

const kPageFiles = [
  'persist.js',   // the world kept in the browser's storage
  'terminal.js',  // the terminal, its key filter, the game it runs
  'touch.js',     // the touch controls
  'fit.js',       // where the touch controls go on the screen
  'gamepad.js',   // a gamepad's buttons and sticks as keys
  'announce.js',  // what a screen reader hears of the game
  'app-shell.js', // the page as an installed app, when served
  'main.js',      // the entry point: puts the others together
];
const pageScript = "'use strict';\n" +
  kPageFiles.map((file) => `// web/${file}\n` + read(join(here, file))).join('\n');

const parts = {
  '/* @XTERM_CSS@ */': inline(read(join(xterm, 'css', 'xterm.css')), 'style'),
  // xterm.js, then its WebGL renderer, which the terminal uses where it can.
  '/* @XTERM_JS@ */': inline(withoutSourceMap(read(join(xterm, 'lib', 'xterm.js'))) + '\n' +
    withoutSourceMap(read(join(webgl, 'lib', 'addon-webgl.js'))), 'script'),
  '/* @STRATA_JS@ */': inline(read(gameScript), 'script'),
  '/* @PAGE_JS@ */': inline(`(function () {\n${pageScript}})();\n`, 'script'),
};
let page = read(join(here, 'index.html'));
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) {
    throw new Error('index.html lost its marker ' + marker);
  }
  page = page.replace(marker, () => text);
}

page = withScriptHashes(page);
writeFileSync(output, page);
writeApp(page, join(dirname(output), 'app'));
