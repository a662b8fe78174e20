// Plays the web build in Debian's headless chromium, posing as a phone held upright, and checks
// what a player would see: the start screen, a round started by a touch, fruits dropped and merged,
// the round's events at a local collector, and the best score still there after a reload. Then it
// measures the download, the time to the first frame and the frame time with a pile of ~150 fruits.
//
//   node web/test/play.mjs [--shots FOLDER] [--out FOLDER]
// --shots writes the start, play and end screens there (docs/ for the README); --out (default
// build/web-test) holds the report and the screenshots of this run.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] ? resolve(process.argv[i + 1]) : fallback;
};
const out = option("--out", join(tree, "build/web-test"));
const shots = option("--shots", null);
const webDir = join(tree, "build/web");
const collectorProgram = join(tree, "build/default/tools/collector/fruitmerge-collector");
const phone = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const phoneAgent =
  "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
  "Chrome/126.0 Mobile Safari/537.36";

const started = Date.now();
const say = (text) => console.log(`web-test [${((Date.now() - started) / 1000).toFixed(1)} s] ${text}`);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const failures = [];
function check(ok, what) {
  say(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

// Waits until `probe` gives a true value, at most `ms`; returns the last value.
async function waitFor(probe, ms, every = 100) {
  const until = Date.now() + ms;
  let value;
  while (Date.now() < until) {
    value = await probe();
    if (value) return value;
    await sleep(every);
  }
  return value;
}

function startCollector(folder) {
  const child = spawn(collectorProgram, ["--port", "0", "--db", join(folder, "events.db"),
                                         "--max-seconds", "900"], { stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  let port = null;
  const read = (chunk) => {
    for (const line of chunk.toString().split("\n").filter(Boolean)) {
      lines.push(line);
      const m = line.match(/listening on 127\.0\.0\.1:(\d+)/);
      if (m) port = Number(m[1]);
    }
  };
  child.stdout.on("data", read);
  child.stderr.on("data", read);
  return { child, lines, port: () => port };
}

// What a first visit downloads: every file the page and its service worker fetch, as built and
// as the server sends it (the brotli copy made at build time).
function downloadSizes() {
  const files = {};
  let raw = 0, sent = 0;
  for (const name of readdirSync(webDir)) {
    if (/\.(br|gz)$/.test(name) || /^icon-/.test(name)) continue;
    const bytes = statSync(join(webDir, name)).size;
    let packed = bytes;
    try { packed = Math.min(bytes, statSync(join(webDir, `${name}.br`)).size); } catch {}
    files[name] = { bytes, sent: packed };
    raw += bytes;
    sent += packed;
  }
  return { files, bytes: raw, sent };
}

async function main() {
  mkdirSync(out, { recursive: true });
  if (shots) mkdirSync(shots, { recursive: true });
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-web-test-"));
  const report = {};
  let browser, server, collector;
  try {
    report.download = downloadSizes();
    say(`download: ${(report.download.sent / 1e6).toFixed(2)} MB with brotli ` +
        `(${(report.download.bytes / 1e6).toFixed(2)} MB as built)`);

    collector = startCollector(scratch);
    const collectorPort = await waitFor(() => collector.port(), 10000);
    if (!check(Boolean(collectorPort), "the local collector listens")) return report;
    server = await startServer(webDir, "127.0.0.1", 0);
    const page0 = `http://127.0.0.1:${server.address().port}/`;
    const gameUrl = `${page0}?seed=7&collector=${encodeURIComponent(`http://127.0.0.1:${collectorPort}/ev`)}`;
    say(`page ${page0}, collector on port ${collectorPort}`);

    const args = ["--headless", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run",
                  "--enable-unsafe-swiftshader", "--autoplay-policy=user-gesture-required"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({
      executablePath: "/usr/bin/chromium", headless: false, args,
      userDataDir: join(scratch, "profile"), protocolTimeout: 120000,
    });
    const page = await browser.newPage();
    await page.emulate({ viewport: phone, userAgent: phoneAgent });
    const consoleLines = [];
    page.on("console", (m) => consoleLines.push(m.text()));
    page.on("pageerror", (e) => consoleLines.push(`page error: ${e.message}`));

    const probe = async () => JSON.parse(await page.evaluate(() =>
      window.Module && Module._fruitmerge_probe ? Module.UTF8ToString(Module._fruitmerge_probe()) : "{}"));
    // Drawing pixels (y up) to the page's CSS pixels, where touches land.
    const toPage = async (point) => page.evaluate(({ x, y }) => {
      const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return { x: r.left + (x / c.width) * r.width, y: r.top + (1 - y / c.height) * r.height };
    }, point);
    const tap = async (x, y) => {
      await page.touchscreen.touchStart(x, y);
      await sleep(60);
      await page.touchscreen.touchEnd();
    };
    const frames = () => page.evaluate(() => (window.Module && Module.fruitmergeGame ? Module.fruitmergeGame.frames : 0));
    const shoot = async (name) => {
      const png = await page.screenshot({ type: "png" });
      writeFileSync(join(out, `web-${name}.png`), png);
      if (shots) writeFileSync(join(shots, `web-${name}.png`), png);
    };

    // ---- start screen ----
    await page.goto(gameUrl, { waitUntil: "load" });
    const drawn = await waitFor(async () => (await frames()) > 10, 90000);
    if (!check(Boolean(drawn), "the game draws frames in the page")) return report;
    report.firstFrameMs = await page.evaluate(() => Module.fruitmergeGame.firstFrameMs);
    say(`first frame ${report.firstFrameMs.toFixed(0)} ms after the navigation started`);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
               ratio: Module.renderPixelRatio(devicePixelRatio), device: devicePixelRatio, scrollable: document.scrollingElement.scrollHeight > innerHeight,
               touchAction: getComputedStyle(c).touchAction };
    });
    report.canvas = canvas;
    check(canvas.height > canvas.width && Math.abs(canvas.width - canvas.cssWidth * canvas.ratio) <= 1 &&
          Math.abs(canvas.height - canvas.cssHeight * canvas.ratio) <= 1 &&
          canvas.ratio >= 1.5 && canvas.ratio <= Math.min(2, canvas.device),
          `a portrait canvas at the page's pixel ratio, 1.5 to 2 and at most the device's ` +
          `(${canvas.width}x${canvas.height} pixels for ${canvas.cssWidth}x${canvas.cssHeight} CSS ` +
          `pixels at ${canvas.ratio.toFixed(2)}, the device at ${canvas.device})`);
    check(!canvas.scrollable && canvas.touchAction === "none", "no scrolling or zooming on drag");
    let state = await waitFor(async () => { const s = await probe(); return s.startButton ? s : null; }, 15000);
    if (!check(Boolean(state && state.startButton && !state.playing), "the start screen shows its start button")) return report;
    await sleep(500);
    await shoot("start");

    // ---- a round ----
    const start = await toPage(state.startButton);
    await tap(start.x, start.y);
    const playing = await waitFor(async () => (await probe()).playing, 10000);
    if (!check(Boolean(playing), "a touch on the start button starts a round")) return report;
    const audio = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
    check(audio === "running", `the first touch resumed the audio (${audio})`);

    let firstDropFruits = (await probe()).fruits, dropped = 0, maxFruits = 0, largest = -1, score = 0;
    let shotPlay = false;
    const roundUntil = Date.now() + 240000;
    while (Date.now() < roundUntil) {
      state = await probe();
      if (state.error) throw new Error(`the game's probe failed: ${state.error}`);
      if (!state.playing) break;
      maxFruits = Math.max(maxFruits, state.fruits);
      largest = Math.max(largest, state.largestKind);
      score = Math.max(score, state.score);
      if (!state.waiting) { // the next fruit comes half a second after a drop
        await sleep(50);
        continue;
      }
      // Every fruit in the very middle: they stack into a column that reaches the line within a
      // minute (fruits spread across the bowl merge and settle for many minutes).
      const x = phone.width / 2;
      await page.touchscreen.touchStart(x, phone.height * 0.25);
      await sleep(40);
      await page.touchscreen.touchMove(x, phone.height * 0.25);
      await sleep(40);
      await page.touchscreen.touchEnd();
      dropped++;
      if (!shotPlay && dropped === 14) {
        await sleep(1200);
        await shoot("play");
        shotPlay = true;
      }
      await sleep(100);
    }
    say(`${dropped} drops: up to ${maxFruits} fruits in the bowl, largest kind ${largest}, score ${score}`);
    check(maxFruits > firstDropFruits + 3, "fruits drop into the bowl");
    check(score > 0 && largest > 0, "fruits merge (the score rose and larger kinds appeared)");
    const ended = await waitFor(async () => { const s = await probe(); return !s.playing && s.restartButton ? s : null; }, 20000);
    if (!check(Boolean(ended), "the round ends with the end screen")) return report;
    await sleep(2500); // the score bar counts up
    await shoot("end");
    const best = (await probe()).best;
    check(best > 0, `the best score is kept (${best})`);
    const saved = await waitFor(() => page.evaluate(() => {
      const s = Module.fruitmergeStorage;
      return s && !s.busy && s.done >= s.asked && s.done > 0;
    }), 10000);
    check(Boolean(saved), "the data folder was saved to the page's storage");

    // ---- the kit's events ----
    const startLevel = await waitFor(() => collector.lines.some((l) => /start_level/.test(l)), 60000, 250);
    check(Boolean(startLevel), "the collector received start_level from the page");
    report.collectorLines = collector.lines.slice(0, 20);

    // ---- reload ----
    await page.reload({ waitUntil: "load" });
    await waitFor(async () => (await frames()) > 10, 60000);
    const after = await waitFor(async () => { const s = await probe(); return s.startButton ? s : null; }, 15000);
    check(Boolean(after) && after.best === best, `after a reload the best score is still ${best} (${after && after.best})`);

    // ---- the page hidden and shown again, as when the phone is locked ----
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    const askedBefore = await page.evaluate(() => (Module.fruitmergeStorage ? Module.fruitmergeStorage.asked : 0));
    await setHidden(true);
    await sleep(300);
    const hiddenFrom = await frames();
    await sleep(700);
    const hiddenTo = await frames();
    const askedHidden = await page.evaluate(() => (Module.fruitmergeStorage ? Module.fruitmergeStorage.asked : 0));
    await setHidden(false);
    const resumed = await waitFor(async () => (await frames()) > hiddenTo + 5, 5000);
    check(hiddenTo === hiddenFrom && askedHidden > askedBefore && Boolean(resumed),
          "hiding the page pauses the game and saves the data folder; showing it resumes the game");

    // ---- a pile of ~150 fruits ----
    await page.goto(`${page0}?scene=${encodeURIComponent("Demo/PhysicsPlayground")}`, { waitUntil: "load" });
    await waitFor(async () => (await frames()) > 10, 60000);
    for (let i = 0; i < 150; i++) {
      await tap(phone.width * (0.25 + 0.5 * ((i * 0.618) % 1)), phone.height * 0.22);
      await sleep(30);
    }
    await sleep(6000);
    const pile = await page.evaluate(async () => {
      const g = Module.fruitmergeGame;
      const from = g.frames;
      const t0 = performance.now();
      await new Promise((done) => setTimeout(done, 4000));
      const n = g.frames - from;
      const work = g.frameMs.slice(-n).sort((a, b) => a - b);
      const mean = work.reduce((a, b) => a + b, 0) / Math.max(1, work.length);
      return { bodies: g.bodies, frames: n, intervalMs: (performance.now() - t0) / Math.max(1, n),
               workMeanMs: mean, workMedianMs: work[Math.floor(work.length / 2)],
               workP95Ms: work[Math.floor(work.length * 0.95)] };
    });
    report.pile = pile;
    say(`pile of ${pile.bodies} bodies: frame work ${pile.workMeanMs.toFixed(2)} ms mean, ` +
        `${pile.workMedianMs.toFixed(2)} ms median, ${pile.workP95Ms.toFixed(2)} ms p95; ` +
        `one frame every ${pile.intervalMs.toFixed(1)} ms`);
    check(pile.bodies >= 120, "the pile holds about 150 fruits");
    const errors = consoleLines.filter((l) => /page error|Aborted|exception/i.test(l));
    check(errors.length === 0, `no errors on the page's console${errors.length ? ": " + errors.slice(0, 3).join(" | ") : ""}`);
    report.console = consoleLines.slice(-40);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.close();
    if (collector) collector.child.kill("SIGTERM");
    report.failures = failures;
    writeFileSync(join(out, "report.json"), JSON.stringify(report, null, 2));
    rmSync(scratch, { recursive: true, force: true });
  }
  return report;
}

const report = await main().catch((e) => {
  failures.push(String(e && e.stack ? e.stack : e));
  console.error(e);
  return {};
});
say(failures.length ? `FAILED: ${failures.length} check(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
