// The page's service worker: keeps this build's files from the first visit so that the game also
// starts offline. The program's files carry their content's hash in their names, so a kept copy is
// always right; the page itself is asked of the server first (a new build names new files) and
// taken from the kept copies when the server cannot be reached. A new build comes with a new
// worker (its version below), which keeps the new files and drops the old ones.
const version = "FRUITMERGE_VERSION";
const files = /*FRUITMERGE_FILES*/[];
const keptName = `fruitmerge-${version}`;

// The kit's posts go straight to the network, without waking this worker: a page that closes
// leaves its last batch behind as a keepalive request, and the browser drops such a request
// when it must first start a stopped worker (which it does after half a minute without work)
// for a page that is gone. Browsers without routes still send posts past the fetch handler.
const postsToTheNetwork = { condition: { requestMethod: "POST" }, source: "network" };

self.addEventListener("install", (event) => {
  const routed = event.addRoutes
    ? event.addRoutes(postsToTheNetwork)
      .catch((e) => console.warn(`fruitmerge: no route for posts: ${e}`))
    : Promise.resolve();
  event.waitUntil(routed.then(() => caches.open(keptName)).then((kept) => kept.addAll(files))
                    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith("fruitmerge-") && name !== keptName)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  // Events go to the collector as POSTs: never through the kept copies.
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  if (request.mode === "navigate") {
    event.respondWith(fetch(request).catch(async () => {
      const kept = await caches.open(keptName);
      return (await kept.match("./")) || Response.error();
    }));
    return;
  }
  event.respondWith(caches.open(keptName).then(async (kept) => {
    return (await kept.match(request, { ignoreSearch: true })) || fetch(request);
  }));
});
