#!/usr/bin/env python3
"""Checks what tools/trace/fruit-trace-report.py counts as a player sees it: near pairs of one
kind, jumps of still fruits and deep growth overlaps, on small traces written here."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "..", "..", "tools", "trace", "fruit-trace-report.py")
STEP = 0.02
PIXEL = 10.0 / 540.0


def fruit(fid, kind, x, y, r, vx=0.0, vy=0.0, merge="free", growing=False):
    return {"id": fid, "kind": kind, "x": round(x, 4), "y": round(y, 4), "r": r, "rSim": r,
            "vx": vx, "vy": vy, "sleeping": False, "state": "thrown", "merge": merge,
            "growing": growing}


def measure(steps):
    """steps: a list of fruit lists, one per step of 0.02 s; returns the report's summary."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "trace.jsonl")
        with open(path, "w", encoding="utf-8") as f:
            for i, fruits in enumerate(steps):
                f.write(json.dumps({"step": i + 1, "time": round((i + 1) * STEP, 4), "score": "0",
                                    "running": True, "bowl": {"left": -5, "right": 5,
                                                              "floor": -10, "top": 5},
                                    "fruits": fruits}) + "\n")
        out = subprocess.run([sys.executable, REPORT, "--json", path], check=True,
                             capture_output=True, text=True).stdout
        return json.loads(out)


class NearPairs(unittest.TestCase):
    def test_a_pair_of_one_kind_within_a_pixel_for_over_half_a_second_counts(self):
        r = 0.36
        cases = [  # gap between the pictures, steps, kinds, merge state, counted
            (0.5 * PIXEL, 30, (2, 2), "free", 1),
            (0.5 * PIXEL, 20, (2, 2), "free", 0),    # 0.4 s: not long enough
            (2 * PIXEL, 30, (2, 2), "free", 0),      # two pixels apart: seen apart
            (0.5 * PIXEL, 30, (2, 3), "free", 0),    # different kinds never merge
            (0.5 * PIXEL, 30, (2, 2), "merging", 0),  # already merging
            (-0.05, 30, (2, 2), "free", 1),          # overlapping counts too
        ]
        for gap, steps, kinds, merge, counted in cases:
            with self.subTest(gap=gap, steps=steps, kinds=kinds, merge=merge):
                trace = [[fruit(1, kinds[0], 0, -9, r, merge=merge),
                          fruit(2, kinds[1], 2 * r + gap, -9, r)]] * steps
                self.assertEqual(measure(trace)["near_pairs_over_0_5_s"], counted)


class Jumps(unittest.TestCase):
    def test_a_fruit_still_before_and_after_a_step_that_moves_over_ten_pixels_counts(self):
        cases = [  # moved in one step, speed before and after, counted
            (11 * PIXEL, 0.0, 1),
            (9 * PIXEL, 0.0, 0),
            (11 * PIXEL, 2.0, 0),  # a fruit in motion
        ]
        for moved, speed, counted in cases:
            with self.subTest(moved=moved, speed=speed):
                trace = [[fruit(1, 4, 0, -9, 0.58, vx=speed)],
                         [fruit(1, 4, moved, -9, 0.58, vx=speed)]]
                summary = measure(trace)
                self.assertEqual(summary["still_jumps_over_10_px"], counted)
                if counted:
                    self.assertAlmostEqual(summary["still_jump_largest_px"], 11, delta=0.05)


class GrowthOverlaps(unittest.TestCase):
    def test_an_overlap_deeper_than_a_quarter_while_growing_for_over_a_tenth_counts(self):
        r = 0.5
        cases = [  # depth as a share of the smaller radius, steps, growing, counted
            (0.3, 10, True, 1),
            (0.3, 4, True, 0),    # 0.06 s
            (0.2, 10, True, 0),   # shallow enough
            (0.3, 10, False, 0),  # no growth: the deep-overlap measure's business
        ]
        for share, steps, growing, counted in cases:
            with self.subTest(share=share, steps=steps, growing=growing):
                trace = [[fruit(1, 5, 0, -9, r, growing=growing),
                          fruit(2, 6, 2 * r - share * r, -9, r)]] * steps
                self.assertEqual(measure(trace)["growth_overlaps_deeper_quarter_over_0_1_s"],
                                 counted)


if __name__ == "__main__":
    unittest.main()
