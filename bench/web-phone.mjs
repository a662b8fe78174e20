// The browser build on a phone held upright (390×844, touch) at device pixel ratio 2 and 3, with
// the CPU at full speed and slowed 4× (Chromium's throttling, the renderer's main thread), drawn
// at each resolution the page can choose: the device's own pixel ratio, a cap of 2
// (?pixelratio=), or the page's own choice (at most 2, within its budget of drawing pixels).
// Each run loads the game, starts a round and drops a fruit every 0.7 s across the bowl; after a
// warm-up it records every animation frame's interval and the game's own work per frame
// (Module.fruitmergeGame.frameMs: physics, game and drawing calls). Before the round it takes a
// screenshot of the start screen's small text, whose edge sharpness it gives against the same
// phone drawn at its own ratio. The runs of all choices take turns, so that the machine's load
// falls on all of them alike.
//
//   node bench/web-phone.mjs [--rounds N] [--out FILE] [--cpu N] [--dpr N] [--ratio R] [NAME=FOLDER ...]
// (build/web first: make web). --cpu, --dpr and --ratio keep only the choices with that CPU
// slowdown, device pixel ratio or drawing ratio ("device", "2", "page"). With builds named, each
// choice runs on each build, taking turns (the default: build/web alone). Writes FILE (default
// build/bench-web-phone.json) and prints a Markdown table.
import { createRequire } from "node:module";
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { inflateSync } from "node:zlib";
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
const rounds = Number(option("--rounds", 2));
const outFile = resolve(option("--out", join(tree, "build/bench-web-phone.json")));
const only = { cpu: option("--cpu", null), dpr: option("--dpr", null), ratio: option("--ratio", null) };
const builds = buildsFrom(argv, tree);
const warmupMs = 6000;
const measureMs = 8000;
const size = { width: 390, height: 844 };

// The choices: "device" is the page drawing at the screen's own ratio (as it did before a cap),
// "page" the page's own choice.
let choices = [];
for (const cpu of [1, 4]) {
  for (const ratio of ["device", "2", "page"]) choices.push({ dpr: 3, cpu, ratio });
  for (const ratio of ["device", "page"]) choices.push({ dpr: 2, cpu, ratio });
}
choices = choices.filter((c) => (only.cpu === null || c.cpu === Number(only.cpu)) &&
                                (only.dpr === null || c.dpr === Number(only.dpr)) &&
                                (only.ratio === null || c.ratio === only.ratio));
if (!choices.length) throw new Error("no choice left by --cpu, --dpr and --ratio");
const configs = builds.flatMap((build) => choices.map((c) => ({ ...c, build: build.name })));
const shownRatio = (c) => (c.ratio === "device" ? `${c.dpr} (the screen's)` : c.ratio === "page" ? "the page's choice" : c.ratio);
const buildTag = (c) => (builds.length > 1 ? `${c.build}: ` : "");
const keyOf = (c) => `${buildTag(c)}DPR ${c.dpr}, CPU ${c.cpu}x, drawn at ${shownRatio(c)}`;

// The luminance of a screenshot (8-bit RGB or RGBA PNG, as chromium writes them).
function luminance(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("a PNG of another kind");
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
      const guess = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + x] = (line[x] + guess) & 255;
    }
  }
  const light = new Float64Array(width * height);
  for (let i = 0; i < width * height; i++) {
    light[i] = 0.2126 * rows[i * channels] + 0.7152 * rows[i * channels + 1] + 0.0722 * rows[i * channels + 2];
  }
  return { width, height, light };
}
// How sharp the edges in a picture are: the mean step of luminance between neighbouring screen
// pixels. The same text scaled up from fewer drawing pixels has softer edges, so smaller steps.
function edgeSharpness({ width, height, light }) {
  let sum = 0;
  for (let y = 0; y + 1 < height; y++) {
    for (let x = 0; x + 1 < width; x++) {
      const i = y * width + x;
      sum += Math.abs(light[i + 1] - light[i]) + Math.abs(light[i + width] - light[i]);
    }
  }
  return sum / ((width - 1) * (height - 1));
}

