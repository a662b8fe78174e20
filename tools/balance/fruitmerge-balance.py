#!/usr/bin/env python3
"""Plays many bot rounds of fruitmerge and writes a balancing report.

fruitmerge-balance --rounds N [--jobs J] [--seed S] [--set name=value ...]
                   [--against name=value ...] --out DIR [--engine local|tcp://HOST:PORT]

Round i plays seed S+i. With --against, every seed is played a second time with the values of
--set changed by those of --against, so both sets meet the same seeds. Each round's figures are
measured by the game as it plays (`fruitmerge --figures`, the trace report's figures without the
trace); the replay file and the full trace are kept for the rounds asked for (--keep) and the
worst few (--keep-worst), played again for them. DIR/rounds.csv has a row per round and
DIR/report.html is a page that opens offline: the charts are drawn by Chart.js, inlined from
Debian's libjs-chart.js. The rounds run in processes on this machine, or on the workers of a
Dask scheduler (Debian's python3-distributed) named by --engine.
"""

import argparse
import csv
import html
import json
import math
import os
import random
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHART_JS = ["/usr/share/javascript/chart.js/chart.min.js", "/usr/share/javascript/chart.js/chart.js"]
FEEL_KEYS = ["deep_overlaps", "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges",
             "rest_samples"]
COLUMNS = ["set", "seed", "score", "merges", "drops", "seconds", "largest_kind", "end",
           "deep_overlaps", "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges",
           "rest_samples", "rest_p50_s", "replay", "trace", "status"]
# Rows are kept in memory and every round is a line of the report: a bound that fits both.
MAX_ROUNDS = 100_000
ROUND_FIGURES = ["score", "merges", "drops", "seconds", "largest_kind", "end"]


def fail(message):
    print(f"fruitmerge-balance: {message}", file=sys.stderr)
    sys.exit(2)


def say(message):
    print(f"fruitmerge-balance: {message}", file=sys.stderr, flush=True)


def whole(low, high=None):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expects a whole number, not '{text}'")
        if value < low or (high is not None and value > high):
            bound = f"{low} to {high}" if high is not None else f"{low} or more"
            raise argparse.ArgumentTypeError(f"must lie in {bound}, not {text}")
        return value
    return parse


def seconds(low_exclusive):
    def parse(text):
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expects a number of seconds, not '{text}'")
        if not math.isfinite(value) or value < 0 or (low_exclusive and value == 0):
            raise argparse.ArgumentTypeError(
                f"expects a finite number of seconds {'above' if low_exclusive else 'of at least'}"
                f" 0, not '{text}'")
        return value
    return parse


def find_game(given):
    """The game named by --fruitmerge, else the one beside this tool, else on the PATH. A name
    given that is no program is an error: another game would quietly answer for it."""
    if given:
        if not os.path.isfile(given) or not os.access(given, os.X_OK):
            fail(f"--fruitmerge {given}: no such program")
        return os.path.abspath(given)
    for path in [os.path.join(HERE, "fruitmerge"), shutil.which("fruitmerge")]:
        if path and os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    fail("cannot find fruitmerge beside this tool or on the PATH (--fruitmerge names it)")


