// Checks what a player on a slow link sees and hears while the game arrives: the page shows the
// picture of the start screen, with the loading bar over it, before the program can draw (its
// data held back), and gives way to the program's own frame; a game whose sounds come late (held
// back, one of them never) starts and plays silently, without an error, and plays the sounds once
// they are there; the service worker keeps the page, the picture inside it, and the sounds, so
// that an offline start has them too.
//
//   node web/test/first-frame.mjs     (after `make web`)
import { checks, sleep, waitFor } from "./checks.mjs";
import { frames, probe, startRound as startRoundWithin, tap } from "./game-page.mjs";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";

// The program starts later here: its data comes over a slow link.
const startRound = (page) => startRoundWithin(page, 30000);

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = join(tree, "build/web");
const size = { width: 390, height: 844 };
// Where no collector listens: the kit keeps every event in the page's storage.
const noCollector = encodeURIComponent("http://127.0.0.1:9/ev");
const build = JSON.parse(readFileSync(join(webDir, "index.html"), "utf8").match(/var build = (\{.*?\});\n/)[1]);

const { say, check, failures } = checks("web-first-frame");

async function launch(profile) {
  const args = ["--headless", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args,
                            userDataDir: profile, protocolTimeout: 120000 });
}

async function openPhone(browser) {
  const page = await browser.newPage();
  await page.emulate({
    viewport: { ...size, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
               "Chrome/126.0 Mobile Safari/537.36",
  });
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
  return { page, problems };
}

// Requests whose URL matches `pattern` wait until released (or are answered 404 when `refuse`
// matches them); every other request goes on.
async function holdBack(page, pattern, refuse = null) {
  const held = [];
  let open = false;
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const url = request.url();
    if (refuse && refuse.test(url)) request.respond({ status: 404, contentType: "text/plain", body: "not here\n" });
    else if (!open && pattern.test(url)) held.push(request);
    else request.continue();
  });
  return {
    held,
    release: () => {
      open = true;
      for (const r of held.splice(0)) r.continue();
    },
  };
}

async function dropFruit(page) {
  const ready = await waitFor(async () => (await probe(page)).waiting, 5000);
  if (!ready) return false;
  const before = (await probe(page)).fruits;
  await tap(page, size.width / 2, size.height * 0.25);
  return Boolean(await waitFor(async () => (await probe(page)).fruits > before, 5000));
}

// The colour of one screen pixel (CSS pixels) in a screenshot of the page.
async function pixelAt(page, x, y) {
  const png = Buffer.from(await page.screenshot({ clip: { x, y, width: 1, height: 1 } }));
  let at = 8, channels = 4;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") channels = { 2: 3, 6: 4 }[body[9]];
    else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  // The first pixel of the first row, which no PNG filter changes.
  const raw = inflateSync(Buffer.concat(data));
  return { r: raw[1], g: raw[2], b: raw[3], channels };
}

// The data held back: the page shows the start screen's picture and the loading bar over it, the
// program has drawn nothing; once the data comes, the program's own frame takes the picture's place.
async function pictureFirst(browser, url) {
  const { page, problems } = await openPhone(browser);
  const gate = await holdBack(page, /\.data$/);
  await page.goto(url, { waitUntil: "domcontentloaded" });
  const shown = await waitFor(() => page.evaluate(() => {
    const p = document.getElementById("poster");
    return p && p.complete && p.naturalWidth > 0 ? true : null;
  }), 20000);
  await sleep(1500); // time for the program, had it its data, to draw
  const before = await page.evaluate(() => {
    const p = document.getElementById("poster"), c = document.getElementById("canvas");
    const s = document.getElementById("status");
    const pr = p.getBoundingClientRect(), cr = c.getBoundingClientRect();
    return {
      picture: { width: p.naturalWidth, height: p.naturalHeight, display: getComputedStyle(p).display },
      overCanvas: pr.left === cr.left && pr.top === cr.top && pr.width === cr.width && pr.height === cr.height,
      status: getComputedStyle(s).display !== "none" ? s.textContent : null,
      programFrames: window.Module && Module.fruitmergeGame ? Module.fruitmergeGame.frames : 0,
    };
  });
  check(Boolean(shown) && before.picture.display !== "none" && before.overCanvas,
        `with the data held back the start screen's picture is shown over the canvas (${JSON.stringify(before)})`);
  check(gate.held.length > 0 && before.programFrames === 0 && /Loading/.test(before.status || ""),
        `the program has drawn nothing yet and the loading bar says "${before.status}"`);
  // The picture is the start screen, seen over the canvas's plain background: its play button
  // (green) where the program draws its own.
  const button = await pixelAt(page, Math.round(size.width / 2 - 30), Math.round(size.height * 0.605));
  check(button.g > button.r + 40 && button.g > button.b + 40,
        `the picture shows the start screen's green play button (${JSON.stringify(button)})`);
  gate.release();
  const drawn = await waitFor(async () => (await frames(page)) > 10, 60000);
  const after = await page.evaluate(() => ({
    picture: getComputedStyle(document.getElementById("poster")).display,
    status: getComputedStyle(document.getElementById("status")).display,
  }));
  check(Boolean(drawn) && after.picture === "none" && after.status === "none",
        "with the data let through, the program draws its frames and the picture and the bar are gone");
  const state = await probe(page);
  check(Boolean(state.startButton), "the program's start screen has its start button");
  const unexpected = problems.filter((p) => !/ERR_UNSAFE_PORT/.test(p));
  check(unexpected.length === 0, `no errors on the page${unexpected.length ? ": " + unexpected.join("; ") : ""}`);
  await page.close();
}

