// A static file server for build/web: the page, the program and its packed data, with the types
// a browser needs (application/wasm above all). Listens on the address given, 127.0.0.1 unless
// another is named.
//
//   node web/serve.mjs [folder] [address] [port] [--tls DIR] [--collector URL]
// (port 0: any free one; the address and port taken are printed as "serving http(s)://ADDRESS:PORT/").
// --tls DIR serves HTTPS with DIR/server.pem and DIR/server-key.pem, and DIR/ca.pem as
// /fruitmerge-ca.crt (scripts/serve-web-cert.sh makes them). --collector URL passes the page's
// posts to /ev on to that collector, and the page served posts there, to its own origin: a phone
// on the network reaches the collector through this server, and over HTTPS the kit's key is not
// on the network in the clear.
//
// It sends the .br or .gz made at build time where the browser takes it, answers a repeated
// request with 304 when the file has not changed (ETag and Last-Modified), and lets a browser keep
// the files whose names carry their content's hash for a year; the page, the manifest and the
// service worker are checked on every visit, so a new build is seen at once.
import { createServer, request as httpRequest } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { createHash } from "node:crypto";
import { readFileSync, statSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";
import { brotliCompressSync, gzipSync } from "node:zlib";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".webp": "image/webp",
  ".wav": "audio/wav",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};
const hashedName = /\.[0-9a-f]{12}\.[a-z]+$/;

// What the server knows of one file: its bytes in each encoding made for it and their validator.
// `rewrite` changes the bytes as served (the page told where to post); its copies are compressed
// here, once, since those made at build time hold the bytes as built.
const known = new Map();
function describe(file, rewrite) {
  const stat = statSync(file);
  if (!stat.isFile()) return null;
  const key = rewrite ? `${file}\0rewritten` : file;
  const seen = known.get(key);
  if (seen && seen.mtimeMs === stat.mtimeMs && seen.size === stat.size) return seen;
  let bytes = readFileSync(file);
  const encodings = {};
  if (rewrite) {
    bytes = rewrite(bytes);
    encodings.br = brotliCompressSync(bytes);
    encodings.gzip = gzipSync(bytes);
  } else {
    for (const [name, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
      try {
        const packed = statSync(file + suffix);
        if (packed.isFile() && packed.mtimeMs >= stat.mtimeMs) encodings[name] = readFileSync(file + suffix);
      } catch {}
    }
  }
  encodings.identity = bytes;
  const tag = createHash("sha256").update(bytes).digest("base64url").slice(0, 22);
  const entry = { mtimeMs: stat.mtimeMs, size: stat.size, modified: stat.mtime.toUTCString(), tag, encodings };
  known.set(key, entry);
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

// The page's own setting of where the kit posts (empty: the build's settings decide).
const collectorMark = '<meta name="fruitmerge-collector" content="">';
const pointPageAt = (path) => (bytes) => {
  const text = bytes.toString("utf8");
  if (!text.includes(collectorMark)) throw new Error("the page has no place for the collector");
  return Buffer.from(text.replace(collectorMark, `<meta name="fruitmerge-collector" content="${path}">`));
};

// The headers of the kit's posts that the collector reads, and those of its answers the kit reads.
const passedOn = ["content-type", "content-length", "content-encoding", "user-agent", "x-device-type",
                  "x-app-version", "x-app-key", "idempotency-key"];
const passedBack = ["content-type", "retry-after"];

// A post to /ev, passed on to the collector as it came; the answer back as the collector gave it.
// The collector sees a request made on this machine, under its own host name.
function forward(collector, request, response) {
  const headers = { host: collector.host };
  for (const name of passedOn) if (request.headers[name] !== undefined) headers[name] = request.headers[name];
  const upstream = httpRequest(collector, { method: request.method, headers }, (answer) => {
    const back = { "Cache-Control": "no-store" };
    for (const name of passedBack) if (answer.headers[name] !== undefined) back[name] = answer.headers[name];
    response.writeHead(answer.statusCode, back);
    answer.pipe(response);
  });
  upstream.setTimeout(30000, () => upstream.destroy(new Error("the collector did not answer")));
  upstream.on("error", () => {
    if (!response.headersSent) response.writeHead(502, { "Content-Type": "text/plain" });
    response.end("the collector cannot be reached\n");
  });
  request.pipe(upstream);
}

export function handle(folder, request, response, options = {}) {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://x").pathname);
  } catch {
    response.writeHead(400, { "Content-Type": "text/plain" }).end("bad path\n");
    return;
  }
  if (options.collector && path === "/ev" && (request.method === "POST" || request.method === "OPTIONS")) {
    forward(options.collector, request, response);
    return;
  }
  // The certificate authority a phone is told to trust, from the server that uses it.
  if (options.authority && path === "/fruitmerge-ca.crt" && request.method === "GET") {
    response.writeHead(200, { "Content-Type": "application/x-x509-ca-cert", "Cache-Control": "no-cache",
                              "Content-Length": options.authority.length }).end(options.authority);
    return;
  }
  const file = normalize(join(folder, path.endsWith("/") ? path + "index.html" : path));
  const rewrite = options.collector && file === join(folder, "index.html") ? pointPageAt("/ev") : null;
  let entry = null;
  try {
    if (file.startsWith(folder + "/") && !file.includes("\0")) entry = describe(file, rewrite);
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

// options: tls { cert, key, authority } (PEM texts) for HTTPS, the authority served as
// /fruitmerge-ca.crt; collector, the URL of the collector that the
// page's posts to /ev are passed on to (plain HTTP: one on this machine).
export function startServer(folder, host, wantedPort, options = {}) {
  const root = resolve(folder);
  const settings = { authority: options.tls && options.tls.authority };
  if (options.collector) {
    settings.collector = new URL(options.collector);
    if (settings.collector.protocol !== "http:") throw new Error("--collector: an http:// URL of a collector on this machine");
    pointPageAt("/ev")(readFileSync(join(root, "index.html")));
  }
  const serve = (request, response) => handle(root, request, response, settings);
  const server = options.tls ? createTlsServer({ cert: options.tls.cert, key: options.tls.key }, serve)
                             : createServer(serve);
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(wantedPort, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const named = {};
  for (const name of ["--tls", "--collector"]) {
    const at = args.indexOf(name);
    if (at >= 0) {
      if (at + 1 >= args.length) throw new Error(`${name} needs a value`);
      named[name] = args[at + 1];
      args.splice(at, 2);
    }
  }
  const root = resolve(args[0] || "build/web");
  const address = args[1] || "127.0.0.1";
  const port = Number(args[2] ?? 8080);
  const tls = named["--tls"] && {
    cert: readFileSync(join(named["--tls"], "server.pem")),
    key: readFileSync(join(named["--tls"], "server-key.pem")),
    authority: readFileSync(join(named["--tls"], "ca.pem")),
  };
  const server = await startServer(root, address, port, { tls, collector: named["--collector"] });
  const { port: taken } = server.address();
  const shown = address.includes(":") ? `[${address}]` : address;
  console.log(`serving ${tls ? "https" : "http"}://${shown}:${taken}/ from ${root}` +
              (named["--collector"] ? `, posts to /ev passed on to ${named["--collector"]}` : "") + " (Ctrl-C stops)");
}