def check_values(fruitmerge, assignments, what):
    """The game checks the names and values itself, before any round runs."""
    args = [fruitmerge, "--version"]
    for a in assignments:
        args += ["--set", a]
    try:
        run = subprocess.run(args, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        fail(f"{fruitmerge} --version did not answer within 60 s")
    except OSError as e:
        fail(f"cannot run {fruitmerge}: {e.strerror}")
    if run.returncode != 0:
        first = (run.stderr.strip().splitlines() or ["the game refused them"])[0]
        fail(f"{what}: {first.removeprefix('fruitmerge: ')}")
    if not run.stdout.startswith("fruitmerge "):
        fail(f"{fruitmerge} is not fruitmerge (its --version says {run.stdout.strip()[:60]!r})")
    return run.stdout.strip()


def merged_values(base, against):
    """--set values, each changed by --against of the same name."""
    out = {}
    for a in base + against:
        name, _, value = a.partition("=")
        out[name] = value
    return [f"{k}={v}" for k, v in out.items()]


def prepare_out(out):
    """The output folder, made and tried before any round runs."""
    if os.path.exists(out) and not os.path.isdir(out):
        fail(f"--out {out} is a file, not a folder")
    try:
        os.makedirs(os.path.join(out, "replays"), exist_ok=True)
        os.makedirs(os.path.join(out, "traces"), exist_ok=True)
        with tempfile.NamedTemporaryFile(dir=out, prefix=".write-test-"):
            pass
    except OSError as e:
        fail(f"--out {out} cannot be written: {e.strerror}")


def round_args(job):
    """The game's command line for one round, as a designer could type it."""
    args = ["--headless", "--offline", "--autoplay", "--rounds", "1", "--seed", str(job["seed"])]
    if job["wait_every"] > 0:
        args += ["--autoplay-wait-every", str(job["wait_every"])]
    if job["round_seconds"] > 0:
        args += ["--seconds", repr(job["round_seconds"])]
    for a in job["values"]:
        args += ["--set", a]
    return args


def play_round(job):
    """One round in a folder of its own; returns its row. Runs where the engine puts it, so it
    needs nothing but the game at job["fruitmerge"] and the standard library."""
    row = {"set": job["set"], "seed": job["seed"], "replay": "", "trace": "", "status": "ok"}
    failed = dict(score=0, merges=0, drops=0, seconds=0, largest_kind=0, end="failed")
    work = tempfile.mkdtemp(prefix="fruitmerge-balance-")
    try:
        figures = os.path.join(work, "figures.json")
        args = [job["fruitmerge"]] + round_args(job) + [
            "--data-dir", os.path.join(work, "data"), "--figures", figures]
        if job.get("record"):
            args += ["--record", job["record"], "--trace", job["trace"]]
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=work, SDL_AUDIODRIVER="dummy")
        try:
            game = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, env=env, start_new_session=True)
        except OSError as e:
            row.update(failed, status=f"cannot start the game: {e.strerror}")
            return row
        try:
            _, err = game.communicate(timeout=job["timeout"])
        except subprocess.TimeoutExpired:
            os.killpg(game.pid, signal.SIGKILL)
            game.communicate()
            row.update(failed, status=f"timed out after {job['timeout']:g} s")
            return row
        if game.returncode != 0 or not os.path.exists(figures):
            tail = err.decode("utf-8", "replace").strip()[-200:]
            row.update(failed, status=f"exit {game.returncode}: {tail}")
            return row
        with open(figures, encoding="utf-8") as f:
            fig = json.load(f)
        row.update({k: fig[k] for k in ROUND_FIGURES})
        feel = fig["feel"]
        for k in FEEL_KEYS:
            row[k] = feel.get(k, 0)
        row["rest_p50_s"] = round(feel["rest_p50_s"], 3) if feel.get("rest_p50_s") is not None else ""
        row["rest_samples_s"] = feel.get("rest_samples_s", [])
        return row
    finally:
        shutil.rmtree(work, ignore_errors=True)


class Progress:
    """A bar with the rounds per second and the time left; on a pipe, a line every tenth."""

    def __init__(self, total):
        self.total, self.done, self.start = total, 0, time.monotonic()
        self.tty = sys.stderr.isatty()
        self.last_line = -1

    def step(self):
        self.done += 1
        elapsed = time.monotonic() - self.start
        rate = self.done / elapsed if elapsed > 0 else 0
        left = (self.total - self.done) / rate if rate > 0 else 0
        width = 30
        filled = width * self.done // self.total
        bar = "#" * filled + "-" * (width - filled)
        text = (f"[{bar}] {self.done}/{self.total} rounds, {rate:.1f} rounds/s, "
                f"{elapsed:.0f} s so far, about {left:.0f} s left")
        if self.tty:
            print("\r" + text, end="" if self.done < self.total else "\n", file=sys.stderr,
                  flush=True)
        else:
            tenth = self.done * 10 // self.total
            if tenth != self.last_line:
                self.last_line = tenth
                print(text, file=sys.stderr, flush=True)


