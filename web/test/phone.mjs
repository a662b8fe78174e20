// Checks the web build as a player meets it from a link on a phone (touch, device pixel ratio 3),
// at 360×640, 390×844 and 412×915: the bytes a first and a second visit cost, the game starting
// again with the server gone (its service worker) and a new build taking the old one's place, the
// install check of the browser, the sound stopped while the page is hidden, the canvas on whole
// pixels and within its pixel budget, a clear message when the game cannot start or stops, and a
// round's end kept in the page's storage when the tab is closed on the end screen.
//
//   node web/test/phone.mjs [--out FOLDER]     (report.json there; default build/web-test/phone)
import { checks, sleep, waitFor } from "./checks.mjs";
import { frames, probe, startRound } from "./game-page.mjs";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const at = process.argv.indexOf("--out");
const out = at > 0 ? resolve(process.argv[at + 1]) : join(tree, "build/web-test/phone");
const webDir = join(tree, "build/web");
const phones = [
  { width: 360, height: 640 },
  { width: 390, height: 844 },
  { width: 412, height: 915 },
];
const firstVisitLimit = 2.5e6;
const secondVisitLimit = 50e3;
// Where no collector listens: the kit keeps every event in the page's storage.
const noCollector = encodeURIComponent("http://127.0.0.1:9/ev");

const { say, check, failures } = checks("web-phone");

// The web server, counting the bytes of every answer's body as sent (compressed where it was).
async function countingServer(folder = webDir, port = 0) {
  const server = await startServer(folder, "127.0.0.1", port);
  const counted = { bytes: 0, answers: 0, notModified: 0 };
  server.prependListener("request", (request, response) => {
    const end = response.end.bind(response);
    response.end = (body, ...rest) => {
      counted.answers++;
      if (response.statusCode === 304) counted.notModified++;
      if (body) counted.bytes += Buffer.byteLength(body);
      return end(body, ...rest);
    };
  });
  const stop = () => new Promise((done) => {
    server.closeAllConnections();
    server.close(() => done());
  });
  return { server, counted, url: `http://127.0.0.1:${server.address().port}/`, stop };
}

async function launch(profile) {
  const args = ["--headless", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--enable-unsafe-swiftshader", "--autoplay-policy=user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args,
                            userDataDir: profile, protocolTimeout: 120000 });
}

