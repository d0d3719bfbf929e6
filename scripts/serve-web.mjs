// Serves build/web/ on 127.0.0.1 (make serve-web): the page from a server
// rather than from disk. Only files inside that folder are ever sent.
//   node scripts/serve-web.mjs [port]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', 'build', 'web');
const port = Number(process.argv[2] || 8000);
const types = { '.html': 'text/html; charset=utf-8', '.png': 'image/png' };

createServer(async (request, response) => {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (path.endsWith('/')) {
    path += 'strata.html';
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
}).listen(port, '127.0.0.1', () => {
  console.log(`Strata: http://127.0.0.1:${port}/ (Ctrl+C stops the server)`);
});
