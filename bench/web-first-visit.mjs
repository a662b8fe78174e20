// A player's first visit from a link on a slow phone: the web build served with its compressed
// files (web/serve.mjs), a cold cache (a fresh browser context each run), Chromium's throttling as
// Lighthouse's slow 4G phone has it (150 ms round trip, 1.6 Mbps down, 750 kbps up, the CPU 4×
// slower), a phone held upright (390×844, device pixel ratio 2, touch). Each run gives the times
// from the navigation's start to:
//   - the page's first contentful paint (what the browser first shows of the page);
//   - the picture of the start screen shown (where the page has one: its element timing);
//   - the game's own first frame (the program's start screen drawn on the canvas);
//   - the start button live (the program answers where it is), and a round playing after a tap on it;
//   - every sound in (where the page loads sounds after the first frame);
// and the bytes the server sent before the game's first frame and in all. With several builds the
// runs take turns between them, so that the machine's load falls on all of them alike.
//
//   node bench/web-first-visit.mjs [--runs N] [--out FILE] [NAME=FOLDER ...]
// (default: build/web, after `make web`). Writes FILE (default build/bench-web-first-visit.json) and
// prints a Markdown table of the medians, with every run's figure.
import { createRequire } from "node:module";
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "../web/serve.mjs";
import { sleep, waitFor } from "../web/test/checks.mjs";
import { buildsFrom, takeOption } from "./web-builds.mjs";

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "..");
// puppeteer-core is installed for the browser tests (web/test: npm ci).
const puppeteer = createRequire(join(tree, "web/test/package.json"))("puppeteer-core");
const argv = process.argv.slice(2);
const option = (name, fallback) => takeOption(argv, name, fallback);
const runs = Number(option("--runs", 3));
const outFile = resolve(option("--out", join(tree, "build/bench-web-first-visit.json")));
const builds = buildsFrom(argv, tree);
// Lighthouse's "slow 4G" phone; Chromium takes the throughputs in bytes per second.
const link = { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 93750 };
const cpuSlowdown = 4;
const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// The server, with the time and size of every answer's body as sent (compressed where it was).
async function countingServer(folder) {
  const server = await startServer(folder, "127.0.0.1", 0);
  const sent = [];
  server.prependListener("request", (request, response) => {
    const end = response.end.bind(response);
    response.end = (body, ...rest) => {
      sent.push({ at: Date.now(), url: request.url, bytes: body ? Buffer.byteLength(body) : 0 });
      return end(body, ...rest);
    };
  });
  return { server, sent, url: `http://127.0.0.1:${server.address().port}/` };
}

// Set in the page before anything of its own runs: notes, on the page's clock, when the program
// first says where its start button is (polled every 50 ms, as a finger would find it).
function watchStart() {
  window.benchStart = { buttonMs: null, pictureMs: null };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      if (e.identifier === "start-screen") window.benchStart.pictureMs = e.renderTime || e.loadTime;
  }).observe({ type: "element", buffered: true });
  const poll = setInterval(() => {
    try {
      if (!window.Module || !Module._fruitmerge_probe) return;
      const state = JSON.parse(Module.UTF8ToString(Module._fruitmerge_probe()));
      if (state.startButton) {
        window.benchStart.buttonMs = performance.now();
        window.benchStart.button = state.startButton;
        clearInterval(poll);
      }
    } catch {}
  }, 50);
}