async function openPhone(browser, size) {
  const page = await browser.newPage();
  await page.emulate({
    viewport: { ...size, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
               "Chrome/126.0 Mobile Safari/537.36",
  });
  return page;
}


async function visits(size, report) {
  const tag = `${size.width}x${size.height}`;
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-phone-"));
  const web = await countingServer();
  const browser = await launch(join(scratch, "profile"));
  try {
    const page = await openPhone(browser, size);
    const url = `${web.url}?collector=${noCollector}`;
    await page.goto(url, { waitUntil: "load" });
    const drawn = await waitFor(async () => (await frames(page)) > 10, 90000);
    if (!check(Boolean(drawn), `${tag}: the game draws frames`)) return;
    // The first visit ends when the service worker holds the game.
    const kept = await page.evaluate(async () => {
      const worker = await navigator.serviceWorker.ready;
      for (let i = 0; i < 100 && !navigator.serviceWorker.controller; i++)
        await new Promise((done) => setTimeout(done, 100));
      return Boolean(worker.active && navigator.serviceWorker.controller);
    });
    check(kept, `${tag}: the service worker keeps the game and controls the page`);
    const first = web.counted.bytes;
    report[tag] = { firstVisitBytes: first };
    check(first <= firstVisitLimit, `${tag}: a first visit sends ${(first / 1e6).toFixed(2)} MB (at most ${firstVisitLimit / 1e6} MB)`);

    const session = await page.createCDPSession();
    const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
    check(installabilityErrors.length === 0,
          `${tag}: the browser finds the game installable${installabilityErrors.length ? ": " + installabilityErrors.map((e) => e.errorId).join(", ") : ""}`);

    web.counted.bytes = 0;
    await page.goto(url, { waitUntil: "load" });
    await waitFor(async () => (await frames(page)) > 10, 60000);
    const second = web.counted.bytes;
    report[tag].secondVisitBytes = second;
    check(second <= secondVisitLimit, `${tag}: a second visit sends ${(second / 1e3).toFixed(1)} KB (at most ${secondVisitLimit / 1e3} KB)`);

    // Sound: a touch starts it, a hidden page stops it, the page shown again brings it back.
    check(await startRound(page), `${tag}: a touch on the start button starts a round`);
    const audioState = () => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    const playing = await waitFor(async () => (await audioState()) === "running", 5000);
    await setHidden(true);
    const quiet = await waitFor(async () => (await audioState()) === "suspended", 3000);
    await setHidden(false);
    const back = await waitFor(async () => (await audioState()) === "running", 3000);
    check(Boolean(playing && quiet && back), `${tag}: the sound stops while the page is hidden and comes back after`);

    // The HUD: every part there, inside the canvas, none covering another.
    const hud = (await probe(page)).hud || {};
    const parts = Object.entries(hud);
    const screen = (await probe(page)).screen;
    const inside = ([, r]) => r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.width + 0.5 &&
      r.y + r.height <= screen.height + 0.5;
    const covered = [];
    for (let i = 0; i < parts.length; i++)
      for (let j = i + 1; j < parts.length; j++) {
        const [a, ra] = parts[i], [b, rb] = parts[j];
        if (ra.x < rb.x + rb.width && rb.x < ra.x + ra.width && ra.y < rb.y + rb.height && rb.y < ra.y + ra.height)
          covered.push(`${a}/${b}`);
      }
    report[tag].hud = hud;
    check(parts.length === 5 && parts.every(inside) && covered.length === 0,
          `${tag}: the HUD's ${parts.length} parts lie inside the canvas and none covers another` +
          (covered.length ? ` (${covered.join(", ")})` : ""));

    // The HUD and the canvas on whole pixels (no half-covered edge lines).
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, drawnWidth: c.width, drawnHeight: c.height };
    });
    check([canvas.left, canvas.top, canvas.width, canvas.height].every(Number.isInteger),
          `${tag}: the canvas lies on whole CSS pixels (${JSON.stringify(canvas)})`);
    // Drawn at no more than 2 pixels per CSS pixel and within the page's pixel budget, at least
    // at the CSS size (a phone at 3 would otherwise lose frames to the pixel count).
    const drawnPixels = canvas.drawnWidth * canvas.drawnHeight;
    report[tag].drawn = `${canvas.drawnWidth}x${canvas.drawnHeight}`;
    check(canvas.drawnWidth <= 2 * canvas.width && canvas.drawnWidth >= canvas.width && drawnPixels <= 750000 * 1.01 &&
          Math.abs(canvas.drawnWidth / canvas.width - canvas.drawnHeight / canvas.height) < 0.01,
          `${tag}: the canvas is drawn at ${canvas.drawnWidth}x${canvas.drawnHeight} (at most 2 per CSS pixel, 750 000 pixels)`);

    // Offline: the server gone, a reload plays from the kept copy.
    await web.stop();
    await page.reload({ waitUntil: "load" });
    const offline = await waitFor(async () => (await frames(page)) > 10, 60000);
    check(Boolean(offline) && (await startRound(page)), `${tag}: with the server gone, a reload starts the game and a round`);
  } finally {
    await browser.close().catch(() => {});
    await web.stop().catch(() => {});
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A start that cannot succeed shows why, instead of "Loading…" for ever.
async function failedStarts(report) {
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-phone-"));
  const web = await countingServer();
  const browser = await launch(join(scratch, "profile"));
  const cases = [
    { what: "an unknown ?scene=", query: "?scene=NoSuchScene", expect: /could not start.*NoSuchScene/s },
    { what: "the wasm missing", query: "", block: /\.wasm$/, expect: /could not be loaded/ },
    { what: "the packed data missing", query: "", block: /\.data$/, expect: /could not be loaded/ },
    { what: "the damaged wasm", query: "", damage: /\.wasm$/, expect: /could not be loaded|could not start/ },
    { what: "no WebAssembly", query: "", noWasm: true, expect: /no WebAssembly/ },
    { what: "an abort while playing", query: "", abortAfterStart: true, expect: /The game stopped: .*test's abort/ },
  ];
  report.failedStarts = {};
  try {
    for (const c of cases) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setRequestInterception(true);
      page.on("request", (request) => {
        if (c.block && c.block.test(request.url())) request.abort();
        else if (c.damage && c.damage.test(request.url()))
          request.respond({ status: 200, contentType: "application/wasm", body: Buffer.from("not a program") });
        else request.continue();
      });
      if (c.noWasm) await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
      await page.goto(web.url + c.query, { waitUntil: "load" });
      if (c.abortAfterStart) {
        await waitFor(async () => (await frames(page)) > 10, 60000);
        // The runtime's own abort, as a failed assertion or a memory fault in the program calls it.
        await page.evaluate(() => { try { abort("a test's abort"); } catch {} });
      }
      const text = await waitFor(async () => {
        const t = await page.evaluate(() => document.getElementById("status").textContent);
        return c.expect.test(t) ? t : null;
      }, 30000, 250);
      report.failedStarts[c.what] = text;
      check(Boolean(text), `a failed start with ${c.what} says so (${text})`);
      await context.close();
    }
  } finally {
    await browser.close().catch(() => {});
    await web.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A tab closed the moment the end screen shows keeps the round's end in the page's storage.
async function closedTab(size, report) {
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-phone-"));
  const web = await countingServer();
  const browser = await launch(join(scratch, "profile"));
  try {
    let page = await openPhone(browser, size);
    const url = `${web.url}?seed=7&collector=${noCollector}`;
    await page.goto(url, { waitUntil: "load" });
    await waitFor(async () => (await frames(page)) > 10, 90000);
    if (!check(await startRound(page), "closed tab: a round starts")) return;
    // Every fruit in the middle: a column that reaches the line within a minute.
    const until = Date.now() + 240000;
    let ended = null;
    while (Date.now() < until) {
      const s = await probe(page);
      if (!s.playing && s.restartButton) { ended = s; break; }
      if (s.playing && s.waiting) {
        await page.touchscreen.touchStart(size.width / 2, size.height * 0.25);
        await sleep(40);
        await page.touchscreen.touchEnd();
      }
      await sleep(60);
    }
    if (!check(Boolean(ended), "closed tab: the round ends with the end screen")) return;
    // What the page held when it closed: whether the round's end was in a file yet, and the copies
    // to the page's storage asked for and done.
    const atClose = await page.evaluate(() => ({
      storage: Object.fromEntries(["asked", "done", "filesAsked", "filesDone", "failed"]
                                    .map((key) => [key, Module.fruitmergeStorage[key]])),
      endLevelInMemory: FS.readdir("/data").some((name) => {
        try { return new TextDecoder("latin1").decode(FS.readFile(`/data/${name}`)).includes("end_level"); } catch { return false; }
      }),
    }));
    await page.close();
    page = await openPhone(browser, size);
    await page.goto(url, { waitUntil: "load" });
    await waitFor(async () => (await frames(page)) > 2, 60000);
    const found = await page.evaluate(() => {
      const seen = [];
      const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
          if (name === "." || name === "..") continue;
          const path = `${dir}/${name}`;
          if (FS.isDir(FS.stat(path).mode)) walk(path);
          else if (new TextDecoder("latin1").decode(FS.readFile(path)).includes("end_level")) seen.push(path);
        }
      };
      walk("/data");
      return seen;
    });
    report.closedTab = { score: ended.score, filesWithEndLevel: found, atClose };
    check(found.length > 0, `closed tab: the round's end_level is in the page's storage after the tab closed (${found.join(", ")})`);
  } finally {
    await browser.close().catch(() => {});
    await web.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A build made from this one that differs in its program: a new name for fruitmerge.js, the page
// and the service worker naming it, the worker's version changed (what a new `make web` gives).
function makeNextBuild(from, to) {
  cpSync(from, to, { recursive: true });
  let page = readFileSync(join(to, "index.html"), "utf8");
  const old = page.match(/fruitmerge\.[0-9a-f]{12}\.js/)[0];
  const bytes = Buffer.concat([readFileSync(join(to, old)), Buffer.from("\n// the next build\n")]);
  const next = `fruitmerge.${createHash("sha256").update(bytes).digest("hex").slice(0, 12)}.js`;
  writeFileSync(join(to, next), bytes);
  page = page.replaceAll(old, next);
  let worker = readFileSync(join(to, "sw.js"), "utf8").replaceAll(old, next);
  const version = worker.match(/const version = "([0-9a-f]+)"/)[1];
  const nextVersion = createHash("sha256").update(version + next).digest("hex").slice(0, 12);
  worker = worker.replace(`const version = "${version}"`, `const version = "${nextVersion}"`);
  for (const name of readdirSync(to)) if (/^(index\.html|sw\.js)\.(br|gz)$/.test(name)) unlinkSync(join(to, name));
  writeFileSync(join(to, "index.html"), page);
  writeFileSync(join(to, "sw.js"), worker);
  return { old, next, version: nextVersion };
}

// A new build served: the next visit runs it, its worker keeps it in place of the old one, and an
// offline start afterwards runs the new build.
async function newBuild(size, report) {
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-phone-"));
  const next = makeNextBuild(webDir, join(scratch, "next"));
  let web = await countingServer();
  const port = web.server.address().port;
  const browser = await launch(join(scratch, "profile"));
  try {
    const page = await openPhone(browser, size);
    const url = `${web.url}?collector=${noCollector}`;
    const program = () => page.evaluate(() => [...document.scripts].map((s) => s.src).find((s) => /fruitmerge\./.test(s)));
    await page.goto(url, { waitUntil: "load" });
    await waitFor(async () => (await frames(page)) > 10, 90000);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await waitFor(() => page.evaluate(() => Boolean(navigator.serviceWorker.controller)), 10000);
    await web.stop();
    web = await countingServer(join(scratch, "next"), port);
    await page.reload({ waitUntil: "load" });
    await waitFor(async () => (await frames(page)) > 10, 60000);
    const running = await program();
    // The page asks for the worker at once; chromium has been seen to start that check up to a
    // minute later (the time it took is in the report).
    const swapped = Date.now();
    const kept = await waitFor(() => page.evaluate(async (name) => {
      const names = await caches.keys();
      const holds = names.length === 1 && Boolean(await (await caches.open(names[0])).match(name));
      return holds ? names : null;
    }, next.next), 90000, 250);
    report.newBuild = { running, kept, secondsToKeepIt: (Date.now() - swapped) / 1000 };
    check(running.endsWith(next.next) && Boolean(kept) && kept[0].endsWith(next.version),
          `a new build served: the next visit runs it (${next.next}) and the worker keeps it alone (${kept})`);
    await web.stop();
    await page.reload({ waitUntil: "load" });
    const offline = await waitFor(async () => (await frames(page)) > 10, 60000);
    check(Boolean(offline) && (await program()).endsWith(next.next), "offline after that, the new build starts");
  } finally {
    await browser.close().catch(() => {});
    await web.stop().catch(() => {});
    rmSync(scratch, { recursive: true, force: true });
  }
}

const report = {};
try {
  mkdirSync(out, { recursive: true });
  for (const size of phones) await visits(size, report);
  await newBuild(phones[1], report);
  await failedStarts(report);
  await closedTab(phones[1], report);
} catch (e) {
  failures.push(String(e && e.stack ? e.stack : e));
  console.error(e);
}
report.failures = failures;
writeFileSync(join(out, "report.json"), JSON.stringify(report, null, 2));
say(failures.length ? `FAILED: ${failures.length} check(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
