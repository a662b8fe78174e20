// The collector's dashboard in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. The game plays headless rounds against a collector on a free loopback port and
// the page, opened once, must show their events without a reload; the filters must narrow the
// list; an event value holding markup must show as text. With --screenshot FILE it plays a few
// more rounds and saves the dashboard as FILE.
//
//   node dashboard.test.js --collector PATH --game PATH --assets DIR [--screenshot FILE]
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SHOWN_WITHIN_MS = 2000;
const PROTOTYPE_KEY = 'proto-secret-key-WXYZ';
const APP_KEY = 'android-secret-key-ABCD';

function options() {
  const args = process.argv.slice(2);
  const out = {};
  for (let i = 0; i < args.length; i += 2) {
    if (!args[i].startsWith('--') || i + 1 >= args.length) throw new Error('bad argument ' + args[i]);
    out[args[i].slice(2)] = args[i + 1];
  }
  for (const needed of ['collector', 'game', 'assets']) {
    if (!out[needed]) throw new Error('--' + needed + ' is needed');
  }
  return out;
}

// A child process whose output lines are kept and can be waited for.
class Child {
  constructor(command, args, env) {
    this.lines = [];
    this.waiters = [];
    this.process = childProcess.spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let rest = '';
    this.process.stdout.on('data', (chunk) => {
      rest += chunk.toString();
      let end;
      while ((end = rest.indexOf('\n')) >= 0) {
        const line = rest.slice(0, end);
        rest = rest.slice(end + 1);
        this.lines.push({ line, at: Date.now() });
        for (const waiter of this.waiters.slice()) waiter();
      }
    });
    this.process.stderr.on('data', (chunk) => { this.stderr = (this.stderr || '') + chunk; });
    this.exited = new Promise((resolve) => {
      this.process.on('exit', (code) => resolve(code));
      this.process.on('error', (error) => {
        this.stderr = (this.stderr || '') + 'cannot start ' + command + ': ' + error.message;
        resolve(-1);
      });
    });
  }

  // The first line matching the pattern, waiting up to ms for it.
  waitForLine(pattern, ms) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.lines.find((l) => pattern.test(l.line));
        if (!found) return false;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
        resolve(found);
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error('no line like ' + pattern + ' within ' + ms + ' ms; got:\n' +
          this.lines.map((l) => l.line).join('\n') + '\n' + (this.stderr || '')));
      }, ms);
      if (!check()) this.waiters.push(check);
    });
  }

  stop() {
    if (this.process.exitCode === null && this.process.pid) this.process.kill('SIGTERM');
  }
}

function post(port, events, installation) {
  const body = JSON.stringify({ events: events.map((e) => ({ installation_id: installation, ...e })) });
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: '/ev', method: 'POST', headers: {
      'Content-Type': 'application/json', 'X-Device-Type': 'android', 'X-App-Version': '9.9.9',
      'X-App-Key': APP_KEY, 'User-Agent': 'dashboard-test', 'Content-Length': Buffer.byteLength(body),
    } }, (response) => { response.resume(); response.on('end', () => resolve(response.statusCode)); });
    request.on('error', reject);
    request.end(body);
  });
}

function writeSettings(assets, port) {
  const file = path.join(assets, 'Resources', 'TulvexEventSettingsPrototype.json');
  const settings = JSON.parse(fs.readFileSync(file, 'utf8'));
  settings.EndPointUrlForProduction = 'http://127.0.0.1:' + port + '/ev';
  settings.EndPointUrlForDevelopment = settings.EndPointUrlForProduction;
  settings.PrototypeKey = PROTOTYPE_KEY;
  settings.AndroidXAppKey = APP_KEY;
  fs.writeFileSync(file, JSON.stringify(settings, null, 2));
}

