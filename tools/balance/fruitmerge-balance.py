#!/usr/bin/env python3
"""Plays many bot rounds of fruitmerge and writes a balancing report.

fruitmerge-balance --rounds N [--jobs J] [--seed S] [--set name=value ...]
                   [--against name=value ...] --out DIR

Round i plays seed S+i. With --against, every seed is played a second time with the values of
--set changed by those of --against, so both sets meet the same seeds. Each round keeps its
replay file (DIR/replays/), its row in DIR/rounds.csv and its line in DIR/report.html, a page
that opens offline: the charts are drawn by Chart.js, inlined from Debian's libjs-chart.js.
"""

import argparse
import concurrent.futures
import csv
import html
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHART_JS = ["/usr/share/javascript/chart.js/chart.min.js", "/usr/share/javascript/chart.js/chart.js"]
ROUND_LINE = re.compile(
    r"round 1: score (\d+), merges (\d+), fruits dropped (\d+), seconds played ([0-9.]+)")
FRUIT = re.compile(r'\{"id":(\d+),"kind":(\d+),"x":[^,]*,"y":([^,]*),"r":([^,]*),.*?"state":"(\w+)"')
FEEL_KEYS = ["deep_overlaps", "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges",
             "rest_samples"]
COLUMNS = ["set", "seed", "score", "merges", "drops", "seconds", "largest_kind", "end",
           "deep_overlaps", "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges",
           "rest_samples", "rest_p50_s", "replay", "status"]


def fail(message):
    print(f"fruitmerge-balance: {message}", file=sys.stderr)
    sys.exit(2)


def find_program(name, candidates):
    for path in candidates:
        if path and os.path.isfile(path):
            return path
    fail(f"cannot find {name} (looked at {', '.join(p for p in candidates if p)})")


def check_values(fruitmerge, assignments, what):
    """The game checks the names and values itself, before any round runs."""
    args = [fruitmerge, "--version"]
    for a in assignments:
        args += ["--set", a]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        first = (run.stderr.strip().splitlines() or ["the game refused them"])[0]
        fail(f"{what}: {first.removeprefix('fruitmerge: ')}")


def merged_values(base, against):
    """--set values, each changed by --against of the same name."""
    out = {}
    for a in base + against:
        name, _, value = a.partition("=")
        out[name] = value
    return [f"{k}={v}" for k, v in out.items()]


def scan_trace(path):
    """From the trace: the largest kind reached, the end, and the counts of a round the run
    stopped before it ended."""
    largest = 0
    first_time = last_time = None
    score = "0"
    thrown, absorbed = set(), set()
    last_running = None
    ended = False
    was_running = False
    with open(path, encoding="utf-8") as trace:
        for line in trace:
            running = '"running":true' in line
            if running:
                t = float(line[line.index('"time":') + 7:line.index(",", line.index('"time":'))])
                if first_time is None:
                    first_time = t
                last_time = t
                last_running = line
                m = re.search(r'"score":"([^"]*)"', line)
                if m:
                    score = m.group(1)
                for f in FRUIT.finditer(line):
                    fid, kind, state = f.group(1), int(f.group(2)), f.group(5)
                    if state == "thrown":
                        thrown.add(fid)
                        largest = max(largest, kind)
                    elif state == "absorbed":
                        absorbed.add(fid)
            elif was_running:
                ended = True
            was_running = running
    top_kind = None
    if last_running:
        best = None
        for f in FRUIT.finditer(last_running):
            if f.group(5) != "thrown":
                continue
            top = float(f.group(3)) + float(f.group(4))
            if best is None or top > best:
                best, top_kind = top, int(f.group(2))
    seconds = (last_time - first_time) if first_time is not None else 0.0
    return {"largest_kind": largest, "ended": ended, "top_kind": top_kind,
            "score": int(score) if score.isdigit() else 0, "drops": len(thrown),
            "merges": len(absorbed), "seconds": round(seconds, 2)}


