// A phone on the maker's network plays the web build served over HTTPS and its events reach the
// maker's collector: chromium runs in a network namespace of its own (the phone), joined to this
// machine by a veth pair on a private subnet made for the test (10.213.0.0/30, removed after).
// The server (web/serve.mjs with a certificate from scripts/serve-web-cert.sh) listens on the
// machine's end of the pair and passes the page's posts to /ev on to a collector on 127.0.0.1,
// which the phone cannot reach itself. The phone's browser trusts the certificate authority the
// way a phone does once told to (its NSS store), so the page is a secure one: its service worker
// runs, and the kit's posts go out over TLS to the page's own origin.
//
//   node web/test/https-phone.mjs     (as root; without network namespaces it says why and skips)
import { checks, sleep, waitFor } from "./checks.mjs";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { startServer } from "../serve.mjs";

const tree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const collectorProgram = join(tree, "build/default/tools/collector/fruitmerge-collector");
const machine = "10.213.0.1", phone = "10.213.0.2";
const tag = String(process.pid % 100000);
const ns = `fm-phone-${tag}`, here = `fmh${tag}`, there = `fmp${tag}`;

const { say, check, failures } = checks("web-https");
const ip = (...args) => execFileSync("ip", args, { stdio: ["ignore", "pipe", "pipe"] }).toString();

function makePhoneNetwork() {
  ip("netns", "add", ns);
  ip("link", "add", here, "type", "veth", "peer", "name", there, "netns", ns);
  ip("addr", "add", `${machine}/30`, "dev", here);
  ip("link", "set", here, "up");
  ip("-n", ns, "addr", "add", `${phone}/30`, "dev", there);
  ip("-n", ns, "link", "set", there, "up");
  ip("-n", ns, "link", "set", "lo", "up");
}
function removePhoneNetwork() {
  // Deleting the namespace deletes its end of the pair, and with it the other.
  try { ip("netns", "del", ns); } catch {}
  try { ip("link", "del", here); } catch {}
}

function startCollector(folder) {
  const child = spawn(collectorProgram, ["--port", "0", "--db", join(folder, "events.db"), "--max-seconds", "300"],
                      { stdio: ["ignore", "pipe", "pipe"] });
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

async function main() {
  if (process.getuid && process.getuid() !== 0) {
    say("skipped: making a network namespace for the phone needs root");
    return;
  }
  try {
    makePhoneNetwork();
  } catch (e) {
    removePhoneNetwork();
    say(`skipped: no network namespace for the phone (${String(e.stderr || e.message).trim()})`);
    return;
  }
  const scratch = mkdtempSync(join(tmpdir(), "fruitmerge-https-"));
  let collector, server, browser;
  try {
    const tls = join(scratch, "tls");
    execFileSync("bash", [join(tree, "scripts/serve-web-cert.sh"), tls, machine], { stdio: "inherit" });
    check(execFileSync("openssl", ["verify", "-CAfile", join(tls, "ca.pem"), "-verify_ip", machine,
                                   join(tls, "server.pem")]).toString().includes("OK"),
          `the server's certificate is good for ${machine} under the machine's authority`);

    collector = startCollector(scratch);
    const collectorPort = await waitFor(async () => collector.port(), 10000);
    if (!check(Boolean(collectorPort), "the collector listens on 127.0.0.1")) return;
    server = await startServer(join(tree, "build/web"), machine, 0, {
      tls: { cert: readFileSync(join(tls, "server.pem")), key: readFileSync(join(tls, "server-key.pem")),
             authority: readFileSync(join(tls, "ca.pem")) },
      collector: `http://127.0.0.1:${collectorPort}/ev`,
    });
    const origin = `https://${machine}:${server.address().port}`;

    // The phone: its own home with the authority trusted, chromium inside the namespace, driven
    // through a pipe (a DevTools port inside the namespace is out of this side's reach).
    const home = join(scratch, "home");
    const nssdb = `sql:${join(home, ".pki/nssdb")}`;
    mkdirSync(join(home, ".pki/nssdb"), { recursive: true });
    execFileSync("certutil", ["-d", nssdb, "-N", "--empty-password"]);
    execFileSync("certutil", ["-d", nssdb, "-A", "-t", "C,,", "-n", "fruitmerge serve-web", "-i", join(tls, "ca.pem")]);
    const inPhone = join(scratch, "chromium-in-phone.sh");
    writeFileSync(inPhone, `#!/bin/sh\nexec ip netns exec ${ns} /usr/bin/chromium "$@"\n`);
    chmodSync(inPhone, 0o755);
    const reachable = (() => {
      try {
        execFileSync("ip", ["netns", "exec", ns, "bash", "-c", `exec 3<>/dev/tcp/${machine}/${collectorPort}`],
                     { stdio: "ignore", timeout: 5000 });
        return true;
      } catch { return false; }
    })();
    check(!reachable, `the phone cannot reach the collector itself (${machine}:${collectorPort})`);

    const args = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--no-first-run", "--enable-unsafe-swiftshader"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({ executablePath: inPhone, headless: false, pipe: true, args,
                                       userDataDir: join(scratch, "profile"), protocolTimeout: 120000,
                                       env: { ...process.env, HOME: home } });
    const page = await browser.newPage();
    await page.emulate({
      viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) " +
                 "Chrome/126.0 Mobile Safari/537.36",
    });
    const posts = [];
    page.on("request", (request) => { if (request.method() === "POST") posts.push(request.url()); });
    const answer = await page.goto(`${origin}/`, { waitUntil: "load" });
    const security = answer.securityDetails();
    check(Boolean(security) && answer.ok(),
          `the phone opens ${origin}/ over ${security ? security.protocol() : "no TLS"} without a certificate warning`);
    const drawn = await waitFor(() => page.evaluate(() => window.Module && Module.fruitmergeGame &&
                                                          Module.fruitmergeGame.frames > 10), 90000);
    if (!check(Boolean(drawn), "the game draws frames on the phone")) return;
    const secure = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return window.isSecureContext;
    });
    check(secure, "the page is a secure one and its service worker runs");
    // The kit's first batch (the application's start) arrives a debounce after it.
    const stored = async () => {
      const text = execFileSync("sqlite3", [join(scratch, "events.db"),
                                            "SELECT group_concat(DISTINCT event_type) FROM events"]).toString().trim();
      return text || null;
    };
    const arrived = await waitFor(stored, 30000, 250);
    check(Boolean(arrived), `the phone's events reach the collector (${arrived || "none stored"})`);
    check(posts.length > 0 && posts.every((url) => url === `${origin}/ev`),
          `the page posts only to its own origin's /ev over HTTPS (${[...new Set(posts)].join(", ") || "no post"})`);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) { server.closeAllConnections(); server.close(); }
    if (collector) collector.child.kill();
    removePhoneNetwork();
    rmSync(scratch, { recursive: true, force: true });
  }
  const left = ip("link", "show").includes(here) || ip("netns", "list").includes(ns);
  check(!left, "the test's namespace and veth pair are gone");
}

try {
  await main();
} catch (e) {
  failures.push(String(e && e.stack ? e.stack : e));
  console.error(e);
}
say(failures.length ? `FAILED: ${failures.length} check(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