class LocalEngine:
    """Rounds in processes of this machine, `jobs` at a time."""

    def __init__(self, jobs):
        self.jobs = jobs

    def describe(self):
        return f"{self.jobs} processes on this machine"

    def run(self, jobs):
        """Yields each job's row as it comes; at most `self.jobs` run at once, and the jobs are
        taken from their iterator only as places free up."""
        import concurrent.futures as cf
        with cf.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            pending = set()
            source = iter(jobs)
            while True:
                while len(pending) < self.jobs:
                    job = next(source, None)
                    if job is None:
                        break
                    pending.add(pool.submit(play_round, job))
                if not pending:
                    return
                done, pending = cf.wait(pending, return_when=cf.FIRST_COMPLETED)
                for d in done:
                    yield d.result()

    def close(self):
        pass


class DaskEngine:
    """Rounds on the workers of a Dask scheduler. A worker that is lost takes its rounds with it;
    the scheduler gives them to another, and since a round carries its seed and values its row
    is the same whoever plays it."""

    def __init__(self, address):
        try:
            from distributed import Client
        except ImportError:
            # Debian's package serves Debian's Python; another one first on the PATH lacks it.
            system = "/usr/bin/python3"
            if (os.path.isfile(system) and os.path.realpath(sys.executable) != os.path.realpath(
                    system) and not os.environ.get("FRUITMERGE_BALANCE_REEXEC")):
                os.environ["FRUITMERGE_BALANCE_REEXEC"] = "1"
                os.execv(system, [system, os.path.abspath(__file__)] + sys.argv[1:])
            fail("--engine names a Dask scheduler: install Debian's python3-distributed")
        try:
            self.client = Client(address, timeout="20s")
        except Exception as e:  # the scheduler's own errors are of many kinds
            fail(f"--engine {address}: cannot reach the Dask scheduler: {e}")
        self.address = address

    def describe(self):
        threads = sum(self.client.nthreads().values())
        return f"the Dask scheduler at {self.address} ({threads} worker threads)"

    def run(self, jobs):
        from distributed import as_completed
        # A few rounds ahead of the workers' threads, so none waits and memory stays bounded.
        window = max(2, 2 * sum(self.client.nthreads().values()))
        source = iter(jobs)
        queue = as_completed()
        for job in source:
            queue.add(self.client.submit(play_round, job, pure=False))
            if queue.count() >= window:
                break
        for future in queue:
            yield future.result()
            future.release()
            job = next(source, None)
            if job is not None:
                queue.add(self.client.submit(play_round, job, pure=False))

    def close(self):
        self.client.close()


def load_chart_js():
    for candidate in CHART_JS:
        if os.path.isfile(candidate):
            with open(candidate, encoding="utf-8") as f:
                return f.read()
    fail("Chart.js is missing: install Debian's libjs-chart.js (scripts/setup.sh does)")


def kept_rounds(rows, keep, worst):
    """The (set, seed) pairs whose replay and trace are kept: those asked for and, in each set,
    the `worst` lowest scores of the rounds that ran."""
    chosen = {(r["set"], r["seed"]) for r in rows if r["seed"] in keep}
    for name in sorted({r["set"] for r in rows}):
        ok = [r for r in rows if r["set"] == name and r["end"] != "failed"]
        ok.sort(key=lambda r: (r["score"], r["seed"]))
        chosen |= {(r["set"], r["seed"]) for r in ok[:worst]}
    return chosen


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


