// A static file server for build/web: the page, the program and its packed data, with the types
// a browser needs (application/wasm above all). Listens on the address given, 127.0.0.1 unless
// another is named. Usage: node web/serve.mjs [folder] [address] [port]   (port 0: any free one;
// the address and port taken are printed as "serving http://ADDRESS:PORT/").
//
// It sends the .br or .gz made at build time where the browser takes it, answers a repeated
// request with 304 when the file has not changed (ETag and Last-Modified), and lets a browser keep
// the files whose names carry their content's hash for a year; the page, the manifest and the
// service worker are checked on every visit, so a new build is seen at once.
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { readFileSync, statSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};
const hashedName = /\.[0-9a-f]{12}\.[a-z]+$/;

// What the server knows of one file: its bytes in each encoding made for it and their validator.
const known = new Map();
function describe(file) {
  const stat = statSync(file);
  if (!stat.isFile()) return null;
  const seen = known.get(file);
  if (seen && seen.mtimeMs === stat.mtimeMs && seen.size === stat.size) return seen;
  const bytes = readFileSync(file);
  const encodings = { identity: bytes };
  for (const [name, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
    try {
      const packed = statSync(file + suffix);
      if (packed.isFile() && packed.mtimeMs >= stat.mtimeMs) encodings[name] = readFileSync(file + suffix);
    } catch {}
  }
  const tag = createHash("sha256").update(bytes).digest("base64url").slice(0, 22);
  const entry = { mtimeMs: stat.mtimeMs, size: stat.size, modified: stat.mtime.toUTCString(), tag, encodings };
  known.set(file, entry);
  return entry;
}

// The encoding to send: brotli before gzip, only those the request accepts (q=0 refuses).
function pickEncoding(accepted, encodings) {
  const offered = new Map();
  for (const part of String(accepted || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    offered.set(name, q ? Number(q.slice(2)) : 1);
  }
  for (const name of ["br", "gzip"]) {
    const q = offered.has(name) ? offered.get(name) : offered.get("*");
    if (encodings[name] && q > 0) return name;
  }
  return "identity";
}

function matches(ifNoneMatch, tag) {
  return String(ifNoneMatch)
    .split(",")
    .map((t) => t.trim().replace(/^W\//, ""))
    .some((t) => t === "*" || t.replace(/-(br|gzip|identity)"$/, '"') === `"${tag}"`);
}

export function handle(folder, request, response) {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://x").pathname);
  } catch {
    response.writeHead(400, { "Content-Type": "text/plain" }).end("bad path\n");
    return;
  }
  const file = normalize(join(folder, path.endsWith("/") ? path + "index.html" : path));
  let entry = null;
  try {
    if (file.startsWith(folder + "/") && !file.includes("\0")) entry = describe(file);
  } catch {}
  if (!entry) {
    response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
    return;
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, { "Content-Type": "text/plain", Allow: "GET, HEAD" }).end("method not allowed\n");
    return;
  }
  const encoding = pickEncoding(request.headers["accept-encoding"], entry.encodings);
  const headers = {
    "Content-Type": types[extname(file)] || "application/octet-stream",
    "Cache-Control": hashedName.test(file) ? "public, max-age=31536000, immutable" : "no-cache",
    ETag: `"${entry.tag}-${encoding}"`,
    "Last-Modified": entry.modified,
    Vary: "Accept-Encoding",
    "X-Content-Type-Options": "nosniff",
  };
  const unchanged = request.headers["if-none-match"] !== undefined
    ? matches(request.headers["if-none-match"], entry.tag)
    : request.headers["if-modified-since"] !== undefined &&
      Date.parse(request.headers["if-modified-since"]) >= Math.floor(entry.mtimeMs / 1000) * 1000;
  if (unchanged) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = entry.encodings[encoding];
  if (encoding !== "identity") headers["Content-Encoding"] = encoding;
  headers["Content-Length"] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === "HEAD" ? undefined : body);
}

export function startServer(folder, host, wantedPort) {
  const root = resolve(folder);
  const server = createServer((request, response) => handle(root, request, response));
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(wantedPort, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = resolve(process.argv[2] || "build/web");
  const address = process.argv[3] || "127.0.0.1";
  const port = Number(process.argv[4] ?? 8080);
  const server = await startServer(root, address, port);
  const { port: taken } = server.address();
  const shown = address.includes(":") ? `[${address}]` : address;
  console.log(`serving http://${shown}:${taken}/ from ${root} (Ctrl-C stops)`);
}