def play_round(job):
    """One round in a folder of its own; the trace is measured, then removed."""
    work = tempfile.mkdtemp(prefix="fruitmerge-balance-")
    try:
        trace = os.path.join(work, "trace.jsonl")
        args = [job["fruitmerge"], "--headless", "--offline", "--autoplay", "--rounds", "1",
                "--seed", str(job["seed"]), "--data-dir", os.path.join(work, "data"),
                "--record", job["replay_path"], "--trace", trace]
        if job["wait_every"] > 0:
            args += ["--autoplay-wait-every", str(job["wait_every"])]
        if job["round_seconds"] > 0:
            args += ["--seconds", str(job["round_seconds"])]
        for a in job["values"]:
            args += ["--set", a]
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=work, SDL_AUDIODRIVER="dummy")
        run = subprocess.run(args, capture_output=True, text=True, env=env)
        row = {"set": job["set"], "seed": job["seed"], "replay": job["replay"], "status": "ok"}
        if run.returncode != 0 or not os.path.exists(trace):
            row.update(score=0, merges=0, drops=0, seconds=0, largest_kind=0, end="failed",
                       status=f"exit {run.returncode}: {run.stderr.strip()[-200:]}")
            return row
        scan = scan_trace(trace)
        m = ROUND_LINE.search(run.stdout)
        if m:
            row.update(score=int(m.group(1)), merges=int(m.group(2)), drops=int(m.group(3)),
                       seconds=float(m.group(4)))
        else:
            row.update(score=scan["score"], merges=scan["merges"], drops=scan["drops"],
                       seconds=scan["seconds"])
        row["largest_kind"] = scan["largest_kind"]
        if scan["ended"] or m:
            row["end"] = ("danger zone (top fruit kind %d)" % scan["top_kind"]
                          if scan["top_kind"] is not None else "danger zone")
        else:
            row["end"] = "time limit"
        feel = subprocess.run([sys.executable, job["trace_report"], "--json", trace],
                              capture_output=True, text=True)
        if feel.returncode == 0:
            f = json.loads(feel.stdout)
            for k in FEEL_KEYS:
                row[k] = f.get(k, 0)
            row["rest_p50_s"] = round(f["rest_p50_s"], 3) if f.get("rest_p50_s") is not None else ""
            row["rest_samples_s"] = f.get("rest_samples_s", [])
        else:
            row["status"] = "trace report failed: " + feel.stderr.strip()[-200:]
        return row
    finally:
        shutil.rmtree(work, ignore_errors=True)


class Progress:
    def __init__(self, total):
        self.total, self.done, self.start = total, 0, time.monotonic()
        self.tty = sys.stderr.isatty()
        self.last_line = -1

    def step(self):
        self.done += 1
        elapsed = time.monotonic() - self.start
        left = elapsed / self.done * (self.total - self.done)
        width = 30
        filled = width * self.done // self.total
        bar = "#" * filled + "-" * (width - filled)
        text = (f"[{bar}] {self.done}/{self.total} rounds, {elapsed:.0f} s so far, "
                f"about {left:.0f} s left")
        if self.tty:
            print("\r" + text, end="" if self.done < self.total else "\n", file=sys.stderr,
                  flush=True)
        else:
            tenth = self.done * 10 // self.total
            if tenth != self.last_line:
                self.last_line = tenth
                print(text, file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values) if values else 0


def bootstrap_median_difference(a, b, seed, resamples=2000):
    """The median of b minus that of a, with a 95 % percentile bootstrap interval. The two lists
    hold the same seeds in the same order, so seeds are resampled as pairs: what a seed's fruits
    do to both sets alike does not widen the interval."""
    rng = random.Random(seed)
    n = len(a)
    diffs = []
    for _ in range(resamples):
        picks = [rng.randrange(n) for _ in range(n)]
        diffs.append(statistics.median(b[i] for i in picks) -
                     statistics.median(a[i] for i in picks))
    diffs.sort()
    lo = diffs[int(0.025 * (resamples - 1))]
    hi = diffs[int(0.975 * (resamples - 1))]
    return round(median(b) - median(a), 2), round(lo, 2), round(hi, 2)


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as out:
        w = csv.DictWriter(out, fieldnames=COLUMNS, extrasaction="ignore")
        w.writeheader()
        for r in rows:
            w.writerow({k: r.get(k, "") for k in COLUMNS})