def write_report(path, rows, sets, settings, chart_js):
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
    ap.add_argument("--rounds", type=whole(1, MAX_ROUNDS), required=True,
                    help=f"rounds per value set (1 to {MAX_ROUNDS})")
    ap.add_argument("--jobs", type=whole(1),
                    help="rounds played at once on this machine (default and most: its cores)")
    ap.add_argument("--seed", type=whole(0), default=1, help="the first round's seed (default 1)")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                    help="a game value of scenes/GameSceneValues.h for every round")
    ap.add_argument("--against", action="append", default=[], metavar="NAME=VALUE",
                    help="a second set: --set changed by these; both play the same seeds")
    ap.add_argument("--out", required=True,
                    help="the folder for report.html, rounds.csv, replays/ and traces/")
    ap.add_argument("--wait-every", type=whole(0), default=10,
                    help="the bot lets the pile rest after every Nth drop, so that time to rest "
                         "is measured (default 10; 0: never)")
    ap.add_argument("--round-seconds", type=seconds(False), default=0,
                    help="stop each round after this much game time (default: play it out)")
    ap.add_argument("--round-timeout", type=seconds(True), default=600,
                    help="a round still running after this many seconds of wall time is "
                         "stopped and counted as failed (default 600)")
    ap.add_argument("--keep", type=whole(0), action="append", default=[], metavar="SEED",
                    help="keep the replay and the full trace of this seed's rounds")
    ap.add_argument("--keep-worst", type=whole(0), default=3, metavar="N",
                    help="keep the replay and trace of the N lowest-scoring rounds of each set "
                         "(default 3)")
    ap.add_argument("--engine", default="local", metavar="local|tcp://HOST:PORT",
                    help="where the rounds run: this machine (the default), or the workers of "
                         "the Dask scheduler at this address")
    ap.add_argument("--fruitmerge", help="the game to run (default: the one beside this tool); "
                    "with --engine, the path of the game on the workers too")
    o = ap.parse_args()
    for a in o.set + o.against:
        if "=" not in a or a.startswith("="):
            fail(f"a game value is set as name=value, not '{a}'")
    if o.engine != "local" and not o.engine.startswith("tcp://"):
        fail(f"--engine is local or a Dask scheduler's tcp://HOST:PORT, not '{o.engine}'")
    fruitmerge = find_game(o.fruitmerge)
    sets = [{"name": "A", "values": list(o.set)}]
    version = check_values(fruitmerge, sets[0]["values"], "--set")
    if o.against:
        sets.append({"name": "B", "values": merged_values(o.set, o.against)})
        check_values(fruitmerge, sets[1]["values"], "--against")
    for s in sets:
        s["label"] = s["name"] + ": " + (", ".join(s["values"]) or "the designer's values")
    chart_js = load_chart_js()
    out = os.path.abspath(o.out)
    prepare_out(out)

    total = o.rounds * len(sets)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    jobs = min(o.jobs or cores, cores, total)
    if o.jobs and o.jobs > jobs:
        say(f"--jobs {o.jobs} is more than the {total} rounds or the {cores} cores: "
            f"{jobs} at a time")
    if o.engine == "local":
        engine = LocalEngine(jobs)
    else:
        if o.jobs:
            say("--jobs is for the local engine: the Dask workers' threads say how many run")
        engine = DaskEngine(o.engine)

    def job(s, seed, **extra):
        return dict({"fruitmerge": fruitmerge, "seed": seed, "set": s["name"],
                     "values": s["values"], "wait_every": o.wait_every,
                     "round_seconds": o.round_seconds, "timeout": o.round_timeout}, **extra)

    def all_jobs():
        for i in range(o.rounds):
            for s in sets:
                yield job(s, o.seed + i)

    say(f"{total} rounds on {engine.describe()}")
    progress = Progress(total)
    started = time.monotonic()
    rows = []
    try:
        for row in engine.run(all_jobs()):
            rows.append(row)
            progress.step()
    except KeyboardInterrupt:
        fail(f"stopped after {len(rows)} of {total} rounds")
    except RuntimeError as e:  # no thread to be had under a process limit
        fail(f"stopped after {len(rows)} of {total} rounds: {e} (a lower --jobs may do)")
    finally:
        engine.close()
    elapsed = time.monotonic() - started

    # The kept rounds are played again here, recorded and traced: the same round, since it
    # carries its seed and values, and their figures must say so.
    keep = kept_rounds(rows, set(o.keep), o.keep_worst)
    by_key = {(r["set"], r["seed"]): r for r in rows}
    again = []
    for s in sets:
        for seed in sorted(seed for name, seed in keep if name == s["name"]):
            name = f"{s['name']}-seed-{seed}"
            again.append(job(s, seed, record=os.path.join(out, "replays", name + ".rec"),
                             trace=os.path.join(out, "traces", name + ".jsonl")))
    if again:
        say(f"recording and tracing {len(again)} rounds again: "
            + ", ".join(f"{j['set']}-seed-{j['seed']}" for j in again))
    for replayed in LocalEngine(max(1, min(jobs, len(again)))).run(again):
        row = by_key[(replayed["set"], replayed["seed"])]
        name = f"{row['set']}-seed-{row['seed']}"
        row["replay"], row["trace"] = f"replays/{name}.rec", f"traces/{name}.jsonl"
        if replayed["status"] != "ok":
            row["status"] = "its replay failed: " + replayed["status"]
        elif any(replayed[k] != row[k] for k in ROUND_FIGURES + FEEL_KEYS):
            row["status"] = "played differently when recorded (another build on a worker?)"
    rows.sort(key=lambda r: (r["seed"], r["set"]))
    record = {}
    for s in sets:
        args = ["fruitmerge"] + round_args(job(s, 0))
        args[args.index("--seed") + 1] = "{seed}"
        record[s["name"]] = " ".join(shlex.quote(a) for a in args) + " --record {file}"
    settings = {"rounds": o.rounds, "jobs": jobs, "engine": o.engine, "seed": o.seed,
                "wait_every": o.wait_every, "round_seconds": o.round_seconds,
                "elapsed_s": round(elapsed, 1),
                "rounds_per_minute": round(len(rows) / elapsed * 60, 1) if elapsed > 0 else 0,
                "out": out, "version": version, "record": record}
    try:
        write_csv(os.path.join(out, "rounds.csv"), rows)
        write_report(os.path.join(out, "report.html"), rows, sets, settings, chart_js)
    except OSError as e:
        fail(f"cannot write the report in {out}: {e.strerror}")
    failed = sum(1 for r in rows if r["status"] != "ok")
    say(f"{len(rows)} rounds in {elapsed:.1f} s ({settings['rounds_per_minute']} rounds per "
        f"minute), {failed} failed; report in {os.path.join(out, 'report.html')}")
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
<h2>Game feel (measured as the rounds played)</h2><div class="grid" id="feel"></div>
<h2>Every round</h2>
<div class="muted" id="hint"></div>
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
  `${s.rounds} seeds from ${s.seed}, ${s.engine === "local" ? s.jobs + " processes" : "on " + s.engine}, ${s.elapsed_s} s (${s.rounds_per_minute} rounds per minute); ` +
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
const hint = document.getElementById("hint");
const kept = data.rows.find(r => r.replay);
hint.appendChild(document.createTextNode("The kept rounds have their replay and full trace (the worst by score and those asked for with --keep). Watch one in a window at real time (or with --headless): "));
hint.appendChild(el("code", {}, `fruitmerge --replay ${s.out}/${kept ? kept.replay : "replays/A-seed-" + s.seed + ".rec"}`));
hint.appendChild(document.createTextNode(". Any other round plays again, the same, with the command in its row."));
const commandOf = r => data.settings.record[r.set].replace("{seed}", r.seed).replace("{file}", `${r.set}-seed-${r.seed}.rec`);
const table = document.getElementById("rounds");
const cols = ["set", "seed", "score", "seconds", "drops", "merges", "largest_kind", "end", "deep_overlaps", "fruits_outside", "missed_merges", "rest_p50_s", "replay"];
const hr = el("tr");
cols.forEach(c => hr.appendChild(el("th", {className: c === "end" || c === "replay" ? "l" : ""}, c.replaceAll("_", " "))));
table.appendChild(hr);
[...data.rows].sort((a, b) => b.score - a.score).forEach(r => {
  const tr = el("tr");
  cols.forEach(c => { const td = el("td", {className: c === "end" || c === "replay" ? "l" : ""});
    if (c === "replay") {
      if (r.replay) { td.appendChild(el("a", {href: r.replay}, r.replay)); td.appendChild(document.createTextNode(" ")); td.appendChild(el("a", {href: r.trace}, "trace")); }
      else td.appendChild(el("code", {}, commandOf(r)));
    } else td.textContent = r[c] ?? "";
    tr.appendChild(td); });
  table.appendChild(tr);
});
</script></body></html>
"""

if __name__ == "__main__":
    sys.exit(main())
