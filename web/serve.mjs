// A static file server for build/web: the page, the program and its packed data, with the types
// a browser needs (application/wasm above all). Listens on the address given, 127.0.0.1 unless
// another is named. Usage: node web/serve.mjs [folder] [address] [port]   (port 0: any free one;
// the address and port taken are printed as "serving http://ADDRESS:PORT/").
import { createServer } from "node:http";
import { createReadStream, statSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";

const root = resolve(process.argv[2] || "build/web");
const address = process.argv[3] || "127.0.0.1";
const port = Number(process.argv[4] ?? 8080);
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".json": "application/json",
};

export function startServer(folder, host, wantedPort) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = normalize(join(folder, path.endsWith("/") ? path + "index.html" : path));
    let size = -1;
    try {
      if (file.startsWith(folder)) size = statSync(file).isFile() ? statSync(file).size : -1;
    } catch {}
    if (size < 0 || (request.method !== "GET" && request.method !== "HEAD")) {
      response.writeHead(size < 0 ? 404 : 405, { "Content-Type": "text/plain" });
      response.end(size < 0 ? "not found\n" : "method not allowed\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[extname(file)] || "application/octet-stream",
      "Content-Length": size,
      "Cache-Control": "no-cache",
    });
    if (request.method === "HEAD") response.end();
    else createReadStream(file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(wantedPort, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const server = await startServer(root, address, port);
  const { port: taken } = server.address();
  const shown = address.includes(":") ? `[${address}]` : address;
  console.log(`serving http://${shown}:${taken}/ from ${root} (Ctrl-C stops)`);
}
