#!/usr/bin/env python3
"""Turns the outputs of bench/run.sh into docs/PERFORMANCE.md and prints the same tables.

Inputs, all in the build folder: bench-<Executable>.json, written by each Google Benchmark
executable with --benchmark_out (PilePeersBench carries the JavaScript peers). Benchmarks are found by patterns on their names, so a renamed or missing one
shows as "not measured" instead of breaking the report; benchmarks that no row claims are still
listed under their area.

Standard library only.
"""

import argparse
import datetime
import glob
import json
import math
import os
import re
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Keys of a Google Benchmark run that are not user counters.
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
    "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label",
}
NOT_MEASURED = "not measured"


class Run:
    """One benchmark result: the median of its repetitions, or the only run."""

    def __init__(self, exe, entry):
        self.exe = exe
        self.name = entry.get("run_name") or entry.get("name", "")
        label = entry.get("label")
        # Patterns see the label too, which tells apart runs of one benchmark (tmpfs, disk).
        self.text = f"{self.name} {label}" if label else self.name
        self.entry = entry
        self.error = entry.get("error_message") if entry.get("error_occurred") else None

    def seconds_per_iteration(self):
        unit = TIME_UNITS.get(self.entry.get("time_unit", "ns"), 1e-9)
        return float(self.entry.get("real_time", math.nan)) * unit

    def counters(self):
        return {
            k: float(v)
            for k, v in self.entry.items()
            if k not in STANDARD_KEYS and isinstance(v, (int, float)) and not isinstance(v, bool)
        }

    def counter(self, pattern):
        for key, value in self.counters().items():
            if re.search(pattern, key, re.IGNORECASE):
                return key, value
        return None


def counter_seconds(run, key, value):
    """A time counter in seconds. A counter named with a unit holds that unit (median_frame_ms,
    encode_us); one named without holds seconds (a kIsRate | kInvert counter such as
    seconds_per_object)."""
    match = re.search(r"(?:^|_)(ns|us|ms|s|sec|seconds)(?:_|$)", key, re.IGNORECASE)
    unit = match.group(1).lower() if match else "s"
    unit = {"sec": "s", "seconds": "s"}.get(unit, unit)
    return value * TIME_UNITS[unit]


class Results:
    def __init__(self, build_dir):
        self.runs = {}  # executable name -> [Run]
        self.context = None
        self.used = set()
        for path in sorted(glob.glob(os.path.join(build_dir, "bench-*.json"))):
            exe = os.path.basename(path)[len("bench-"):-len(".json")]
            try:
                with open(path, encoding="utf-8") as f:
                    data = json.load(f)
            except (OSError, ValueError) as e:
                print(f"report: skipping {path}: {e}", file=sys.stderr)
                continue
            self.context = self.context or data.get("context")
            self.runs[exe] = pick_runs(exe, data.get("benchmarks", []))

    def find(self, exes, all_of, none_of=()):
        """The first unclaimed run of one of the executables whose name matches every pattern of
        all_of and none of none_of; it is then claimed so that a later row cannot take it."""
        for exe in exes:
            for run in self.runs.get(exe, []):
                if id(run) in self.used:
                    continue
                if all(re.search(p, run.text, re.IGNORECASE) for p in all_of) and not any(
                    re.search(p, run.text, re.IGNORECASE) for p in none_of
                ):
                    self.used.add(id(run))
                    return run
        return None

    def find_with_counter(self, exes, pattern):
        for exe in exes:
            for run in self.runs.get(exe, []):
                if id(run) not in self.used and run.counter(pattern):
                    self.used.add(id(run))
                    return run
        return None

    def unclaimed(self, exes):
        return [r for exe in exes for r in self.runs.get(exe, []) if id(r) not in self.used]


