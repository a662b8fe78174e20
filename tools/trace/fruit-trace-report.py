#!/usr/bin/env python3
"""Measures how solid the fruit pile is, from traces written by `fruitmerge --trace FILE`.

For each trace (one JSON object per line, see the README) it finds:
  - deep overlaps: two thrown fruits that overlap by more than 10 % of the smaller radius for
    more than 1 s. An overlap that begins while one of the two grows after a merge is the growth's
    own and is counted apart; it must end within 0.5 s.
  - fruits outside the bowl: a thrown fruit whose centre is beyond a wall or below the floor.
  - missed merges: two thrown, free fruits of the same kind below the largest kind whose circles
    overlap (by more than the trace's rounding) for more than 2 traced steps in a row while
    neither merges.
  - time to rest after a drop: from the step a fruit is thrown (and, apart, from the step it lands
    on the floor or another fruit) to the first step at which every thrown fruit moves slower
    than 0.05 units/s and none grows or is being absorbed; only drops that the player let settle
    count (no other drop and no end of round before the rest).
  - near pairs: two thrown, free fruits of the same kind below the largest kind whose pictures
    are within 1 px of each other (or overlap) at a 540-px-wide window for more than 0.5 s while
    neither merges: to a player, a missed merge.
  - jumps: a thrown fruit still before and after a step (under 0.05 units/s) that moved more
    than 10 px in that step; the trace must hold every step (no --trace-every).
  - growth overlaps deeper than a quarter of the smaller radius (simulated circles) that last
    more than 0.1 s, while either fruit grows after a merge.
Prints a summary, or with --json one JSON object; several files are summed up.
"""

import argparse
import json
import math
import sys

DEPTH_SHARE = 0.10
DEEP_SECONDS = 1.0
GROWTH_SETTLE_SECONDS = 0.5
TOUCH_STEPS = 2
STILL_SPEED = 0.05
TOUCH_GAP = 0.01
# Touching for a merge: overlapping by more than the trace's rounding (4 decimals); two circles
# that meet exactly, with no overlap, have no contact in the physics.
TOUCH_DEPTH = 0.001
# The camera shows 10 units across a portrait screen: a 540-px-wide window has 54 px per unit.
PIXEL = 10.0 / 540.0
NEAR_GAP = 1 * PIXEL
NEAR_SECONDS = 0.5
JUMP = 10 * PIXEL
GROWTH_DEPTH_SHARE = 0.25
GROWTH_DEEP_SECONDS = 0.1


def percentile(values, p):
    if not values:
        return None
    s = sorted(values)
    k = (len(s) - 1) * p / 100.0
    lo, hi = math.floor(k), math.ceil(k)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


class Report:
    def __init__(self, max_kind):
        self.max_kind = max_kind
        self.traces = 0
        self.steps = 0
        self.deep = []           # (trace, a, b, start, seconds, max depth / smaller radius)
        self.growth = []         # growth overlaps: seconds each
        self.growth_unsettled = []
        self.outside = {}        # (trace, id) -> first time
        self.missed = []         # (trace, a, b, kind, time)
        self.rest = []           # seconds from the drop
        self.rest_landed = []    # seconds from the dropped fruit's landing
        self.rest_censored = 0   # drops followed by another drop or the round's end first
        self.rest_never = 0      # drops that waited and never came to rest in the trace
        self.near = []           # (trace, a, b, kind, start, seconds)
        self.near_longest = 0.0
        self.jumps = []          # (trace, id, time, distance in px)
        self.growth_deep = []    # (trace, a, b, start, seconds, max depth / smaller radius)


def landed(me, fruits, bowl):
    """The dropped fruit touches the floor or another fruit (walls do not count)."""
    if bowl and me["y"] - me["r"] <= bowl["floor"] + TOUCH_GAP:
        return True
    for fr in fruits:
        if fr is not me and math.hypot(fr["x"] - me["x"], fr["y"] - me["y"]) <= (
                fr["r"] + me["r"] + TOUCH_GAP):
            return True
    return False