def write_report(path, rows, sets, settings):
    chart_js = None
    for candidate in CHART_JS:
        if os.path.isfile(candidate):
            with open(candidate, encoding="utf-8") as f:
                chart_js = f.read()
            break
    if chart_js is None:
        fail("Chart.js is missing: install Debian's libjs-chart.js (scripts/setup.sh does)")
    names = [s["name"] for s in sets]
    by_set = {n: [r for r in rows if r["set"] == n] for n in names}
    figures = [("score", "score"), ("seconds", "round length (s)"), ("drops", "drops"),
               ("merges", "merges"), ("largest_kind", "largest kind")]
    summary = []
    for key, label in figures:
        line = {"label": label, "sets": []}
        for n in names:
            vals = [r[key] for r in by_set[n] if r["end"] != "failed"]
            line["sets"].append({"median": round(median(vals), 2),
                                 "mean": round(statistics.fmean(vals), 2) if vals else 0,
                                 "p10": percentile(vals, 10), "p90": percentile(vals, 90)})
        if len(names) == 2:
            # The seeds both sets played to an end, in the same order.
            a_by_seed = {r["seed"]: r[key] for r in by_set[names[0]] if r["end"] != "failed"}
            b_by_seed = {r["seed"]: r[key] for r in by_set[names[1]] if r["end"] != "failed"}
            seeds = sorted(set(a_by_seed) & set(b_by_seed))
            a = [a_by_seed[x] for x in seeds]
            b = [b_by_seed[x] for x in seeds]
            if a:
                d, lo, hi = bootstrap_median_difference(a, b, settings["seed"])
                line["difference"] = {"median": d, "low": lo, "high": hi}
        summary.append(line)
    data = {"sets": sets, "rows": rows, "summary": summary, "settings": settings}
    page = PAGE.replace("/*CHART_JS*/", chart_js.replace("</script", "<\\/script"))
    page = page.replace("/*DATA*/", json.dumps(data).replace("</", "<\\/"))
    page = page.replace("<!--TITLE-->", html.escape(
        f"fruitmerge balance: {len(rows)} rounds, " + " against ".join(names)))
    with open(path, "w", encoding="utf-8") as out:
        out.write(page)


def percentile(values, p):
    if not values:
        return 0
    s = sorted(values)
    k = (len(s) - 1) * p / 100.0
    lo, hi = int(k), min(int(k) + 1, len(s) - 1)
    return round(s[lo] + (s[hi] - s[lo]) * (k - lo), 2)


def main():
    ap = argparse.ArgumentParser(prog="fruitmerge-balance",
                                 description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, required=True, help="rounds per value set")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                    help="rounds played at once (default: the machine's cores)")
    ap.add_argument("--seed", type=int, default=1, help="the first round's seed (default 1)")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                    help="a game value of scenes/GameSceneValues.h for every round")
    ap.add_argument("--against", action="append", default=[], metavar="NAME=VALUE",
                    help="a second set: --set changed by these; both play the same seeds")
    ap.add_argument("--out", required=True, help="the folder for report.html, rounds.csv, replays/")
    ap.add_argument("--wait-every", type=int, default=10,
                    help="the bot lets the pile rest after every Nth drop, so that time to rest "
                         "is measured (default 10; 0: never)")
    ap.add_argument("--round-seconds", type=float, default=0,
                    help="stop each round after this much game time (default: play it out)")
    ap.add_argument("--fruitmerge", help="the game to run (default: the one beside this tool)")
    o = ap.parse_args()
    if o.rounds < 1:
        fail("--rounds must be 1 or more")
    if o.jobs < 1:
        fail("--jobs must be 1 or more")
    if o.seed < 0:
        fail("--seed must be 0 or more")
    for a in o.set + o.against:
        if "=" not in a or a.startswith("="):
            fail(f"a game value is set as name=value, not '{a}'")
    fruitmerge = find_program("fruitmerge", [o.fruitmerge, os.path.join(HERE, "fruitmerge"),
                                             shutil.which("fruitmerge")])
    trace_report = find_program("fruit-trace-report.py", [
        os.path.join(HERE, "fruit-trace-report.py"),
        os.path.join(HERE, "..", "..", "tools", "trace", "fruit-trace-report.py"),
        os.path.join(HERE, "..", "share", "fruitmerge", "fruit-trace-report.py")])
    sets = [{"name": "A", "values": list(o.set)}]
    check_values(fruitmerge, sets[0]["values"], "--set")
    if o.against:
        sets.append({"name": "B", "values": merged_values(o.set, o.against)})
        check_values(fruitmerge, sets[1]["values"], "--against")
    for s in sets:
        s["label"] = s["name"] + ": " + (", ".join(s["values"]) or "the designer's values")

    replays = os.path.join(o.out, "replays")
    os.makedirs(replays, exist_ok=True)
    jobs = []
    for i in range(o.rounds):
        seed = o.seed + i
        for s in sets:
            name = f"{s['name']}-seed-{seed}.rec"
            jobs.append({"fruitmerge": fruitmerge, "trace_report": trace_report, "seed": seed,
                         "set": s["name"], "values": s["values"], "wait_every": o.wait_every,
                         "round_seconds": o.round_seconds, "replay": f"replays/{name}",
                         "replay_path": os.path.join(replays, name)})
    print(f"fruitmerge-balance: {len(jobs)} rounds in {o.jobs} processes", file=sys.stderr)
    progress = Progress(len(jobs))
    started = time.monotonic()
    rows = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=o.jobs) as pool:
        for done in concurrent.futures.as_completed([pool.submit(play_round, j) for j in jobs]):
            rows.append(done.result())
            progress.step()
    rows.sort(key=lambda r: (r["seed"], r["set"]))
    elapsed = time.monotonic() - started
    settings = {"rounds": o.rounds, "jobs": o.jobs, "seed": o.seed, "wait_every": o.wait_every,
                "round_seconds": o.round_seconds, "elapsed_s": round(elapsed, 1),
                "rounds_per_minute": round(len(rows) / elapsed * 60, 1)}
    write_csv(os.path.join(o.out, "rounds.csv"), rows)
    write_report(os.path.join(o.out, "report.html"), rows, sets, settings)
    failed = sum(1 for r in rows if r["end"] == "failed")
    print(f"fruitmerge-balance: {len(rows)} rounds in {elapsed:.1f} s "
          f"({settings['rounds_per_minute']} rounds per minute), {failed} failed; "
          f"report in {os.path.join(o.out, 'report.html')}", file=sys.stderr)
    return 1 if failed else 0