async function visit(browser, build) {
  const web = await countingServer(build.folder);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.emulate({
      viewport: phone,
      userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
                 "Chrome/126.0 Mobile Safari/537.36",
    });
    const session = await page.createCDPSession();
    await session.send("Network.enable");
    await session.send("Network.setCacheDisabled", { cacheDisabled: false });
    await session.send("Network.emulateNetworkConditions", link);
    await session.send("Emulation.setCPUThrottlingRate", { rate: cpuSlowdown });
    await page.evaluateOnNewDocument(watchStart);
    const begun = Date.now();
    await page.goto(`${web.url}?seed=7&collector=${encodeURIComponent("http://127.0.0.1:9/ev")}`,
                    { waitUntil: "domcontentloaded", timeout: 120000 });
    const started = await waitFor(() => page.evaluate(() => window.benchStart.button || null), 120000, 250);
    if (!started) throw new Error(`${build.name}: no start button within 120 s`);
    const times = await page.evaluate(() => {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      return {
        navigationStart: performance.timeOrigin,
        contentfulPaintMs: paint ? paint.startTime : null,
        pictureMs: window.benchStart.pictureMs,
        firstFrameMs: Module.fruitmergeGame ? Module.fruitmergeGame.firstFrameMs : null,
        buttonMs: window.benchStart.buttonMs,
      };
    });
    // A tap on the start button, where the player sees it; the round is on when the program says so.
    const at = await page.evaluate(({ x, y }) => {
      const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return { x: r.left + (x / c.width) * r.width, y: r.top + (1 - y / c.height) * r.height };
    }, started);
    await page.touchscreen.touchStart(at.x, at.y);
    await sleep(60);
    await page.touchscreen.touchEnd();
    const playing = await waitFor(() => page.evaluate(() => {
      const s = JSON.parse(Module.UTF8ToString(Module._fruitmerge_probe()));
      return s.playing ? performance.now() : null;
    }), 30000, 100);
    // The sounds, where the page loads them after the first frame.
    const soundsMs = await waitFor(() => page.evaluate(() => {
      const s = Module.fruitmergeSounds;
      return s === undefined ? -1 : s.allInMs || null;
    }), 60000, 250);
    const firstFrameAt = times.navigationStart + times.firstFrameMs;
    const bytesBefore = web.sent.filter((s) => s.at <= firstFrameAt).reduce((n, s) => n + s.bytes, 0);
    await sleep(500);
    return {
      contentfulPaintMs: times.contentfulPaintMs,
      startPictureMs: times.pictureMs,
      firstFrameMs: times.firstFrameMs,
      startButtonMs: times.buttonMs,
      playingMs: playing,
      soundsInMs: soundsMs > 0 ? soundsMs : null,
      bytesBeforeFirstFrame: bytesBefore,
      bytesInAll: web.sent.reduce((n, s) => n + s.bytes, 0),
      requests: web.sent.length,
      wallSeconds: (Date.now() - begun) / 1000,
    };
  } finally {
    await context.close().catch(() => {});
    web.server.closeAllConnections();
    web.server.close();
  }
}

const args = ["--headless", "--disable-gpu", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run",
              "--enable-unsafe-swiftshader"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args,
                                         protocolTimeout: 180000 });
const results = new Map(builds.map((b) => [b.name, []]));
const load = loadavg()[0];
try {
  for (let run = 0; run < runs; run++) {
    // Each run starts with another build, so no build always goes first.
    for (let i = 0; i < builds.length; i++) {
      const build = builds[(i + run) % builds.length];
      const r = await visit(browser, build);
      results.get(build.name).push(r);
      console.error(`web-first-visit: ${build.name}: paint ${Math.round(r.contentfulPaintMs)} ms, ` +
                    `picture ${r.startPictureMs === null ? "none" : Math.round(r.startPictureMs) + " ms"}, ` +
                    `first frame ${Math.round(r.firstFrameMs)} ms, playing ${Math.round(r.playingMs)} ms, ` +
                    `${(r.bytesBeforeFirstFrame / 1e6).toFixed(2)} MB before it, ${(r.bytesInAll / 1e6).toFixed(2)} MB in all`);
    }
  }
} finally {
  await browser.close().catch(() => {});
}

const median = (values) => {
  const v = values.filter((x) => x !== null).sort((a, b) => a - b);
  return v.length ? v[Math.floor((v.length - 1) / 2)] : null;
};
const fields = [
  ["contentfulPaintMs", "first contentful paint", "s"],
  ["startPictureMs", "the start screen's picture shown", "s"],
  ["firstFrameMs", "game's first frame", "s"],
  ["startButtonMs", "start button live", "s"],
  ["playingMs", "a round playing after the tap", "s"],
  ["soundsInMs", "every sound in", "s"],
  ["bytesBeforeFirstFrame", "bytes sent before the first frame", "MB"],
  ["bytesInAll", "bytes sent in all", "MB"],
];
const shown = (v, unit) => (v === null || v === undefined ? "—" : unit === "s" ? (v / 1000).toFixed(2) : (v / 1e6).toFixed(2));
const report = { date: new Date().toISOString(), loadAverage: load, runs, link, cpuSlowdown, phone,
                 builds: Object.fromEntries(builds.map((b) => [b.name, { folder: b.folder, runs: results.get(b.name) }])) };
mkdirSync(dirname(outFile), { recursive: true });
writeFileSync(outFile, JSON.stringify(report, null, 2));

console.log(`| Measure (median of ${runs}; each run) | ${builds.map((b) => b.name).join(" | ")} |`);
console.log(`|---|${builds.map(() => "---").join("|")}|`);
for (const [key, label, unit] of fields) {
  const cells = builds.map((b) => {
    const list = results.get(b.name).map((r) => r[key]);
    return `${shown(median(list), unit)} ${unit} (${list.map((v) => shown(v, unit)).join(", ")})`;
  });
  console.log(`| ${label} | ${cells.join(" | ")} |`);
}
console.log(`\nload average ${load.toFixed(1)} at the start; ${runs} cold first visits a build, taking turns`);
