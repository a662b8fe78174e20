// Checks that the events a page holds leave when it is hidden or closed, and reach a real collector
// once: the kit sends the next batch then with a request the page may leave behind (fetch's
// keepalive), and the rest waits in the page's storage for the next visit. The page is hidden the
// ways a player hides it: another tab brought to the front, the tab closed, the page navigated
// away. Events wait unsent because the kit sends a batch 1.5 s of game time after the last event,
// and a hidden page draws no frames: what the collector has from a hidden page came by keepalive.
// The cases: hidden and shown again; closed on the end screen; navigated away with the collector
// down; closed with a post still on its way over a slow link; closed with more waiting than one
// keepalive request may carry (64 KiB). After each, every visit, round and round's end is at the
// collector and nothing is there twice.
//
//   node web/test/page-hide.mjs [--out FOLDER]   (report.json there; default build/web-test/page-hide)
import { checks, sleep, waitFor } from "./checks.mjs";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer as createNetServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const at = process.argv.indexOf("--out");
const out = at > 0 ? resolve(process.argv[at + 1]) : join(tree, "build/web-test/page-hide");
const webDir = join(tree, "build/web");
const collectorProgram = join(tree, "build/default/tools/collector/fruitmerge-collector");
const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const phoneAgent =
  "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
  "Chrome/126.0 Mobile Safari/537.36";

const { say, check, failures } = checks("web-page-hide");
// Visits offline whose start events (about 1 KB each) together pass the 64 KiB a keepalive
// request may carry.
const backlogVisits = 80;