def pick_runs(exe, entries):
    """One Run per benchmark name: its median aggregate, else its mean, else the median of its
    plain repetitions."""
    by_name = {}
    for entry in entries:
        by_name.setdefault(entry.get("run_name") or entry.get("name", ""), []).append(entry)
    runs = []
    for group in by_name.values():
        aggregates = {e.get("aggregate_name"): e for e in group if e.get("run_type") == "aggregate"}
        if "median" in aggregates:
            runs.append(Run(exe, aggregates["median"]))
        elif "mean" in aggregates:
            runs.append(Run(exe, aggregates["mean"]))
        else:
            plain = [e for e in group if e.get("run_type", "iteration") == "iteration"] or group
            plain.sort(key=lambda e: float(e.get("real_time", 0)))
            runs.append(Run(exe, plain[len(plain) // 2]))
    return runs


# Measures: each returns a number in the row's unit, or None when the run does not carry it.

def time_per_item(run, counter_pattern, unit, items=True):
    """Time of one item (object, event, step) in `unit`: from a time counter, else from
    items_per_second (unless `items` is false: for a whole operation that counts its parts as
    items), else the wall time of one iteration."""
    if run is None or run.error:
        return None
    found = run.counter(counter_pattern) if counter_pattern else None
    if found:
        return counter_seconds(run, *found) / TIME_UNITS[unit]
    ips = run.counters().get("items_per_second") if items else None
    if ips:
        return 1.0 / ips / TIME_UNITS[unit]
    return run.seconds_per_iteration() / TIME_UNITS[unit]


def rate(run, counter_pattern):
    """Items per second: from a rate counter, else items_per_second, else iterations per second."""
    if run is None or run.error:
        return None
    found = run.counter(counter_pattern)
    if found:
        return found[1]
    ips = run.counters().get("items_per_second")
    if ips:
        return ips
    seconds = run.seconds_per_iteration()
    return 1.0 / seconds if seconds > 0 else None


def megabytes(run, counter_pattern):
    found = run.counter(counter_pattern) if run and not run.error else None
    if not found:
        return None
    key, value = found
    if re.search(r"(?:^|_)(mb|mib)(?:_|$)", key, re.IGNORECASE):
        return value
    if re.search(r"(?:^|_)(kb|kib)(?:_|$)", key, re.IGNORECASE):
        return value / 1024.0
    return value / (1024.0 * 1024.0)  # bytes


def fmt(value, digits=3):
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return NOT_MEASURED
    if value == 0:
        return "0"
    magnitude = math.floor(math.log10(abs(value)))
    decimals = max(0, digits - 1 - magnitude)
    return f"{value:,.{decimals}f}"


def fmt_time(seconds):
    for unit, scale in (("ns", 1e-9), ("µs", 1e-6), ("ms", 1e-3)):
        if abs(seconds) < scale * 1000:
            return f"{fmt(seconds / scale)} {unit}"
    return f"{fmt(seconds)} s"


class Row:
    def __init__(self, measure, figure, goal="—", met=None, error=None):
        self.measure = measure
        self.figure = figure
        self.goal = goal
        if error:
            self.figure = f"error: {error}"
            self.status = "failed"
        elif figure == NOT_MEASURED:
            self.status = NOT_MEASURED if goal != "—" else "—"
        elif met is None:
            self.status = "—"
        else:
            self.status = "meets" if met else "misses"


def goal_row(measure, value, unit, goal_text, passes, run=None):
    if value is None:
        return Row(measure, NOT_MEASURED, goal_text, error=run.error if run else None)
    return Row(measure, f"{fmt(value)} {unit}", goal_text, passes(value))


def plain_row(measure, value, unit, run=None):
    if value is None:
        return Row(measure, NOT_MEASURED, error=run.error if run else None)
    return Row(measure, f"{fmt(value)} {unit}")


def other_rows(results, exes):
    """Rows for the runs that no named row claimed, so nothing measured is left out."""
    rows = []
    for run in results.unclaimed(exes):
        if run.error:
            rows.append(Row(f"{run.exe}: {run.text}", "", error=run.error))
            continue
        parts = [f"{fmt_time(run.seconds_per_iteration())} per iteration"]
        for key, value in run.counters().items():
            if key in ("bytes_per_second", "items_per_second"):
                parts.append(f"{key} {fmt(value)}")
            elif re.search(r"(?:^|_)(ns|us|ms)(?:_|$)", key, re.IGNORECASE):
                unit = re.search(r"(?:^|_)(ns|us|ms)(?:_|$)", key, re.IGNORECASE).group(1).lower()
                shown = counter_seconds(run, key, value) / TIME_UNITS[unit]
                parts.append(f"{key} {fmt(shown)}")
            else:
                parts.append(f"{key} {fmt(value)}")
        rows.append(Row(f"{run.exe}: {run.text}", "; ".join(parts)))
    return rows


def arg(run, default):
    """The benchmark's first argument (BM_Frame/1000 -> "1000"), for the row's text."""
    match = re.search(r"/(\d+)", run.name) if run else None
    return match.group(1) if match else default


# Areas: each returns (title, executables, rows, notes); the runs of the executables that no row
# claimed are added below the rows.

def engine_area(r):
    exes = ["EngineFrameBench"]
    objects = r.find(exes, [r"Objects"])
    tasks = r.find(exes, [r"Tasks?"])
    rows = [
        goal_row(f"Frame with {arg(objects, 'many')} objects, empty tick, per object",
                 time_per_item(objects, r"per_object", "ns"), "ns", "< 50 ns",
                 lambda v: v < 50, objects),
        plain_row(f"Frame with {arg(tasks, 'many')} waiting tasks, per task",
                  time_per_item(tasks, r"per_task", "ns"), "ns", tasks),
    ]
    return "Engine frame", exes, rows, [
        "The cost of the frame loop itself: objects whose tick does nothing, and resumable tasks "
        "that wait."
    ]


def pile_check(awake, mean_y):
    """How the pile ended, so that engines that built different piles are seen to."""
    if awake is None or mean_y is None:
        return ""
    return f"; {int(awake)} awake, mean y {float(mean_y):.2f}"


PILE_WINDOWS = [
    (1200, 1800, "Settled pile, steps 1200 to 1800"),
    (300, 900, "Pile in motion, steps 300 to 900"),
]


# The JavaScript peers as PilePeersBench names them in its counters.
PEERS = [
    ("matter", "matter-js"),
    ("planck", "planck.js, a fruit a bullet while it moves fast, like bare Box2D's"),
    ("planck_no_bullets", "planck.js, no bullets"),
]


def physics_area(r):
    exes = ["PhysicsPileBench", "PilePeersBench"]
    peers = r.find(["PilePeersBench"], [r"peers"])
    step = r"^step$|per_step|step_ms|ms_step"
    bare_p, bare_not = r"box2d|bare|raw", r"our|layer|platform|engineframe"
    ours_p, ours_not = r"ourlayer|ours|platform|physics2d", r"bare|raw|engineframe|nolisteners"
    rows = []
    for index, (first, last, title) in enumerate(PILE_WINDOWS):
        window = rf"from:{first}/to:{last}(?!\d)"
        bare = r.find(exes, [bare_p, window], [bare_not])
        ours = r.find(exes, [ours_p, window], [ours_not])
        frames = r.find(exes, [r"engineframe", window])
        quiet = r.find(exes, [r"nolisteners", window])
        if index == 0:  # runs that name no window measure the scenario's own
            bare = bare or r.find(exes, [bare_p], [bare_not, r"from:"])
            ours = ours or r.find(exes, [ours_p], [ours_not, r"from:"])
        def beside(run):
            """Bare Box2D's time per step as timed beside `run` in each of its repetitions."""
            found = run.counter(r"^bare_step$") if run and not run.error else None
            return counter_seconds(run, *found) / TIME_UNITS["ms"] if found else None

        bare_ms = time_per_item(bare, step, "ms") or beside(ours)
        goal_ratio = 1.3 if index == 0 else 1.1

        def figure(ms, awake=None, mean_y=None, base=None):
            text = f"{fmt(ms)} ms"
            base = base or bare_ms
            if base:
                text += f" ({fmt(ms / base)}x)"
            return text + pile_check(awake, mean_y)

        def row(label, run, goal="—"):
            ms = time_per_item(run, step, "ms")
            if ms is None:
                return Row(label, NOT_MEASURED, goal, error=run.error if run else None)
            c = run.counters()
            base = beside(run) or bare_ms
            out = Row(label, figure(ms, c.get("awake"), c.get("mean_y"), base), goal,
                      ms / base <= goal_ratio if base and goal != "—" else None)
            if goal != "—" and not base:
                out.status = "not measured (no bare Box2D figure)"
            return out

        rows.append(title)
        if bare:
            rows.append(row("Bare Box2D 2.4", bare))
        elif bare_ms:
            c = ours.counters()
            rows.append(Row("Bare Box2D 2.4, timed beside our layer in each repetition",
                            figure(bare_ms, c.get("bare_awake"), c.get("bare_mean_y"))))
        else:
            rows.append(Row("Bare Box2D 2.4", NOT_MEASURED))
        rows.append(row("Our physics layer: fixed steps, contact callbacks, poses", ours,
                        f"≤ {goal_ratio}x bare Box2D"))
        if quiet or index == 0:
            rows.append(row("Our physics layer, no component listening to contacts", quiet))
        if frames or index == 0:
            rows.append(row("Our whole engine frames (for reference)", frames))
        name = "settled" if index == 0 else "motion"
        c = peers.counters() if peers and not peers.error else {}
        beside_peers = c.get(f"bare_{name}_ms_per_step")
        if beside_peers:
            rows.append(Row("Bare Box2D 2.4, timed between the JavaScript peers",
                            f"{fmt(beside_peers)} ms (1.00x)" +
                            pile_check(c.get(f"bare_{name}_awake"), c.get(f"bare_{name}_mean_y"))))
        for key, label in PEERS:
            ms, ratio = c.get(f"{key}_{name}_ms_per_step"), c.get(f"{key}_{name}_ratio")
            if ms is None or ratio is None:
                rows.append(Row(label, NOT_MEASURED, error=peers.error if peers else None))
                continue
            low, high = c.get(f"min_{key}_{name}_ratio"), c.get(f"max_{key}_{name}_ratio")
            spread = f", {fmt(low)} to {fmt(high)}" if low is not None and high is not None else ""
            rows.append(Row(label, f"{fmt(ms)} ms ({fmt(ratio)}x{spread})" +
                            pile_check(c.get(f"{key}_{name}_awake"), c.get(f"{key}_{name}_mean_y"))))
    notes = [
        "The pile (bench/PileScenario.h): a bowl 10 wide and 17.78 high, its walls and floor "
        "three two-sided edges; gravity 9.81 down; 150 circles of radius 0.26 to 0.70, each of "
        "mass 1, friction 0.4, no bounce, dropped one every 6 steps of 1/60 s at places drawn "
        "from a fixed seed; 8 velocity and 3 position iterations. Each figure is the mean time "
        "of one step over the window, with its ratio to bare Box2D, and how many fruits were "
        "still awake and their mean height at the window's end, which show whether the engines "
        "built the same pile.",
        "Our layer puts on every fruit what the game puts there: a component that asks for each "
        "contact's begin, stay and end, and two that ask for none; it makes a fruit a bullet only "
        "while it moves fast, as the bare Box2D run does. Each repetition times the window on "
        "bare Box2D and on our layer back to back, the order alternating, and each ratio is to "
        "the bare Box2D figure of the same run.",
        "The JavaScript peers (bench/peers, Node.js) run in PilePeersBench, interleaved with bare "
        "Box2D: each of its five repetitions runs bare Box2D's two windows in the benchmark and "
        "each peer once, one fresh world in a Node.js process of its own, the order turning from "
        "one repetition to the next. Each peer's figure is the median of its five, its ratio the "
        "median of its ratios to the bare Box2D figure of the same repetition, with the lowest "
        "and highest.",
        "planck.js builds bare Box2D's world in the same units, with the same bullet rule: before "
        "each step an awake fruit is a bullet while it moves more than half its radius in a "
        "step. (Every fruit a bullet all the time never lets planck's pile sleep: its "
        "setAwake(true) restarts the sleep timer of a body already awake, where Box2D keeps it, "
        "and its continuous collision wakes every touching bullet each step.)",
        "matter-js is tuned for pixel-sized bodies, so its world is scaled by 100 (1 unit = "
        "100 px, gravity 981 px/s²), with no air friction, sleeping on like Box2D's and its "
        "default iterations; it has no edges, so the bowl is three boxes, and no continuous "
        "collision.",
    ]
    return "Physics pile", exes, rows, notes


def event_area(r):
    # The event road may live in either event executable, so every row looks in all three.
    exes = ["EventRoadBench", "EventJsonBench", "KitFrameBench"]
    road = r.find(exes, [r"road"]) or r.find(["EventRoadBench"], [r"."])
    rows = [
        goal_row("Event road, per event", time_per_item(road, r"per_event", "us"), "µs",
                 "≤ 1 µs", lambda v: v <= 1.0, road)
    ]
    # Like for like, each pair interleaved in one run: serialising data already built, and
    # building it from the same fields then serialising. Plain nlohmann::json is the yardstick;
    # the ordered_json runs are listed below.
    comparisons = [
        ("ToJson against nlohmann::json dump, serialise only", r"serialiseonly"),
        ("Events built and ToJson against nlohmann::json built and dumped", r"buildandserialise"),
    ]
    for measure, pattern in comparisons:
        run = r.find(exes, [pattern, r"nlohmann::json"], [r"ordered"])
        ours = run.counter(r"^ours_us$") if run and not run.error else None
        theirs = run.counter(r"^nlohmann_us$") if run and not run.error else None
        if not ours or not theirs or ours[1] <= 0:
            rows.append(Row(measure, NOT_MEASURED, "≥ 2x faster", error=run.error if run else None))
            continue
        speedup = theirs[1] / ours[1]
        rows.append(Row(measure, f"{fmt(speedup)}x faster ({fmt(ours[1])} µs against "
                        f"{fmt(theirs[1])} µs)", "≥ 2x faster", speedup >= 2.0))
    return "Event kit", exes, rows, [
        "The event road is one report from the typed event to the sender's pending list.",
        "KitFrameBench's engine frames are timed frame by frame on the wall clock (each frame's "
        "two clock reads, some 40 ns, included). With the statistics side, the manager hands "
        "its map to the store every 5 s and the store writes the statistics file a second "
        "later, a whole-file write flushed to the disk on the main thread: the time per "
        "iteration is the mean frame, those writes spread over it; the median frame is one "
        "without a write, the worst frame one with.",
        "The batch JSON of 500 events against nlohmann::json writing the same batch (checked to "
        "parse to the same value), each pair timed side by side in one run, taking turns at "
        "going first. Serialise only: our ToJson of events already built against dump() of a "
        "json value already built. Build and serialise: both start from the same plain fields; "
        "ours builds the events (Event::Builder) and writes them with ToJson, nlohmann's builds "
        "a json value and dumps it.",
    ]


def nrbf_area(r):
    # The persist figure is the sender's offline event with 500 stored (a journal append), on tmpfs for the cost of our code and on the disk with its flushes; failing
    # that, a plain save of 500 events.
    exes = ["EventRoadBench", "NrbfBench"]
    persist = r"persist|save|write|store"
    n500 = r"(?<!\d)500(?!\d)"
    memory = r.find(exes, [persist, n500, r"tmpfs|memory|shm"])
    disk = r.find(exes, [persist, n500, r"disk"])
    plain = None if memory or disk else r.find(exes, [persist, n500])
    rows = [
        goal_row("Persist an offline event with 500 stored" + (", on tmpfs" if memory else ""),
                 time_per_item(memory or plain, None, "ms", items=False), "ms", "≤ 2 ms",
                 lambda v: v <= 2.0, memory or plain)
    ]
    if disk:
        rows.append(plain_row("Persist an offline event with 500 stored, on the disk",
                              time_per_item(disk, None, "ms", items=False), "ms", disk))
    both = r.find(exes, [r"decodeagainstencode", n500], [r"model"])
    ratio = both.counter(r"^decode_per_encode$") if both and not both.error else None
    encode = both.counter(r"^encode_us$") if ratio else None
    decode = both.counter(r"^decode_us$") if ratio else None
    if ratio and encode and decode:
        rows.append(Row("Decode the 500-event file against encoding it",
                        f"{fmt(ratio[1])}x the encoding ({fmt(decode[1])} µs against "
                        f"{fmt(encode[1])} µs)", "≤ 2x", ratio[1] <= 2.0))
    else:
        rows.append(Row("Decode the 500-event file against encoding it", NOT_MEASURED, "≤ 2x",
                        error=both.error if both else None))
    model = r.find(exes, [r"modeldecodeagainstencode", n500])
    model_ratio = model.counter(r"^decode_per_encode$") if model and not model.error else None
    model_decode = model.counter(r"^decode_us$") if model_ratio else None
    if model_ratio and model_decode:
        rows.append(Row("The same through the reader's object model (other layouts)",
                        f"{fmt(model_ratio[1])}x the encoding ({fmt(model_decode[1])} µs)"))
    return "NRBF", ["NrbfBench"], rows, [
        "Decoding against encoding: each iteration encodes the 500 events to the file's bytes "
        "and decodes those bytes back to events, the two timed apart, so both sides see the "
        "same data in the same run. The decoding is DecodeEvents, which goes straight from the "
        "bytes to events for the layout the encoder writes; the object-model row times the "
        "general way DecodeEvents falls back to for any other layout (the MS-NRBF reader's "
        "graph, then events from it), in a run of its own.",
        "An offline event is appended to the event file's journal at the end of its frame; the "
        "whole file, up to 500 events, is written again (an atomic write to a new file renamed "
        "over the old one, on the file writer's thread) only when the journal outgrows it, and "
        "at pause and quit. On tmpfs the figure is the cost of our code; on the disk it depends "
        "on the drive too."
    ]


def beside_anchor(run, name, unit, digits=3):
    """ "A unit (low to high); bare SDL2 program B unit (low to high)" from a StartupBench run's
    counters `name` and `anchor_name`, with their min_ and max_; None when it has none."""
    c = run.counters() if run and not run.error else {}
    if name not in c:
        return None

    def spread(key):
        text = f"{fmt(c[key], digits)} {unit}"
        if f"min_{key}" in c and f"max_{key}" in c:
            text += f" ({fmt(c[f'min_{key}'], digits)} to {fmt(c[f'max_{key}'], digits)})"
        return text

    text = spread(name)
    if f"anchor_{name}" in c:
        text += f"; bare SDL2 program {spread(f'anchor_{name}')}"
    return text


def anchor_row(measure, run, name, unit, goal_ratio, at_most):
    """A row whose goal is a ratio to the bare SDL2 program measured in the same run."""
    goal = f"{'≤' if at_most else '≥'} {goal_ratio}x the bare SDL2 program"
    text = beside_anchor(run, name, unit)
    ratio = run.counter(r"^ratio_to_anchor$") if run and not run.error else None
    if text is None or ratio is None:
        return Row(measure, NOT_MEASURED, goal, error=run.error if run else None)
    met = ratio[1] <= goal_ratio if at_most else ratio[1] >= goal_ratio
    return Row(measure, f"{fmt(ratio[1])}x: {text}", goal, met)


def game_area(r):
    frame_exes, start_exes = ["GameFrameBench"], ["StartupBench"]
    # Claimed first, so that the rows found by name below cannot take them.
    drawn = r.find(start_exes, [r"framerate"])
    full = r.find(start_exes, [r"fullbowl"])
    memory = r.find(start_exes, [r"peakmemory"])
    against = r.find_with_counter(frame_exes, r"^ratio_to_box2d_step$")
    bot = r.find_with_counter(start_exes, r"^game_seconds_per_wall_second$")
    frame = r.find(frame_exes, [r"150|fruit|headless|frame"])
    headless = r.find(start_exes, [r"startupheadless"])
    window = r.find(start_exes, [r"startupwindow"])
    fruits = frame.counter(r"^fruits$") if frame and not frame.error else None
    fps = rate(frame, r"^frames_per_second$")
    fps_row = goal_row("Headless game with 150 fruits, frames per second of wall time", fps,
                       "frames/s", "≥ 3000 frames/s", lambda v: v >= 3000, frame)
    if fps is not None:
        median = frame.counter(r"^median_frame_us$")
        worst = frame.counter(r"^worst_frame_us$")
        extra = [f"{fmt(fruits[1])} fruits in the bowl on average"] if fruits else []
        if median and worst:
            extra.append(f"median frame {fmt(median[1])} µs, worst {fmt(worst[1])} µs")
        if extra:
            fps_row.figure += f" ({'; '.join(extra)})"
    ratio = None
    if against and not against.error:
        ratio = (against.counter(r"^ratio_to_solver_step$") or
                 against.counter(r"^ratio_to_box2d_step$"))
    ratio_row = goal_row("Whole headless game frame against the solver's step in those frames",
                         ratio[1] if ratio else None, "x", "≤ 1.25x", lambda v: v <= 1.25,
                         against)
    if ratio:
        parts = {k: against.counter(rf"^{k}$") for k in
                 ("game_per_step_us", "box2d_step_us", "game_frame_us", "fruits", "ratio_q1",
                  "ratio_q3")}
        circles = against.counter(r"^circle_rounds_us$")
        if all(parts.values()):
            solver = (f"{fmt(parts['box2d_step_us'][1])} µs of Box2D and "
                      f"{fmt(circles[1])} µs of circle rounds" if circles else
                      f"{fmt(parts['box2d_step_us'][1])} µs of Box2D")
            ratio_row.figure += (f" (windows' middle half {fmt(parts['ratio_q1'][1])} to "
                                 f"{fmt(parts['ratio_q3'][1])}x; "
                                 f"{fmt(parts['game_per_step_us'][1])} µs of game per step "
                                 f"against {solver}; "
                                 f"{fmt(parts['game_frame_us'][1])} µs a frame; "
                                 f"{fmt(parts['fruits'][1])} fruits)")
    bot_counter = (lambda name: bot.counter(rf"^{name}$") if bot and not bot.error else None)
    speed = bot_counter("game_seconds_per_wall_second")
    autoplay_row = goal_row("Headless autoplay, --seed 7 --rounds 3", speed[1] if speed else None,
                            "game seconds per wall second", "≥ 400", lambda v: v >= 400, bot)
    runs = bot_counter("runs")
    slowest = bot_counter("slowest_game_seconds_per_wall_second")
    fastest = bot_counter("fastest_game_seconds_per_wall_second")
    if speed and runs and slowest and fastest:
        autoplay_row.figure += (f" (median of {int(runs[1])} runs, {fmt(slowest[1])} to "
                                f"{fmt(fastest[1])})")
    plain = bot_counter("plain_solver_game_seconds_per_wall_second")
    same_state = bot_counter("same_state_solver_step_ratio")
    rows = [
        fps_row,
        ratio_row,
        autoplay_row,
        plain_row("The same with the plain Box2D solver (8 velocity, 3 position iterations)",
                  plain[1] if plain else None, "game seconds per wall second", bot),
        plain_row("The game's solver against the plain one, Box2D steps of the very same states "
                  "(--solver-cost)", same_state[1] if same_state else None, "x", bot),
        anchor_row("Start-up to first frame, headless", headless, "startup_ms", "ms", 1.5, True),
        anchor_row("Start-up to first frame, in a window (Xvfb)", window, "startup_ms", "ms", 2,
                   True),
        anchor_row("Peak memory of a full round in a window", memory, "peak_rss_mb", "MB", 3,
                   True),
        anchor_row("Software-rendered window at 1080x1920", drawn, "frames_per_second",
                   "frames/s", 0.9, False),
        anchor_row("The same later in the round, the bowl full", full, "frames_per_second",
                   "frames/s", 0.9, False),
    ]
    notes = []
    if against and not against.error:
        notes.append(
            "The frame against the solver: windows of 30 headless game frames of 1/60 s (25 fixed "
            "steps of 0.02 s), each window timed whole on the wall clock, against the time "
            "Box2D's own b2World::Step took inside those frames by its profile (the game's "
            "executable turns Box2D's timers off; the benchmark keeps them) and the solver's "
            "rounds on the circles that continue it after a deep overlap (they were Box2D's own "
            "position iterations, inside its step, until they moved out of it). Both sides are the "
            "very same steps of the very same world: its merges, drops and sleeping fruits. The "
            "game side is everything its frames do, their Box2D steps included: the physics "
            "layer's sync and contacts, the solid-pile solver's overlap check and rolling "
            "resistance, merges, the dropper, the UI and the kit. The ratio is the game's total "
            "over the solver's; the range is the middle half of the windows' own ratios.")
    if fps is not None:
        notes.append(
            "The headless game's frames per second is the frames over their wall time, each "
            "frame timed on its own (a drop's frame included), the topping-up between windows "
            "left out.")
    if bot and not bot.error:
        notes.append(
            "Autoplay speed is the bot's three rounds of `fruitmerge --headless --autoplay "
            "--seed 7 --rounds 3`: the seconds of play it reports over the wall time from the "
            "spawn of the process to its exit (the goal is twice the 200x of the start). This "
            "machine's speed drifts by a tenth or more between runs, so the figure is the median "
            "of several. Each run is followed by one with the plain Box2D solver (`--set "
            "positionIterations=3 --set deepOverlapShare=0 --set fruitRollingResistance=0`: no "
            "more position iterations after a deep overlap, no rolling resistance), the solver "
            "the game had before its pile was made solid; the two figures apart are what the "
            "solid pile costs, the plain one what the runtime reaches around Box2D's own step. "
            "The two sides do not play the same rounds (the solver decides where each fruit ends "
            "up), and how full a bowl gets moves a run's speed by a tenth either way; so one more "
            "run with --solver-cost steps two copies of the world, brought to the state of each "
            "step, with each solver, and gives what the game's solver costs a step on the very "
            "same states.")
    if headless or window or memory or drawn:
        notes.append(
            "The bare SDL2 program (bench/anchors/SdlAnchor.cpp) is the yardstick of the "
            "start-up, memory and drawing rows, measured in the same run: headless it starts "
            "SDL's event and timer systems; in a window it opens one of the same size, with the "
            "renderer the game picks (SDL's software renderer on a machine without a GPU), clears "
            "it and presents; for the frame rate it also copies a picture the window's size over "
            "the whole window every frame. Each row gives the ratio of the medians, then both "
            "figures with their lowest and highest.")
        notes.append(
            "Start-up is timed from the spawn of `fruitmerge --frames 1 --report-startup` (and of "
            "the bare program) to its line after the first frame, so it holds the loading of the "
            "program and its libraries; the window runs are at 540x960 on Xvfb. Each of 15 "
            "repetitions starts both once, the order alternating, after one unmeasured start of "
            "each. The game's first frame in a window leaves out the pictures still being decoded "
            "(the background, mostly), which the second frame shows; the sound device and the game "
            "controllers are opened after it.")
    if memory and not memory.error:
        what = memory.entry.get("label") or "a round"
        notes.append(f"Peak memory is the peak resident size of the process over {what}, in a "
                     "window with fixed 1/60 s steps, against the bare program presenting 600 "
                     "frames in a window of the same size just before.")
    if drawn and not drawn.error:
        notes.append("The software-rendered window is the bot's play drawn with SDL's software "
                     "renderer on Xvfb (no GPU) at a phone's full size, 1080x1920, with fixed "
                     "1/60 s steps: the frames from the first to the 1200th over the time they "
                     "took, start-up left out; three runs of each, the game's and the bare "
                     "program's taking turns. The game draws again only the rectangles that "
                     "changed since the frame before and shows only those; the bare loop clears, "
                     "copies a picture over the whole window and shows all of it each frame. "
                     "The full bowl is the bot's frames from the 6000th to the 7200th: a run of "
                     "7200 frames less one of 6000, start to exit.")
    return "Game frames", frame_exes + start_exes, rows, notes


def startup_time(run, pattern):
    """The start-up in ms: the headline counter when the run has it, else any time counter."""
    if run is not None and not run.error and run.counter(r"^startup_ms$"):
        return time_per_item(run, r"^startup_ms$", "ms")
    return time_per_item(run, pattern, "ms")


def dashboard_area(r):
    exes = ["DashboardBench"]
    load = r.find(exes, [r"first.?load"])
    rows = [goal_row("Collector dashboard's first load, 100 000 stored events",
                     time_per_item(load, None, "ms", items=False), "ms", "≤ 1000 ms",
                     lambda v: v <= 1000, load)]
    return "Collector dashboard", exes, rows, [
        "The first load is every answer the page asks for when it opens (the page, its style, "
        "Chart.js, its script, the head, the summary and the first page of events), one after "
        "the other through an HTTP client on loopback, from a read-only collector over a file of "
        "100 000 seeded events. The other rows are those answers one by one."
    ]


def collector_load_area(r):
    exes = ["CollectorLoadBench"]
    rows = []
    for store in ("SQLite, 1 collector", "PostgreSQL, 1 collector", "PostgreSQL, 3 collectors"):
        run = r.find(exes, [re.escape(store)])
        c = run.counters() if run and not run.error else {}
        clean = bool(c) and c.get("lost") == 0 and c.get("twice") == 0 and c.get("complete") == 1
        row = goal_row(f"Events ingested a second, {store}", c.get("events_per_second"),
                       "events/s", "0 lost, 0 stored twice", lambda v: clean, run)
        if c:
            db = (f", PostgreSQL {fmt(c['database_cores'])}" if store.startswith("PostgreSQL")
                  else "")
            row.figure += (f" ({fmt(c['batches_per_second'])} batches/s; lost "
                           f"{int(c['lost'])}, twice {int(c['twice'])}; CPU cores: collectors "
                           f"{fmt(c['collector_cores'])}{db} of {int(c['cores'])}; the disk "
                           f"takes {fmt(c['disk_flushes_per_second'])} flushes/s)")
        rows.append(row)
    return "Collector under load", exes, rows, [
        "CollectorLoadBench: 400 simulated installations, 48 posting at once, 20 events a batch, "
        "each batch under its own Idempotency-Key; 30 % of posts are cut (reset) after the "
        "request and before the answer, and the device sends the batch again to a collector "
        "picked at random until it hears 200. 10 s per store, one after the other in one run, on "
        "this machine's disk. PostgreSQL runs with fsync on, each collector with 8 connections "
        "to it. After each run the store is read back: every acknowledged event there once.",
        "What limits each figure: SQLite has one writer at a time and each commit waits for its "
        "own disk flush, so its batches a second stay under the disk's flushes a second; one "
        "collector on PostgreSQL has at most 8 commits waiting at once (its connections) on "
        "those flushes; three collectors share each flush among 24 waiting commits (group "
        "commit), with the CPU far from full. On a memory file system, where flushes cost "
        "nothing, SQLite's single write lock and the processes' CPU are what is left."
    ]


def balance_area(r):
    exes = ["BalanceRoundBench"]
    against = r.find_with_counter(exes, r"^balance_to_bare$")
    many = r.find_with_counter(exes, r"^projected_1000_rounds_s$")
    value = (lambda run, name: (run.counter(rf"^{name}$") or (None, None))[1]
             if run and not run.error else None)
    ratio = goal_row("A balancing round against the bare bot round, the same seeds",
                     value(against, "balance_to_bare"), "x", "≤ 1.2x", lambda v: v <= 1.2,
                     against)
    if ratio.figure != NOT_MEASURED and value(against, "bare_round_s"):
        ratio.figure += (f" ({fmt(value(against, 'balance_round_s'))} s against "
                         f"{fmt(value(against, 'bare_round_s'))} s a round of wall time; CPU "
                         f"{fmt(value(against, 'balance_to_bare_cpu'))}x; one kept round adds "
                         f"{fmt(value(against, 'kept_round_s'))} s; load average "
                         f"{fmt(value(against, 'load_average'))})")
    thousand = goal_row("1000 whole rounds on every core", value(many, "projected_1000_rounds_s"),
                        "s", "≤ 120 s", lambda v: v <= 120, many)
    if thousand.figure != NOT_MEASURED:
        thousand.figure += (f" ({fmt(value(many, 'rounds_per_s'))} rounds/s on "
                            f"{int(value(many, 'cores'))} cores, load average "
                            f"{fmt(value(many, 'load_average'))} at the start)")
    return "Balancing", exes, [ratio, thousand], [
        "BalanceRoundBench plays the same seeds as bare bot rounds (fruitmerge --headless "
        "--autoplay --rounds 1 --autoplay-wait-every 10, one after the other) and through "
        "fruitmerge-balance --jobs 1 --keep-worst 0 (the game measuring its figures as it plays, "
        "the tool starting the rounds and writing the rows and the report), in blocks whose "
        "order alternates; the figure is the ratio of the medians of the wall time per round. "
        "The 1000 rounds are projected from a run of 150 whole rounds on every core, on a "
        "machine that others may share (its load average is given)."
    ]


KNOWN = {"EngineFrameBench", "PhysicsPileBench", "PilePeersBench", "EventRoadBench",
         "EventJsonBench", "KitFrameBench", "NrbfBench", "GameFrameBench", "StartupBench",
         "DashboardBench", "CollectorLoadBench", "BalanceRoundBench"}


def other_area(r):
    exes = sorted(set(r.runs) - KNOWN)
    return "Other benchmarks", exes, [], []


# Rows whose measure was named otherwise in earlier reports: their figures there are this row's
# "before".
RENAMED = {
    "Headless game with 150 fruits, frames per second of wall time":
        "Headless game with 150 fruits",
    "Whole headless game frame against Box2D's own step in those frames":
        "Whole headless game frame against a bare Box2D step of the same pile",
    "Start-up to first frame, in a window (Xvfb)": "Start-up to first frame, in a window",
    "planck.js, a fruit a bullet while it moves fast, like bare Box2D's":
        "planck.js, fruits as bullets like bare Box2D's",
    "KitFrameBench: BM_EngineFrame/0/real_time sender alone":
        "KitFrameBench: BM_EngineFrame/0 sender alone",
    "KitFrameBench: BM_EngineFrame/1/real_time sender + statistics, the statistics file written "
    "every 5 s": "KitFrameBench: BM_EngineFrame/1 sender + statistics",
}


class Previous:
    """The figures of the report this run replaces, by (section, measure), as this run's "before".
    A report written again from the same run keeps the "before" it had."""

    def __init__(self, path, date):
        self.figures = {}
        self.when = None  # the date of the run the "before" figures come from
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        when = re.search(r"^Last run: ([^,\n]+?)[,.]?(?:\s|$)", text, re.MULTILINE)
        same_run = bool(when and date and when.group(1).rstrip(".") == date)
        if same_run:
            earlier = re.search(r"^Before: the report of the run of ([^,\n]+?)\.?$", text,
                                re.MULTILINE)
            self.when = earlier.group(1) if earlier else None
        elif when:
            self.when = when.group(1).rstrip(".")
        section, before_column = "", None
        for line in text.splitlines():
            if line.startswith("#"):
                section = line.lstrip("#").strip()
                continue
            if not line.startswith("|") or line.startswith("|---"):
                continue
            cells = [c.strip().replace("\\|", "|")
                     for c in re.split(r"(?<!\\)\|", line)[1:-1]]
            if cells and cells[0] == "Measure":
                before_column = cells.index("Before") if "Before" in cells else None
                continue
            if len(cells) < 2:
                continue
            figure = cells[1]
            if same_run:
                figure = cells[before_column] if before_column is not None else None
            if figure:
                self.figures.setdefault((section, cells[0]), figure)

    def figure(self, section, measure):
        for name in (measure, RENAMED.get(measure)):
            if name and (section, name) in self.figures:
                return self.figures[(section, name)]
        return "—"


def table(rows, title, previous):
    """Markdown for the rows; a text among them starts a new table under it as a subheading."""
    lines = []
    head = ["| Measure | Figure | Before | Goal | Status |", "|---|---|---|---|---|"]
    section = title
    for row in rows:
        if isinstance(row, str):
            section = row
            lines += (["", f"### {row}", ""] if lines else [f"### {row}", ""]) + head
            continue
        if not lines:
            lines += head
        cells = (row.measure, row.figure, previous.figure(section, row.measure), row.goal,
                 row.status)
        cells = [str(c).replace("|", "\\|") for c in cells]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def render(results, previous):
    areas = [f(results) for f in (engine_area, physics_area, event_area, nrbf_area, game_area,
                                  dashboard_area, collector_load_area, balance_area)]
    areas.append(other_area(results))
    sections = []
    # Runs that no named row claimed are listed under their area once every area has had its pick.
    for title, exes, rows, notes in areas:
        others = other_rows(results, exes)
        if others and any(isinstance(row, str) for row in rows):
            others = ["Other runs"] + others
        rows = rows + others
        if not rows:
            continue
        lines = [f"## {title}", ""] + table(rows, title, previous)
        for note in notes:
            lines += ["", note]
        sections.append("\n".join(lines))
    return sections


def run_date(results):
    ctx = results.context or {}
    return ctx.get("date") or datetime.datetime.now().isoformat(timespec="seconds")


def header(results, previous):
    ctx = results.context or {}
    when = run_date(results)
    machine = []
    if ctx.get("num_cpus"):
        machine.append(f"{ctx['num_cpus']} CPUs")
    if ctx.get("mhz_per_cpu"):
        machine.append(f"{ctx['mhz_per_cpu']} MHz")
    if ctx.get("cpu_scaling_enabled"):
        machine.append("CPU frequency scaling on (figures may vary)")
    load = ctx.get("load_avg") or []
    if load and ctx.get("num_cpus") and load[0] > ctx["num_cpus"] / 2:
        machine.append(f"load average {load[0]:.1f} at the start, so figures may be high")
    lines = [
        "# Performance",
        "",
        "Written by `make bench` (bench/run.sh, then bench/report.py); run it again to refresh. "
        "Figures are from the optimised build (`build/default`); a \"not measured\" row is a "
        "benchmark that did not run or does not exist yet. \"Before\" is the figure of the report "
        "this one replaced (\"—\": a row it did not have).",
        "",
        f"Last run: {when}" + (f", {', '.join(machine)}" if machine else "") + ".",
    ]
    if previous.when:
        lines += ["", f"Before: the report of the run of {previous.when}."]
    return "\n".join(lines)


HAND_MEASURED = "Measured by hand, not by `make bench`"


def hand_measured_sections(path, titles):
    """Sections of the report being replaced that no benchmark writes (their first paragraph says
    they were measured by hand, with the command): kept as they stand, after the others."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return []
    kept = []
    for part in re.split(r"(?m)^(?=## )", text):
        if not part.startswith("## "):
            continue
        title = part.splitlines()[0][3:].strip()
        body = part[part.index("\n") + 1:].lstrip("\n") if "\n" in part else ""
        if title not in titles and body.startswith(HAND_MEASURED):
            kept.append(part.rstrip("\n"))
    return kept


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build"),
                        help="folder with bench-*.json (default: build/)")
    parser.add_argument("--out", default=os.path.join(root, "docs", "PERFORMANCE.md"),
                        help="Markdown file to write (default: docs/PERFORMANCE.md)")
    args = parser.parse_args()

    results = Results(args.build)
    previous = Previous(args.out, run_date(results))
    sections = render(results, previous)
    titles = {section.splitlines()[0][3:].strip() for section in sections}
    sections += hand_measured_sections(args.out, titles)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(header(results, previous) + "\n\n" + "\n\n".join(sections) + "\n")
    print("\n\n".join(sections))
    print(f"\nreport: wrote {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
