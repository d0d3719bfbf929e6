// The page's content security policy lets run only the scripts whose SHA-256
// it lists: the build writes in those of every script element of the page.
import { createHash } from 'node:crypto';

const kMarker = '@SCRIPT_HASHES@';
const kPolicy = /<meta http-equiv="Content-Security-Policy"[^>]*>/;

// Each hash is over the text the browser's parser gives the element, which
// turns every line end into \n (a checkout with Windows line ends has \r\n)
// and a NUL into U+FFFD.
function scriptHashes(page) {
  const hashes = [];
  for (const [, attributes, text] of page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\ssrc\s*=/i.test(attributes)) {
      throw new Error('the page loads a script from a file, which its policy refuses');
    }
    const parsed = text.replace(/\r\n?/g, '\n').replace(/\0/g, '\ufffd');
    hashes.push(`'sha256-${createHash('sha256').update(parsed, 'utf8').digest('base64')}'`);
  }
  return [...new Set(hashes)].join(' ');
}

// The page with the marker in its policy replaced by its scripts' hashes.
export function withScriptHashes(page) {
  if (!kPolicy.exec(page)?.[0].includes(kMarker)) {
    throw new Error(`the page lost its content security policy or the marker ${kMarker} in it`);
  }
  return page.replace(kPolicy, (meta) => meta.replace(kMarker, () => scriptHashes(page)));
}
