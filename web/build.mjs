// Puts the page together: index.html with xterm.js, its stylesheet, the game
// (its WebAssembly inside) and the page's own script, all in one file; then
// the same page as an installable app in the folder app/ beside it.
//   node web/build.mjs <strata.js> <out.html>
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeApp } from './app.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [gameScript, output] = process.argv.slice(2);
if (!gameScript || !output) {
  console.error('usage: node web/build.mjs <strata.js> <out.html>');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
const xterm = join(here, 'node_modules', '@xterm', 'xterm');

// Inside a <script> or <style> element only its own end tag (and an HTML
// comment opener in a script) could end it early.
function inline(text, tag) {
  let safe = text.replace(new RegExp('</' + tag, 'gi'), '<\\/' + tag);
  if (tag === 'script') {
    safe = safe.replace(/<!--/g, '<\\!--');
  }
  return safe;
}

const parts = {
  '/* @XTERM_CSS@ */': inline(read(join(xterm, 'css', 'xterm.css')), 'style'),
  '/* @XTERM_JS@ */': inline(read(join(xterm, 'lib', 'xterm.js')).replace(/\n\/\/# sourceMappingURL=.*$/m, ''), 'script'),
  '/* @STRATA_JS@ */': inline(read(gameScript), 'script'),
  '/* @PAGE_JS@ */': inline(read(join(here, 'page.js')), 'script'),
  '/* @APP_SHELL_JS@ */': inline(read(join(here, 'app-shell.js')), 'script'),
};
let page = read(join(here, 'index.html'));
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) {
    throw new Error('index.html lost its marker ' + marker);
  }
  page = page.replace(marker, () => text);
}
writeFileSync(output, page);
writeApp(page, join(dirname(output), 'app'));