// The collector on 127.0.0.1, on a port of its own choosing the first time and on the same one
// when it comes back, over the same database.
async function startCollector(db, port = 0) {
  const child = spawn(collectorProgram, ["--port", String(port), "--db", db, "--max-seconds", "900"],
                      { stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  let listening = null;
  const read = (chunk) => {
    for (const line of chunk.toString().split("\n").filter(Boolean)) {
      lines.push(line);
      const m = line.match(/listening on 127\.0\.0\.1:(\d+)/);
      if (m) listening = Number(m[1]);
    }
  };
  child.stdout.on("data", read);
  child.stderr.on("data", read);
  const exited = new Promise((done) => child.on("exit", done));
  const stop = async () => {
    child.kill("SIGTERM");
    await exited;
  };
  const ready = await waitFor(async () => listening, 10000);
  if (!ready) await stop();
  return { lines, port: ready, stop };
}

// A slow link to the collector on 127.0.0.1: what a page sends arrives `delayMs` later, and what
// was still on the way when the page's side of a connection closed never arrives. `seen` is
// everything the page has sent through it.
async function slowLink(port, delayMs) {
  const seen = [];
  const link = createNetServer((page) => {
    const collector = connect(port, "127.0.0.1");
    const onTheWay = new Set();
    page.on("data", (bytes) => {
      seen.push(bytes.toString("latin1"));
      const t = setTimeout(() => {
        onTheWay.delete(t);
        collector.write(bytes);
      }, delayMs);
      onTheWay.add(t);
    });
    collector.on("data", (bytes) => page.write(bytes));
    const drop = () => {
      for (const t of onTheWay) clearTimeout(t);
      page.destroy();
      collector.destroy();
    };
    page.on("close", drop);
    page.on("error", drop);
    collector.on("close", drop);
    collector.on("error", drop);
  }).listen(0, "127.0.0.1");
  await new Promise((done) => link.on("listening", done));
  return { port: link.address().port, seen, close: () => link.close() };
}

// The events the collector stored: each one's row and its whole JSON as it came.
function stored(db) {
  const text = execFileSync("sqlite3", ["-json", db, "SELECT id, event_type, raw FROM events ORDER BY id"]).toString();
  return text.trim() ? JSON.parse(text) : [];
}
const ofType = (rows, type) => rows.filter((r) => r.event_type === type);
// Rows whose whole JSON (time to the millisecond and installation included) came more than once.
function twice(rows) {
  const seen = new Map();
  for (const r of rows) seen.set(r.raw, (seen.get(r.raw) || 0) + 1);
  return [...seen.values()].filter((n) => n > 1).length;
}

async function main() {
  mkdirSync(out, { recursive: true });
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-page-hide-"));
  const db = join(scratch, "events.db");
  const report = { cases: {} };
  let browser, server, collector;
  try {
    collector = await startCollector(db);
    if (!check(Boolean(collector.port), "the collector listens on 127.0.0.1")) return report;
    const collectorPort = collector.port;
    server = await startServer(webDir, "127.0.0.1", 0);
    const url = `http://127.0.0.1:${server.address().port}/?seed=7&collector=` +
                encodeURIComponent(`http://127.0.0.1:${collectorPort}/ev`);
    const args = ["--headless", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run",
                  "--enable-unsafe-swiftshader", "--autoplay-policy=user-gesture-required"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args,
                                       userDataDir: join(scratch, "profile"), protocolTimeout: 120000 });
    const consoleLines = [];

    const probe = async (page) => JSON.parse(await page.evaluate(() =>
      window.Module && Module.fruitmergeGame && Module._fruitmerge_probe
        ? Module.UTF8ToString(Module._fruitmerge_probe()) : "{}"));
    const frames = (page) => page.evaluate(() => (window.Module && Module.fruitmergeGame ? Module.fruitmergeGame.frames : 0));
    const tap = async (page, point) => {
      const p = await page.evaluate(({ x, y }) => {
        const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
        return { x: r.left + (x / c.width) * r.width, y: r.top + (1 - y / c.height) * r.height };
      }, point);
      await page.touchscreen.touchStart(p.x, p.y);
      await sleep(60);
      await page.touchscreen.touchEnd();
    };
    let visits = 0;
    // A visit: the game up, and everything it held from before delivered.
    const open = async (at = url) => {
      const page = await browser.newPage();
      await page.emulate({ viewport: phone, userAgent: phoneAgent });
      page.on("console", (m) => consoleLines.push(m.text()));
      page.on("pageerror", (e) => consoleLines.push(`page error: ${e.message}`));
      await page.goto(at, { waitUntil: "load" });
      visits++;
      const up = await waitFor(async () => (await probe(page)).startButton, 90000, 200);
      if (!up) throw new Error("the game did not show its start screen");
      return page;
    };
    // A page's service worker is stopped after half a minute without work, as on every round
    // long enough to end: the moment a page hides is usually such a moment. CDP stops it now,
    // so that each case meets it stopped, not only the slow ones.
    const idleWorker = async (page) => {
      const session = await page.createCDPSession();
      await session.send("ServiceWorker.enable");
      await session.send("ServiceWorker.stopAllWorkers");
      await session.detach();
    };
    const delivered = (page, ms = 20000) => waitFor(async () => (await probe(page)).eventsDelivered, ms, 200);
    // The round starts: its start_level is accepted after the start's short wait, and waits out
    // the debounce; the page is hidden then.
    const startRound = async (page) => {
      await tap(page, (await probe(page)).startButton);
      return waitFor(async () => {
        const s = await probe(page);
        return s.playing && s.eventsDelivered === false;
      }, 10000, 20);
    };
    // Every fruit in the middle: a column that reaches the line within a minute or two.
    const playToTheEnd = async (page) => {
      const until = Date.now() + 240000;
      while (Date.now() < until) {
        const s = await probe(page);
        if (!s.playing && s.restartButton) return s;
        if (s.playing && s.waiting) {
          await page.touchscreen.touchStart(phone.width / 2, phone.height * 0.25);
          await sleep(40);
          await page.touchscreen.touchEnd();
        }
        await sleep(60);
      }
      return null;
    };
    // What each case ends with: nothing stored twice, and every round and visit there once.
    let rounds = 0, ends = 0;
    const accountFor = (name) => {
      const rows = stored(db);
      const seen = new Map();
      for (const r of rows) seen.set(r.raw, (seen.get(r.raw) || 0) + 1);
      report.cases[name] = { ...(report.cases[name] || {}),
                             storedTwice: rows.filter((r) => seen.get(r.raw) > 1).map((r) => `${r.id} ${r.event_type}`) };
      const counts = { visits: ofType(rows, "app_ids").length, rounds: ofType(rows, "start_level").length,
                       ends: ofType(rows, "end_level").length, twice: twice(rows), rows: rows.length };
      report.cases[name] = { ...(report.cases[name] || {}), ...counts };
      check(counts.twice === 0 && counts.visits === visits && counts.rounds === rounds && counts.ends === ends,
            `${name}: nothing stored twice, nothing lost (${counts.rows} events: ${counts.visits} of ` +
            `${visits} visits, ${counts.rounds} of ${rounds} rounds, ${counts.ends} of ${ends} ends, ` +
            `${counts.twice} stored twice)`);
    };

    // ---- hidden by another tab, then shown again ----
    let page = await open();
    check(Boolean(await delivered(page)), "first visit: the start events are delivered");
    let before = stored(db).length;
    if (!check(Boolean(await startRound(page)), "hidden: a round starts")) return report;
    rounds++;
    await idleWorker(page);
    const other = await browser.newPage();
    await other.bringToFront();
    const hiddenAt = await frames(page);
    const arrived = await waitFor(async () => ofType(stored(db), "start_level").length === 1, 5000, 100);
    const hiddenFrames = (await frames(page)) - hiddenAt;
    report.cases.hidden = { framesWhileHidden: hiddenFrames, eventsAtHide: stored(db).length - before };
    check(Boolean(arrived) && hiddenFrames <= 1,
          `hidden: the round's start_level reached the collector while the page drew no frames (${hiddenFrames})`);
    await page.bringToFront();
    await other.close();
    const goesOn = await waitFor(async () => (await frames(page)) > hiddenAt + 30 && (await probe(page)).playing, 5000);
    check(Boolean(goesOn), "hidden: shown again, the round goes on");
    check(Boolean(await delivered(page)), "hidden: shown again, the kit has nothing left to send");
    await sleep(2000);
    accountFor("hidden");

    // ---- the tab closed on the end screen ----
    const end = await playToTheEnd(page);
    if (!check(Boolean(end), "closed on the end screen: the round ends")) return report;
    ends++;
    await idleWorker(page);
    await page.close();
    const endArrived = await waitFor(async () => ofType(stored(db), "end_level").length === 1, 5000, 100);
    check(Boolean(endArrived), "closed on the end screen: the round's end_level reached the collector");
    page = await open();
    check(Boolean(await delivered(page)), "closed on the end screen: the next visit has nothing left to send");
    accountFor("closed on the end screen");

    // ---- the collector unreachable at hide: the page navigated away ----
    await collector.stop();
    if (!check(Boolean(await startRound(page)), "collector away: a round starts")) return report;
    rounds++;
    await idleWorker(page);
    await page.goto("about:blank");
    await page.close();
    collector = await startCollector(db, collectorPort);
    if (!check(Boolean(collector.port), "collector away: the collector is back on its port")) return report;
    check(ofType(stored(db), "start_level").length === rounds - 1,
          "collector away: the round's start_level is not stored yet");
    page = await open();
    check(Boolean(await delivered(page)), "collector away: the next visit delivers what waited");
    accountFor("collector away");

    // ---- a post on its way over a slow link when the tab closes ----
    // The page's request dies with it, with what the link had not carried yet.
    await page.close();
    const link = await slowLink(collectorPort, 3000);
    const slowUrl = url.replace(/collector=[^&]*/, `collector=${encodeURIComponent(`http://127.0.0.1:${link.port}/ev`)}`);
    page = await open(slowUrl);
    check(Boolean(await delivered(page)), "slow link: the start events are delivered");
    if (!check(Boolean(await startRound(page)), "slow link: a round starts")) return report;
    rounds++;
    const onTheWay = await waitFor(async () => link.seen.some((t) => t.includes("start_level")), 10000, 20);
    check(Boolean(onTheWay) && ofType(stored(db), "start_level").length === rounds - 1,
          "slow link: the round's start_level is on its way, not stored yet");
    await idleWorker(page);
    await page.close();
    const carried = await waitFor(async () => ofType(stored(db), "start_level").length === rounds, 10000, 100);
    check(Boolean(carried), "slow link: the round's start_level reached the collector after the tab closed");
    link.close();
    page = await open();
    check(Boolean(await delivered(page)), "slow link: the next visit has nothing left to send");
    accountFor("slow link");

    // ---- more than a keepalive request may carry ----
    // Visits offline keep their start events (about 1 KB a visit); they pile up unsent. Then a
    // visit online with the collector down: its first post fails, the collector comes back, and
    // the tab is closed before the kit's retry (2 s after the failure).
    await page.setOfflineMode(true);
    const backlogFrom = stored(db).length;
    let waiting = 0;
    for (let i = 0; i < backlogVisits; i++) {
      await page.reload({ waitUntil: "load" });
      visits++;
      // The visit's three start events are in (the advertising id comes a moment later), and
      // in the page's storage: the browser drops what a page closed within a few milliseconds
      // still writes.
      const now = await waitFor(async () => {
        const s = await probe(page);
        const saved = await page.evaluate(() => {
          const st = Module.fruitmergeStorage;
          return Boolean(st && st.filesDone >= st.filesAsked);
        });
        return s.startButton && saved && s.eventsWaiting >= waiting + 3 ? s.eventsWaiting : 0;
      }, 30000, 20);
      if (!now) throw new Error(`an offline visit did not show the start screen with its events (${waiting} before, ${JSON.stringify((await probe(page)).eventsWaiting)} now, visit ${i})`);
      waiting = now;
    }
    await page.close();
    await collector.stop();
    page = await open();
    await sleep(300);
    collector = await startCollector(db, collectorPort);
    if (!check(Boolean(collector.port), "larger than a keepalive request: the collector is back on its port")) return report;
    await idleWorker(page);
    const postedBefore = stored(db).length > backlogFrom;
    await page.close();
    await waitFor(async () => stored(db).length > backlogFrom, 5000, 100);
    await sleep(1000);
    const atClose = stored(db).slice(backlogFrom);
    // The body as the kit sends it: {"events":[...]} around the events' JSON.
    const leftBehindBytes = atClose.reduce((n, r) => n + Buffer.byteLength(r.raw) + 1, 12);
    report.cases["larger than a keepalive request"] = {
      postedBeforeTheClose: postedBefore, visitsWaiting: backlogVisits + 1, storedAtTheClose: atClose.length,
      bytesAtTheClose: leftBehindBytes,
    };
    check(!postedBefore, "larger than a keepalive request: nothing reached the collector before the tab closed");
    check(atClose.length > 0 && leftBehindBytes <= 64 * 1024 && atClose.length < 3 * (backlogVisits + 1),
          `larger than a keepalive request: the close sent one batch that fits in 64 KiB, the rest ` +
          `waits (${atClose.length} events of ${backlogVisits + 1} visits, ${leftBehindBytes} bytes)`);
    page = await open();
    check(Boolean(await delivered(page)), "larger than a keepalive request: the next visit delivers the rest");
    const backlogBytes = stored(db).slice(backlogFrom).reduce((n, r) => n + Buffer.byteLength(r.raw) + 1, 12);
    report.cases["larger than a keepalive request"].backlogBytes = backlogBytes;
    check(backlogBytes > 64 * 1024, `larger than a keepalive request: the events that waited were ${backlogBytes} bytes`);
    accountFor("larger than a keepalive request");

    await page.close();
    report.kitWarnings = consoleLines.filter((l) => /\[GameEvent/.test(l)).slice(0, 40);
    const errors = consoleLines.filter((l) => /page error|Aborted|exception|dropped|lost/i.test(l));
    check(errors.length === 0, `no errors or dropped events on the page's console${errors.length ? ": " + errors.slice(0, 3).join(" | ") : ""}`);
    report.collectorLines = collector.lines.slice(-20);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.close();
    if (collector) await collector.stop().catch(() => {});
    report.failures = failures;
    writeFileSync(join(out, "report.json"), JSON.stringify(report, null, 2));
    rmSync(scratch, { recursive: true, force: true });
  }
  return report;
}

await main().catch((e) => {
  failures.push(String(e && e.stack ? e.stack : e));
  console.error(e);
});
say(failures.length ? `FAILED: ${failures.length} check(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