PAGE = r"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title><!--TITLE--></title>
<style>
body{font-family:system-ui,sans-serif;margin:24px;color:#222;background:#fffaf0}
h1{font-size:22px;margin:0 0 4px} h2{font-size:17px;margin:28px 0 8px}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(440px,1fr));gap:18px}
.card{background:#fff;border:1px solid #e6dcc8;border-radius:8px;padding:12px}
.card h3{font-size:14px;margin:0 0 6px} canvas{max-height:260px}
table{border-collapse:collapse;font-size:13px;background:#fff}
th,td{border:1px solid #e6dcc8;padding:3px 8px;text-align:right} th{background:#f6ecd8}
td.l,th.l{text-align:left} .muted{color:#777;font-size:13px}
.scroll{max-height:420px;overflow:auto;display:inline-block}
</style></head><body>
<h1><!--TITLE--></h1>
<div class="muted" id="settings"></div>
<h2>Medians</h2><div id="summary"></div>
<h2>Rounds</h2><div class="grid" id="charts"></div>
<h2>Game feel (from the traces)</h2><div class="grid" id="feel"></div>
<h2>Every round</h2>
<div class="muted">Watch one: <code>fruitmerge --replay DIR/replays/FILE</code> (in a window at
real time, or with <code>--headless</code>).</div>
<div class="scroll"><table id="rounds"></table></div>
<script>/*CHART_JS*/</script>
<script>
const data = /*DATA*/;
const colours = ["rgba(214,96,40,0.75)", "rgba(40,120,200,0.7)"];
const sets = data.sets.map(s => s.name);
const ok = r => r.end !== "failed";
const rowsOf = name => data.rows.filter(r => r.set === name && ok(r));
function el(tag, attrs, text) {
  const e = document.createElement(tag);
  Object.assign(e, attrs || {});
  if (text !== undefined) e.textContent = text;
  return e;
}
function card(parent, title) {
  const c = el("div", {className: "card"});
  c.appendChild(el("h3", {}, title));
  const canvas = el("canvas");
  c.appendChild(canvas);
  document.getElementById(parent).appendChild(c);
  return canvas;
}
// Bins over what every set shows; whole numbers keep whole-number bins.
function histogramOf(parent, title, perSet, yTitle, bins) {
  const all = perSet.flat();
  if (!all.length) return;
  const lo = Math.min(...all), hi = Math.max(...all);
  const whole = all.every(Number.isInteger);
  let width, count;
  if (whole) {
    width = Math.max(1, Math.ceil((hi - lo + 1) / bins));
    count = Math.ceil((hi - lo + 1) / width);
  } else {
    width = hi > lo ? (hi - lo) / bins : 1;
    count = hi > lo ? bins : 1;
  }
  const digits = whole ? 0 : width < 1 ? 2 : 1;
  const labels = [];
  for (let i = 0; i < count; i++) {
    const from = lo + i * width;
    labels.push(whole ? (width === 1 ? String(from) : `${from}–${from + width - 1}`)
                      : `${from.toFixed(digits)}–${(from + width).toFixed(digits)}`);
  }
  const datasets = perSet.map((values, k) => {
    const counts = new Array(count).fill(0);
    values.forEach(x => counts[Math.min(count - 1, Math.floor((x - lo) / width))]++);
    return {label: data.sets[k].label, data: counts, backgroundColor: colours[k]};
  });
  new Chart(card(parent, title), {type: "bar", data: {labels, datasets},
    options: {animation: false, scales: {y: {title: {display: true, text: yTitle}}}}});
}
function histogram(parent, title, key, bins) {
  histogramOf(parent, title, sets.map(name => rowsOf(name).map(r => r[key])), "rounds", bins);
}
function categories(parent, title, keyOf, order) {
  const keys = [...new Set(data.rows.map(keyOf))].sort(order);
  const datasets = sets.map((name, k) => ({label: data.sets[k].label, backgroundColor: colours[k],
    data: keys.map(c => data.rows.filter(r => r.set === name && keyOf(r) === c).length)}));
  new Chart(card(parent, title), {type: "bar", data: {labels: keys, datasets},
    options: {animation: false, scales: {y: {title: {display: true, text: "rounds"}}}}});
}
function means(parent, title, keys) {
  const datasets = sets.map((name, k) => ({label: data.sets[k].label, backgroundColor: colours[k],
    data: keys.map(key => { const v = rowsOf(name).map(r => Number(r[key] || 0));
      return v.length ? v.reduce((a, b) => a + b, 0) / v.length : 0; })}));
  new Chart(card(parent, title), {type: "bar", data: {labels: keys.map(k => k.replaceAll("_", " ")), datasets},
    options: {animation: false, scales: {y: {title: {display: true, text: "per round (mean)"}}}}});
}
const s = data.settings;
document.getElementById("settings").textContent =
  `${s.rounds} seeds from ${s.seed}, ${s.jobs} processes, ${s.elapsed_s} s (${s.rounds_per_minute} rounds per minute); ` +
  `the bot lets the pile rest after every ${s.wait_every || "—"}th drop` +
  (s.round_seconds > 0 ? `; each round stopped after ${s.round_seconds} s of game time` : "") + ". " +
  data.sets.map(x => x.label).join("; ");
const summary = el("table");
const head = el("tr");
head.appendChild(el("th", {className: "l"}, ""));
data.sets.forEach(x => ["median", "mean", "p10–p90"].forEach(h => head.appendChild(el("th", {}, x.name + " " + h))));
if (sets.length === 2) head.appendChild(el("th", {}, "B − A median (95 % paired bootstrap interval)"));
summary.appendChild(head);
data.summary.forEach(line => {
  const tr = el("tr");
  tr.appendChild(el("td", {className: "l"}, line.label));
  line.sets.forEach(v => { tr.appendChild(el("td", {}, v.median)); tr.appendChild(el("td", {}, v.mean));
    tr.appendChild(el("td", {}, v.p10 + "–" + v.p90)); });
  if (line.difference) { const d = line.difference;
    const sure = d.low > 0 || d.high < 0;
    tr.appendChild(el("td", {}, `${d.median} (${d.low} to ${d.high})` + (sure ? "" : ", could be chance"))); }
  summary.appendChild(tr);
});
document.getElementById("summary").appendChild(summary);
histogram("charts", "Score", "score", 12);
histogram("charts", "Round length (s of game time)", "seconds", 12);
histogram("charts", "Drops per round", "drops", 12);
histogram("charts", "Merges per round", "merges", 12);
categories("charts", "Largest kind reached", r => String(r.largest_kind), (a, b) => a - b);
categories("charts", "What ended the round", r => r.end, undefined);
means("feel", "Overlaps, escapes and missed merges", ["deep_overlaps", "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges"]);
histogramOf("feel", "Time to rest after a drop the bot let settle (s)",
  sets.map(name => rowsOf(name).flatMap(r => r.rest_samples_s || [])), "drops", 12);
const table = document.getElementById("rounds");
const cols = ["set", "seed", "score", "seconds", "drops", "merges", "largest_kind", "end", "deep_overlaps", "fruits_outside", "missed_merges", "rest_p50_s", "replay"];
const hr = el("tr");
cols.forEach(c => hr.appendChild(el("th", {className: c === "end" || c === "replay" ? "l" : ""}, c.replaceAll("_", " "))));
table.appendChild(hr);
[...data.rows].sort((a, b) => b.score - a.score).forEach(r => {
  const tr = el("tr");
  cols.forEach(c => { const td = el("td", {className: c === "end" || c === "replay" ? "l" : ""});
    if (c === "replay") td.appendChild(el("a", {href: r.replay}, r.replay)); else td.textContent = r[c] ?? "";
    tr.appendChild(td); });
  table.appendChild(tr);
});
</script></body></html>
"""

if __name__ == "__main__":
    sys.exit(main())
