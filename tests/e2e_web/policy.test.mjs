// The hashes the build writes into the page's policy: every script element
// the page has runs, whatever its line ends, and no other script does.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { withScriptHashes } from '../../web/policy.mjs';
import { launchBrowser } from './browser.mjs';

let chromium;
let folder;
before(async () => {
  chromium = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), 'strata-policy-'));
});
after(async () => {
  await chromium.close();
  rmSync(folder, { recursive: true, force: true });
});

const page = (head, body) => '<!DOCTYPE html>\n<html><head><meta charset="utf-8">\n'
  + `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src @SCRIPT_HASHES@">\n`
  + `${head}</head><body>\n${body}</body></html>\n`;

test('every script of the page runs, as the browser parses it, and one it does not name is refused', async () => {
  // Each script adds its name to window.ran; two have the very same bytes.
  const scripts = [
    ['plain', 'window.ran = ["plain"];'],
    ['Windows line ends', '\r\nwindow.ran.push("Windows line ends");\r\n'],
    ['a lone CR', 'window.ran.push("a lone CR");\rwindow.ran.push("after it");'],
    ['a NUL', 'window.ran.push("a NUL " + "\0".length);'],
    ['twice', 'window.ran.push("twice");'],
    ['twice', 'window.ran.push("twice");'],
  ];
  const body = scripts.map(([, text]) => `<script>${text}</script>\n`).join('');
  const file = join(folder, 'scripts.html');
  writeFileSync(file, withScriptHashes(page('', body)));
  const tab = await chromium.browser.newPage();
  const violations = [];
  tab.on('console', (message) => /Content Security Policy/.test(message.text()) && violations.push(message.text()));
  await tab.goto(pathToFileURL(file).href);
  assert.deepEqual(await tab.evaluate(() => window.ran),
    ['plain', 'Windows line ends', 'a lone CR', 'after it', 'a NUL 1', 'twice', 'twice']);
  assert.deepEqual(violations, [], 'scripts refused');
  const other = await tab.evaluate(() => new Promise((done) => {
    document.addEventListener('securitypolicyviolation', (event) => done(event.effectiveDirective));
    const script = document.createElement('script');
    script.textContent = 'window.ran = ["plain"];\n';  // one byte more than the page's own
    document.body.append(script);
  }));
  assert.equal(other, 'script-src-elem');
  assert.equal((await tab.evaluate(() => window.ran)).length, 7, 'the refused script ran');
  await tab.close();
});

test('the build stops at a page it cannot give hashes for', () => {
  const cases = [
    ['a script from a file', page('', '<script src="game.js"></script>\n'), /loads a script from a file/],
    ['no marker', page('', '<script>1</script>\n').replace('@SCRIPT_HASHES@', "'unsafe-inline'"), /marker/],
    ['no policy', '<!DOCTYPE html>\n<html><head></head><body><script>1</script></body></html>\n', /policy/],
  ];
  for (const [what, html, error] of cases) {
    assert.throws(() => withScriptHashes(html), error, what);
  }
});