// One run of the game: a new data folder is a new installation.
function playRounds(opts, work, name, rounds, seed) {
  const data = path.join(work, 'data-' + name);
  const home = path.join(work, 'home');
  fs.mkdirSync(data, { recursive: true });
  fs.mkdirSync(home, { recursive: true });
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: home, SDL_AUDIODRIVER: 'dummy',
    SDL_VIDEODRIVER: 'dummy' };
  return new Child(opts.game, ['--headless', '--autoplay', '--rounds', String(rounds), '--seed',
    String(seed), '--data-dir', data, '--assets', path.join(work, 'assets')], env);
}

async function rowsOf(page) {
  return page.$$eval('#events tbody tr.event', (rows) => rows.map((row) => ({
    type: row.querySelector('td.type').textContent,
    installation: row.querySelector('td.installation').title,
    value: row.querySelector('td.value').textContent,
  })));
}

async function waitForRows(page, test, what) {
  await page.waitForFunction(test, { timeout: 5000, polling: 50 }).catch(async () => {
    throw new Error(what + '; the rows: ' + JSON.stringify(await rowsOf(page)));
  });
}

async function main() {
  const opts = options();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fruitmerge-dashboard-'));
  const children = [];
  let browser;
  try {
    const collector = new Child(opts.collector, ['--port', '0', '--db', path.join(work, 'events.db'),
      '--max-seconds', '600'], process.env);
    children.push(collector);
    const listening = await collector.waitForLine(/^listening on 127\.0\.0\.1:(\d+)$/, 10000);
    const port = Number(/:(\d+)$/.exec(listening.line)[1]);
    fs.cpSync(opts.assets, path.join(work, 'assets'), { recursive: true });
    writeSettings(path.join(work, 'assets'), port);

    const args = ['--headless', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      '--user-data-dir=' + path.join(work, 'chromium-profile')];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args,
      ignoreDefaultArgs: ['--enable-automation'], timeout: 30000 });
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 900 });
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto('http://127.0.0.1:' + port + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Live'),
      { timeout: 5000 });
    assert.equal(await page.evaluate(() => typeof window.Chart), 'function', 'Chart.js is served');
    await page.evaluate(() => { window.notReloaded = true; });

    // The game's rounds appear while the page stays open: the first round ends in the batch that
    // the second round's start goes with.
    const game = playRounds(opts, work, 'first', 2, 3);
    children.push(game);
    const roundEnd = await collector.waitForLine(/^batch of .*end_level/, 60000);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#events td.type')].some((td) => td.textContent === 'end_level') &&
      Number(document.getElementById('rounds-ended').textContent) >= 1, { timeout: 5000, polling: 20 });
    const shownAfter = Date.now() - roundEnd.at;
    assert.ok(shownAfter < SHOWN_WITHIN_MS, 'the round showed ' + shownAfter + ' ms after it was stored');
    assert.equal(await page.evaluate(() => window.notReloaded), true, 'the page was not reloaded');
    assert.equal(await game.exited, 0, 'the game ended well: ' + (game.stderr || ''));
    const types = (await rowsOf(page)).map((r) => r.type);
    for (const type of ['app_ids', 'application_start', 'start_level', 'level_score_change', 'end_level']) {
      assert.ok(types.includes(type), type + ' is listed among ' + types.join(', '));
    }
    const gameInstallation = (await rowsOf(page)).find((r) => r.type === 'end_level').installation;
    assert.ok(gameInstallation.length > 0, 'the game\'s events carry an installation id');
    // The score of the ended round, decoded from the value, and the batch with its headers.
    const endValue = (await rowsOf(page)).find((r) => r.type === 'end_level').value;
    assert.match(endValue, /level_score\d+/);
    const batchText = await page.$eval('#batches tbody', (b) => b.textContent);
    // The game's own version, as it reports it.
    const version = childProcess.execFileSync(opts.game, ['--version'], { encoding: 'utf8' })
      .trim().split(' ').pop();
    assert.ok(batchText.includes(version), 'the batches carry version ' + version);
    assert.match(batchText, /android/);

    // Markup in a value is text, and runs nothing.
    const markup = '<script>window.injected=1</script><img src=x onerror="window.injected=2">';
    assert.equal(await post(port, [
      { event_type: 'enter_menu', value: JSON.stringify({ menu_name: markup }) },
      { event_type: 'exit_menu', value: '<script>window.injected=3</script>' },
    ], 'other-installation'), 200);
    await waitForRows(page, () =>
      [...document.querySelectorAll('#events td.type')].some((td) => td.textContent === 'exit_menu'),
    'the posted batch did not show');
    const rows = await rowsOf(page);
    assert.ok(rows.find((r) => r.type === 'enter_menu').value.includes(markup), 'markup shows as text');
    assert.ok(rows.find((r) => r.type === 'exit_menu').value.includes('<script>window.injected=3</script>'));
    assert.equal(await page.evaluate(() => document.querySelectorAll('main script, main img').length), 0);
    assert.equal(await page.evaluate(() => window.injected), undefined, 'nothing from a value ran');

    // The filters: by type, by installation, and both cleared again.
    await page.select('#filter-type', 'end_level');
    await waitForRows(page, () => {
      const cells = [...document.querySelectorAll('#events td.type')];
      return cells.length > 0 && cells.every((td) => td.textContent === 'end_level');
    }, 'the type filter did not narrow the list to end_level');
    await page.select('#filter-type', '');
    await page.select('#filter-installation', 'other-installation');
    await waitForRows(page, () => {
      const cells = [...document.querySelectorAll('#events td.installation')];
      return cells.length === 2 && cells.every((td) => td.title === 'other-installation');
    }, 'the installation filter did not narrow the list to the posted batch');
    await page.select('#filter-installation', gameInstallation);
    await waitForRows(page, () => {
      const cells = [...document.querySelectorAll('#events td.installation')];
      return cells.length > 2 && !cells.some((td) => td.title === 'other-installation');
    }, 'the installation filter did not narrow the list to the game');
    await page.select('#filter-installation', '');
    await waitForRows(page, () => document.querySelectorAll('#events tr.event').length >= 9,
      'clearing the filters did not bring every event back');

    // Neither the page nor the file holds an app key in full.
    const text = await page.evaluate(() => document.body.innerText);
    assert.ok(!text.includes(APP_KEY) && !text.includes(PROTOTYPE_KEY), 'no key in full on the page');
    assert.ok(text.includes('****ABCD'), 'the key\'s last four characters show');
    for (const file of fs.readdirSync(work).filter((f) => f.startsWith('events.db'))) {
      const bytes = fs.readFileSync(path.join(work, file));
      assert.ok(!bytes.includes(APP_KEY) && !bytes.includes(PROTOTYPE_KEY), 'no key in full in ' + file);
    }

    if (opts.screenshot) {
      // A few more runs of the game, each a new installation, for a fuller picture.
      for (const [name, rounds, seed] of [['second', 3, 11], ['third', 4, 23]]) {
        const more = playRounds(opts, work, name, rounds, seed);
        children.push(more);
        assert.equal(await more.exited, 0);
      }
      await new Promise((resolve) => setTimeout(resolve, 2500));
      // The views and the newest events: the whole list would make a very long picture.
      await page.setViewport({ width: 1100, height: 1700, deviceScaleFactor: 1 });
      await page.screenshot({ path: opts.screenshot });
      console.log('screenshot written to ' + opts.screenshot);
    }
    assert.deepEqual(pageErrors, [], 'no script errors on the page');
    collector.stop();
    assert.equal(await collector.exited, 0, 'the collector stopped well: ' + (collector.stderr || ''));
    console.log('dashboard browser test passed: the round showed ' + shownAfter + ' ms after it was stored');
  } finally {
    if (browser) await browser.close().catch(() => {});
    for (const child of children) child.stop();
    await Promise.all(children.map((c) => c.exited));
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error('dashboard browser test failed: ' + (error.stack || error));
  process.exit(1);
});