// The sounds held back (one of them never served): the game starts and plays silently without an
// error, the sounds play once let through, and the missing one is left out.
async function lateSounds(browser, url) {
  const { page, problems } = await openPhone(browser);
  // No offline copy here: the worker would fetch the sounds itself, past the test's hold.
  await page.setBypassServiceWorker(true);
  const gate = await holdBack(page, /\.wav$/, /dangerTick\.[0-9a-f]{12}\.wav$/);
  await page.goto(url, { waitUntil: "load" });
  const drawn = await waitFor(async () => (await frames(page)) > 10, 60000);
  check(Boolean(drawn), "with the sounds held back the game draws its frames");
  check(await startRound(page), "a round starts without its sounds");
  const silent = await probe(page);
  const soundNames = Object.keys(silent.sounds || {});
  check(soundNames.length === build.sounds.length && soundNames.every((n) => !silent.sounds[n].loaded),
        `no sound is there yet (${soundNames.join(", ")})`);
  check(await dropFruit(page), "a fruit drops while the game is silent");
  check(gate.held.length === build.sounds.length - 1,
        `the page asked for the sounds after the first frame (${gate.held.length} held, one refused)`);
  gate.release();
  const arrived = await waitFor(async () => {
    const s = await probe(page);
    const missing = Object.entries(s.sounds).filter(([name, v]) => !v.loaded).map(([name]) => name);
    return missing.length === 1 && missing[0] === "dangerTick" ? s : null;
  }, 30000);
  check(Boolean(arrived), "once let through every sound is there but the one never served");
  check(Boolean(arrived && arrived.sounds.Background.playing), "the music asked for at the start plays now");
  const settled = await waitFor(() => page.evaluate(() => {
    const s = Module.fruitmergeSounds;
    return s && s.allInMs ? s : null;
  }), 20000, 250);
  check(Boolean(settled) && settled.arrived === build.sounds.length - 1 && settled.failed === 1,
        `the page counts ${settled && settled.arrived} sounds in and ${settled && settled.failed} left out after its tries`);
  check(await dropFruit(page) && (await probe(page)).playing, "the round plays on with the sounds");
  // The refused file, and the kit's posts to where no collector listens, are the only failures.
  const unexpected = problems.filter((p) => !/dangerTick.*(404|Not Found)|status of 404|ERR_UNSAFE_PORT/.test(p));
  check(unexpected.length === 0, `no errors on the page but the refused file's${unexpected.length ? ": " + unexpected.join("; ") : ""}`);
  await page.close();
}

// The worker keeps the page (the picture is inside it) and the sounds: offline, a reload shows the
// picture, then the game with its sounds.
async function keptOffline(browser, server, url) {
  const { page } = await openPhone(browser);
  await page.goto(url, { waitUntil: "load" });
  await waitFor(async () => (await frames(page)) > 10, 60000);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(() => page.evaluate(() => Boolean(navigator.serviceWorker.controller)), 20000);
  const wanted = ["./", ...build.sounds.map((s) => s.file)];
  const kept = await waitFor(() => page.evaluate(async (names) => {
    const all = await caches.keys();
    if (all.length !== 1) return null;
    const cache = await caches.open(all[0]);
    for (const n of names) if (!(await cache.match(n))) return null;
    return true;
  }, wanted), 30000, 250);
  check(Boolean(kept), `the service worker keeps the page and the ${build.sounds.length} sounds`);
  server.closeAllConnections();
  await new Promise((done) => server.close(done));
  await page.reload({ waitUntil: "domcontentloaded" });
  const picture = await waitFor(() => page.evaluate(() => {
    const p = document.getElementById("poster");
    return p && p.complete ? p.naturalWidth : 0;
  }), 10000);
  check(picture > 0, `offline, the page has the start screen's picture (${picture} px wide)`);
  const offline = await waitFor(async () => (await frames(page)) > 10, 60000);
  const sounds = await waitFor(async () => {
    const s = await probe(page);
    return s.sounds && Object.values(s.sounds).every((v) => v.loaded) ? s.sounds : null;
  }, 20000);
  check(Boolean(offline) && Boolean(sounds), "with the server gone a reload draws the game and has every sound");
  await page.close();
}

const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-first-frame-"));
let browser = null, server = null;
try {
  if (!/<img id="poster"[^>]* src="data:image/.test(readFileSync(join(webDir, "index.html"), "utf8")) ||
      !build.sounds || !build.sounds.length)
    throw new Error("build/web has no start picture in its page or no late sounds");
  server = await startServer(webDir, "127.0.0.1", 0);
  const url = `http://127.0.0.1:${server.address().port}/?seed=7&collector=${noCollector}`;
  browser = await launch(join(scratch, "profile"));
  await pictureFirst(browser, url);
  await lateSounds(browser, url);
  await keptOffline(browser, server, url);
} catch (e) {
  failures.push(String(e && e.stack ? e.stack : e));
  console.error(e);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) { server.closeAllConnections(); server.close(); }
  rmSync(scratch, { recursive: true, force: true });
}
say(failures.length ? `FAILED: ${failures.length} check(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