def analyse(path, rep):
    rep.traces += 1
    open_deep = {}    # pair -> [start, last, maxshare, growth]
    touching = {}     # pair -> consecutive steps
    reported_missed = set()
    pending_drop = None   # time of a drop waiting for rest
    seen_thrown = set()
    last_time = 0.0
    prev_running = False
    near_open = {}    # pair -> [start, last, kind]
    growth_deep_open = {}  # pair -> [start, last, maxshare]
    previous = {}     # id -> (x, y, still) at the step before

    def close_near(pair, info):
        seconds = info[1] - info[0]
        rep.near_longest = max(rep.near_longest, seconds)
        if seconds > NEAR_SECONDS:
            rep.near.append((path, pair[0], pair[1], info[2], info[0], seconds))

    def close_growth_deep(pair, info):
        seconds = info[1] - info[0]
        if seconds > GROWTH_DEEP_SECONDS:
            rep.growth_deep.append((path, pair[0], pair[1], info[0], seconds, info[2]))

    def close_deep(pair, info, now):
        start, last, share, growth = info
        seconds = last - start
        if growth:
            rep.growth.append(seconds)
            if seconds > GROWTH_SETTLE_SECONDS:
                rep.growth_unsettled.append((path, pair[0], pair[1], start, seconds))
        elif seconds > DEEP_SECONDS:
            rep.deep.append((path, pair[0], pair[1], start, seconds, share))

    with open(path, "r", encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            try:
                s = json.loads(line)
            except json.JSONDecodeError:
                break  # a trace cut off by the end of the program
            rep.steps += 1
            now = s["time"]
            last_time = now
            running = s.get("running", False)
            bowl = s.get("bowl")
            fruits = [fr for fr in s["fruits"] if fr["state"] == "thrown"]
            absorbing = any(fr["state"] == "absorbed" for fr in s["fruits"])

            # Drops and rest.
            dropped = [fr for fr in fruits if fr["id"] not in seen_thrown]
            for fr in dropped:
                seen_thrown.add(fr["id"])
            if dropped:
                if pending_drop is not None:
                    rep.rest_censored += 1
                pending_drop = [now, dropped[-1]["id"], None] if running else None
            elif pending_drop is not None:
                if not running:
                    rep.rest_censored += 1
                    pending_drop = None
                else:
                    if pending_drop[2] is None:
                        me = next((fr for fr in fruits if fr["id"] == pending_drop[1]), None)
                        if me is None or landed(me, fruits, bowl):
                            pending_drop[2] = now
                    still = not absorbing and all(
                        math.hypot(fr["vx"], fr["vy"]) < STILL_SPEED and not fr["growing"]
                        for fr in fruits)
                    if still and pending_drop[2] is not None:
                        rep.rest.append(now - pending_drop[0])
                        rep.rest_landed.append(now - pending_drop[2])
                        pending_drop = None
            if prev_running and not running:
                seen_thrown = set(fr["id"] for fr in fruits)
            prev_running = running

            # Jumps of fruits at rest.
            current = {}
            for fr in fruits:
                still = math.hypot(fr["vx"], fr["vy"]) < STILL_SPEED
                current[fr["id"]] = (fr["x"], fr["y"], still)
                before = previous.get(fr["id"])
                if before and before[2] and still:
                    moved = math.hypot(fr["x"] - before[0], fr["y"] - before[1])
                    if moved > JUMP:
                        rep.jumps.append((path, fr["id"], now, moved / PIXEL))
            previous = current

            # Outside the bowl.
            if bowl:
                for fr in fruits:
                    if fr["x"] < bowl["left"] or fr["x"] > bowl["right"] or fr["y"] < bowl["floor"]:
                        rep.outside.setdefault((path, fr["id"]), now)

            # Pairs: sweep along x.
            fruits.sort(key=lambda fr: fr["x"])
            rmax = max((fr["r"] for fr in fruits), default=0)
            deep_now = set()
            touch_now = set()
            near_now = set()
            growth_deep_now = set()
            n = len(fruits)
            for i in range(n):
                a = fruits[i]
                ax, ay, ar = a["x"], a["y"], a["r"]
                reach = ar + rmax + NEAR_GAP
                for j in range(i + 1, n):
                    b = fruits[j]
                    dx = b["x"] - ax
                    if dx > reach:
                        break
                    br = b["r"]
                    dy = b["y"] - ay
                    rr = ar + br
                    if abs(dy) >= rr + NEAR_GAP:
                        continue
                    d = math.hypot(dx, dy)
                    pair = (a["id"], b["id"]) if a["id"] < b["id"] else (b["id"], a["id"])
                    if (d < rr + NEAR_GAP and a["kind"] == b["kind"] and a["kind"] < rep.max_kind
                            and a["merge"] == "free" and b["merge"] == "free"):
                        near_now.add(pair)
                        info = near_open.get(pair)
                        if info is None:
                            near_open[pair] = [now, now, a["kind"]]
                        else:
                            info[1] = now
                    if (a["growing"] or b["growing"]) and min(a["rSim"], b["rSim"]) > 0:
                        sim_depth = a["rSim"] + b["rSim"] - d
                        sim_smaller = min(a["rSim"], b["rSim"])
                        if sim_depth > GROWTH_DEPTH_SHARE * sim_smaller:
                            growth_deep_now.add(pair)
                            info = growth_deep_open.get(pair)
                            share = sim_depth / sim_smaller
                            if info is None:
                                growth_deep_open[pair] = [now, now, share]
                            else:
                                info[1] = now
                                info[2] = max(info[2], share)
                    if d >= rr:
                        continue
                    depth = rr - d
                    smaller = min(ar, br)
                    if smaller > 0 and depth > DEPTH_SHARE * smaller:
                        deep_now.add(pair)
                        share = depth / smaller
                        info = open_deep.get(pair)
                        if info is None:
                            open_deep[pair] = [now, now, share, a["growing"] or b["growing"]]
                        else:
                            info[1] = now
                            info[2] = max(info[2], share)
                    if (a["kind"] == b["kind"] and a["kind"] < rep.max_kind
                            and a["merge"] == "free" and b["merge"] == "free"
                            and d < a["rSim"] + b["rSim"] - TOUCH_DEPTH):
                        touch_now.add(pair)
                        c = touching.get(pair, 0) + 1
                        touching[pair] = c
                        if c > TOUCH_STEPS and pair not in reported_missed:
                            reported_missed.add(pair)
                            rep.missed.append((path, pair[0], pair[1], a["kind"], now))
            for pair in [p for p in open_deep if p not in deep_now]:
                close_deep(pair, open_deep.pop(pair), now)
            for pair in [p for p in touching if p not in touch_now]:
                del touching[pair]
            for pair in [p for p in near_open if p not in near_now]:
                close_near(pair, near_open.pop(pair))
            for pair in [p for p in growth_deep_open if p not in growth_deep_now]:
                close_growth_deep(pair, growth_deep_open.pop(pair))
    for pair, info in open_deep.items():
        close_deep(pair, info, last_time)
    for pair, info in near_open.items():
        close_near(pair, info)
    for pair, info in growth_deep_open.items():
        close_growth_deep(pair, info)
    if pending_drop is not None:
        rep.rest_never += 1


def summary(rep):
    deep_seconds = [d[4] for d in rep.deep]
    return {
        "traces": rep.traces,
        "steps": rep.steps,
        "deep_overlaps": len(rep.deep),
        "deep_overlap_longest_s": max(deep_seconds, default=0),
        "deep_overlap_deepest_share": max((d[5] for d in rep.deep), default=0),
        "growth_overlaps": len(rep.growth),
        "growth_overlaps_over_0_5_s": len(rep.growth_unsettled),
        "growth_overlap_longest_s": max(rep.growth, default=0),
        "fruits_outside": len(rep.outside),
        "missed_merges": len(rep.missed),
        "near_pairs_over_0_5_s": len(rep.near),
        "near_pair_longest_s": rep.near_longest,
        "still_jumps_over_10_px": len(rep.jumps),
        "still_jump_largest_px": max((j[3] for j in rep.jumps), default=0),
        "growth_overlaps_deeper_quarter_over_0_1_s": len(rep.growth_deep),
        "growth_overlap_deepest_share": max((g[5] for g in rep.growth_deep), default=0),
        "rest_samples": len(rep.rest),
        "rest_p50_s": percentile(rep.rest, 50),
        "rest_p90_s": percentile(rep.rest, 90),
        "rest_p99_s": percentile(rep.rest, 99),
        "rest_max_s": max(rep.rest, default=None),
        "rest_after_landing_p50_s": percentile(rep.rest_landed, 50),
        "rest_after_landing_p90_s": percentile(rep.rest_landed, 90),
        "rest_after_landing_p99_s": percentile(rep.rest_landed, 99),
        "rest_after_landing_max_s": max(rep.rest_landed, default=None),
        "rest_censored": rep.rest_censored,
        "rest_never": rep.rest_never,
    }


def combine(paths):
    """Sums the --json outputs of several runs (with their samples) into one summary."""
    total = None
    for path in paths:
        with open(path, encoding="utf-8") as f:
            part = json.loads(f.read())
        if total is None:
            total = part
            continue
        for key in ("traces", "steps", "deep_overlaps", "growth_overlaps",
                    "growth_overlaps_over_0_5_s", "fruits_outside", "missed_merges",
                    "near_pairs_over_0_5_s", "still_jumps_over_10_px",
                    "growth_overlaps_deeper_quarter_over_0_1_s", "rest_censored", "rest_never"):
            total[key] += part[key]
        for key in ("deep_overlap_longest_s", "deep_overlap_deepest_share",
                    "growth_overlap_longest_s", "near_pair_longest_s", "still_jump_largest_px",
                    "growth_overlap_deepest_share"):
            total[key] = max(total[key], part[key])
        total["rest_samples_s"] += part["rest_samples_s"]
        total["rest_after_landing_samples_s"] += part["rest_after_landing_samples_s"]
    landed_rest = total["rest_after_landing_samples_s"]
    total["rest_after_landing_p50_s"] = percentile(landed_rest, 50)
    total["rest_after_landing_p90_s"] = percentile(landed_rest, 90)
    total["rest_after_landing_p99_s"] = percentile(landed_rest, 99)
    total["rest_after_landing_max_s"] = max(landed_rest, default=None)
    rest = total["rest_samples_s"]
    total["rest_samples"] = len(rest)
    total["rest_p50_s"] = percentile(rest, 50)
    total["rest_p90_s"] = percentile(rest, 90)
    total["rest_p99_s"] = percentile(rest, 99)
    total["rest_max_s"] = max(rest, default=None)
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("traces", nargs="+", help="trace files (JSON lines)")
    ap.add_argument("--combine", action="store_true",
                    help="the files are --json outputs of earlier runs: sum them up")
    ap.add_argument("--max-kind", type=int, default=11, help="the largest kind (does not merge)")
    ap.add_argument("--json", action="store_true", help="print one JSON object")
    ap.add_argument("--details", action="store_true", help="also list every finding")
    args = ap.parse_args()
    rep = Report(args.max_kind)
    if args.combine:
        out = combine(args.traces)
    else:
        for path in args.traces:
            analyse(path, rep)
        out = summary(rep)
        out["rest_samples_s"] = [round(x, 3) for x in rep.rest]
        out["rest_after_landing_samples_s"] = [round(x, 3) for x in rep.rest_landed]
    if args.json:
        print(json.dumps(out))
    else:
        for k, v in out.items():
            if not k.endswith("samples_s"):
                print(f"{k}: {round(v, 3) if isinstance(v, float) else v}")
    if args.details:
        for d in rep.deep:
            print("deep overlap %s: fruits %s and %s from %.2f s for %.2f s, depth %.2f r" % d)
        for g in rep.growth_unsettled:
            print("growth overlap %s: fruits %s and %s from %.2f s for %.2f s" % g)
        for (p, i), t in rep.outside.items():
            print(f"outside {p}: fruit {i} at {t:.2f} s")
        for m in rep.missed:
            print("missed merge %s: fruits %s and %s of kind %s at %.2f s" % m)
        for n in rep.near:
            print("near pair %s: fruits %s and %s of kind %s from %.2f s for %.2f s" % n)
        for j in rep.jumps:
            print("jump %s: still fruit %s at %.2f s moved %.1f px" % j)
        for g in rep.growth_deep:
            print("deep growth overlap %s: fruits %s and %s from %.2f s for %.2f s, depth %.2f r"
                  % g)
    return 0


if __name__ == "__main__":
    sys.exit(main())
