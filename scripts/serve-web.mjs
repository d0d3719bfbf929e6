// Serves build/web/ on 127.0.0.1 (make serve-web): the page from a server
// rather than from disk, and under /app/ the page as an installable app.
// Only files inside that folder (or the one named) are ever sent. Port 0
// takes a free port; the first line printed names the address either way.
//   node scripts/serve-web.mjs [port [folder]]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const port = Number(process.argv[2] || 8000);
const root = resolve(process.argv[3] || join(dirname(fileURLToPath(import.meta.url)), '..', 'build', 'web'));
const types = {
  '.html': 'text/html; charset=utf-8',
  '.png': 'image/png',
  '.js': 'text/javascript; charset=utf-8',  // a worker must be served as a script
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

const server = createServer(async (request, response) => {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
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
  } catch {
    response.writeHead(404).end();
  }
});
server.listen(port, '127.0.0.1', () => {
  const address = `http://127.0.0.1:${server.address().port}/`;
  console.log(`Strata: ${address} (the app: ${address}app/; Ctrl+C stops the server)`);
});