const percentile = (values, p) => {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

async function measure(browser, url, c) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.emulate({
      viewport: { ...size, deviceScaleFactor: c.dpr, isMobile: true, hasTouch: true },
      userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
                 "Chrome/126.0 Mobile Safari/537.36",
    });
    const session = await page.createCDPSession();
    await page.goto(c.ratio === "page" ? url : `${url}&pixelratio=${c.ratio}`, { waitUntil: "load" });
    const probe = async () => JSON.parse(await page.evaluate(() =>
      window.Module && Module._fruitmerge_probe ? Module.UTF8ToString(Module._fruitmerge_probe()) : "{}"));
    const state = await waitFor(async () => { const s = await probe(); return s.startButton ? s : null; }, 60000);
    if (!state) throw new Error("no start button");
    const canvas = await page.evaluate(() => {
      const e = document.getElementById("canvas"), r = e.getBoundingClientRect();
      return { width: e.width, height: e.height, left: r.left, top: r.top, cssWidth: r.width, cssHeight: r.height };
    });
    // The start screen's two lines of small text (at 390×844), as the screen shows them.
    await sleep(500);
    const shot = Buffer.from(await page.screenshot({ clip: { x: 50, y: 355, width: 290, height: 55 } }));
    const sharpness = edgeSharpness(luminance(shot));
    const at = { x: canvas.left + (state.startButton.x / canvas.width) * canvas.cssWidth,
                 y: canvas.top + (1 - state.startButton.y / canvas.height) * canvas.cssHeight };
    await page.touchscreen.touchStart(at.x, at.y);
    await sleep(60);
    await page.touchscreen.touchEnd();
    if (!(await waitFor(async () => (await probe()).playing, 10000))) throw new Error("no round");
    await session.send("Emulation.setCPUThrottlingRate", { rate: c.cpu });

    let drop = 0;
    const dropFruit = async () => {
      const x = size.width * (0.15 + 0.7 * (((drop++ * 3) % 8) / 7));
      await page.touchscreen.touchStart(x, size.height * 0.25);
      await sleep(40);
      await page.touchscreen.touchEnd();
    };
    const play = async (ms) => {
      const until = Date.now() + ms;
      while (Date.now() < until) {
        await dropFruit();
        await sleep(660);
      }
    };
    await play(warmupMs);
    const before = await page.evaluate(() => {
      window.benchFrames = [];
      const step = (t) => { window.benchFrames.push(t); requestAnimationFrame(step); };
      requestAnimationFrame(step);
      return Module.fruitmergeGame.frames;
    });
    await play(measureMs);
    const got = await page.evaluate((before) => {
      const g = Module.fruitmergeGame;
      const n = Math.min(g.frames - before, g.frameMs.length);
      return { times: window.benchFrames.slice(), work: g.frameMs.slice(g.frameMs.length - n), bodies: g.bodies };
    }, before);
    const playing = (await probe()).playing;
    await session.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    const intervals = got.times.slice(1).map((t, i) => t - got.times[i]);
    const seconds = (got.times[got.times.length - 1] - got.times[0]) / 1000;
    return {
      canvas: `${canvas.width}x${canvas.height}`,
      fps: intervals.length / seconds,
      intervals, work: got.work, fruits: got.bodies, playedThrough: Boolean(playing), sharpness,
    };
  } finally {
    await context.close().catch(() => {});
  }
}

const args = ["--headless", "--disable-gpu", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run",
              "--enable-unsafe-swiftshader"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const servers = new Map();
for (const build of builds) servers.set(build.name, await startServer(build.folder, "127.0.0.1", 0));
const urlOf = (c) => `http://127.0.0.1:${servers.get(c.build).address().port}/?seed=7&collector=${encodeURIComponent("http://127.0.0.1:9/ev")}`;
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args,
                                         protocolTimeout: 180000 });
const runs = new Map(configs.map((c) => [keyOf(c), { config: c, runs: [] }]));
const load = loadavg()[0];
try {
  for (let round = 0; round < rounds; round++) {
    // Each round starts further on, so no choice always runs first or last.
    const shift = configs.length > 3 ? 3 : 1;
    for (let i = 0; i < configs.length; i++) {
      const c = configs[(i + round * shift) % configs.length];
      const result = await measure(browser, urlOf(c), c);
      runs.get(keyOf(c)).runs.push(result);
      console.error(`web-phone: ${keyOf(c)}: ${result.fps.toFixed(1)} fps (${result.canvas})`);
    }
  }
} finally {
  await browser.close().catch(() => {});
  for (const server of servers.values()) server.close();
}

const rows = [];
for (const [key, { config, runs: list }] of runs) {
  const intervals = list.flatMap((r) => r.intervals);
  const work = list.flatMap((r) => r.work);
  rows.push({
    key, ...config, canvas: list[0].canvas,
    fps: list.map((r) => Number(r.fps.toFixed(1))),
    framesOver33ms: intervals.filter((v) => v > 33.4).length / intervals.length,
    intervalMs: { p50: percentile(intervals, 50), p95: percentile(intervals, 95), p99: percentile(intervals, 99) },
    workMs: { p50: percentile(work, 50), p95: percentile(work, 95), p99: percentile(work, 99) },
    fruits: list.map((r) => r.fruits),
    roundsPlayedThrough: list.filter((r) => r.playedThrough).length,
    textSharpness: list.reduce((sum, r) => sum + r.sharpness, 0) / list.length,
  });
}
// Each choice's text against the same phone drawn at the screen's own ratio.
for (const r of rows) {
  const full = rows.find((o) => o.build === r.build && o.dpr === r.dpr && o.ratio === "device");
  r.textSharpnessToScreen = full ? r.textSharpness / full.textSharpness : null;
}
const report = { date: new Date().toISOString(), loadAverage: load, rounds, warmupMs, measureMs, size, rows };
mkdirSync(dirname(outFile), { recursive: true });
writeFileSync(outFile, JSON.stringify(report, null, 2));

const f = (v, d = 1) => (v === null ? "—" : v.toFixed(d));
console.log("| Phone, CPU, drawn at (canvas) | fps | frames over 33 ms | frame interval p50 / p95 / p99 | game work p50 / p95 / p99 | text edges |");
console.log("|---|---|---|---|---|---|");
for (const r of rows) {
  console.log(`| ${buildTag(r)}DPR ${r.dpr}, ${r.cpu}x, ${shownRatio(r)} (${r.canvas}) | ${r.fps.join(", ")} | ` +
              `${f(100 * r.framesOver33ms, 0)} % | ${f(r.intervalMs.p50)} / ${f(r.intervalMs.p95)} / ${f(r.intervalMs.p99)} ms | ` +
              `${f(r.workMs.p50)} / ${f(r.workMs.p95)} / ${f(r.workMs.p99)} ms | ` +
              `${r.textSharpnessToScreen === null ? "—" : f(100 * r.textSharpnessToScreen, 0) + " %"} |`);
}
console.log(`\nload average ${load.toFixed(1)} at the start; ${rounds} runs of ${measureMs / 1000} s a choice after ${warmupMs / 1000} s of play`);
