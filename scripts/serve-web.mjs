// Serves build/web/ on 127.0.0.1 (make serve-web): the page from a server
// rather than from disk, and under /app/ the page as an installable app.
// Only files inside that folder (or the one named) are ever sent, and none
// may be framed by another page. Port 0
// takes a free port; the first line printed names the address either way.
// With --redirect-index, a folder's index.html is answered with a redirect to
// the folder itself, as many static hosts do, to try the app on such a host.
//   node scripts/serve-web.mjs [--redirect-index] [port [folder]]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const redirectIndex = args[0] === '--redirect-index';
if (redirectIndex) {
  args.shift();
}
const port = Number(args[0] || 8000);
const root = resolve(args[1] || join(dirname(fileURLToPath(import.meta.url)), '..', 'build', 'web'));
const types = {
  '.html': 'text/html; charset=utf-8',
  '.png': 'image/png',
  '.js': 'text/javascript; charset=utf-8',  // a worker must be served as a script
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// To a path on this server: one slash at its start, since a Location of
// //name/ would send the browser to the host `name`.
function redirect(response, path, search) {
  response.writeHead(301, { Location: path.replace(/^\/+/, '/') + search, 'Content-Length': 0 }).end();
}

const server = createServer(async (request, response) => {
  // No site may show the game inside a frame of its own (where it could lay
  // its page over the game to steer taps): only a header can say so, the
  // page's own policy cannot.
  response.setHeader('Content-Security-Policy', "frame-ancestors 'none'");
  let url;
  let path;
  try {
    url = new URL(request.url, 'http://localhost');
    path = decodeURIComponent(url.pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (redirectIndex && url.pathname.endsWith('/index.html')) {
    redirect(response, url.pathname.slice(0, -'index.html'.length), url.search);
    return;
  }
  if (path === '/') {
    path = '/strata.html';
  } else if (path.endsWith('/')) {
    path += 'index.html';
  }
  const file = normalize(join(root, path));
  if (!file.startsWith(root + sep) || (request.method !== 'GET' && request.method !== 'HEAD')) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    const type = types[file.slice(file.lastIndexOf('.'))] || 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length });
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch (error) {
    if (error.code === 'EISDIR') {
      // A folder named without its slash: its page's relative addresses
      // (the app's manifest, worker and icons) resolve only under the slash.
      redirect(response, url.pathname + '/', url.search);
    } else {
      response.writeHead(404).end();
    }
  }
});
server.listen(port, '127.0.0.1', () => {
  const address = `http://127.0.0.1:${server.address().port}/`;
  console.log(`Strata: ${address} (the app: ${address}app/; Ctrl+C stops the server)`);
});
