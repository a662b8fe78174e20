#!/usr/bin/env python3
"""Checks of bench/report.py that its output alone would not show: the unit of a time counter, and
the "before" figures a report takes from the one it replaces. Standard library only."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def temporary_folder(test):
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    return folder


def run(entry):
    base = {"name": "BM_X", "run_type": "iteration", "iterations": 1, "real_time": 20.7,
            "cpu_time": 20.0, "time_unit": "ms"}
    base.update(entry)
    return report.Run("Bench", base)


class HandMeasuredSections(unittest.TestCase):
    def test_a_section_measured_by_hand_is_kept_and_a_generated_one_is_not(self):
        folder = temporary_folder(self)
        path = os.path.join(folder, "PERFORMANCE.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# Performance\n\n## Engine frame\n\n| a | b |\n\n"
                    "## Feel\n\n" + report.HAND_MEASURED + ": a script.\n\n| x | 1 |\n\n"
                    "## Notes\n\nSomething else.\n")
        kept = report.hand_measured_sections(path, {"Engine frame"})
        self.assertEqual(kept, ["## Feel\n\n" + report.HAND_MEASURED + ": a script.\n\n| x | 1 |"])
        self.assertEqual(report.hand_measured_sections(path, {"Feel"}), [])


class CounterUnits(unittest.TestCase):
    def test_a_counter_holds_the_unit_of_its_name_whatever_its_size(self):
        # A 20.7 ms iteration whose median frame is 0.0124 ms: once read as 12.4 ms.
        cases = [
            ("median_frame_ms", 0.0124, 0.0124e-3),
            ("worst_frame_ms", 0.166, 0.166e-3),
            ("encode_us", 134.0, 134e-6),
            ("step", 8e-6, 8e-6),  # no unit: seconds
            ("seconds_per_object", 4e-9, 4e-9),  # a rate-inverted counter
        ]
        r = run({})
        for key, value, seconds in cases:
            with self.subTest(key=key):
                self.assertAlmostEqual(report.counter_seconds(r, key, value), seconds, places=15)

    def test_other_rows_show_a_millisecond_counter_in_milliseconds(self):
        results = report.Results(temporary_folder(self))
        results.runs["EventBacklogBench"] = [run({"median_frame_ms": 0.0124})]
        (row,) = report.other_rows(results, ["EventBacklogBench"])
        self.assertIn("median_frame_ms 0.0124", row.figure)


class BeforeFigures(unittest.TestCase):
    def write_results(self, folder, date, figure_ms):
        entry = {"name": "BM_Road", "run_type": "iteration", "iterations": 10,
                 "real_time": figure_ms, "cpu_time": figure_ms, "time_unit": "ms"}
        with open(os.path.join(folder, "bench-EventBacklogBench.json"), "w") as f:
            json.dump({"context": {"date": date}, "benchmarks": [entry]}, f)

    def report(self, folder, out):
        results = report.Results(folder)
        previous = report.Previous(out, report.run_date(results))
        with open(out, "w", encoding="utf-8") as f:
            f.write(report.header(results, previous) + "\n\n" +
                    "\n\n".join(report.render(results, previous)) + "\n")
        with open(out, encoding="utf-8") as f:
            return f.read()

    def test_a_row_shows_the_figure_of_the_report_it_replaced_also_when_written_again(self):
        folder = temporary_folder(self)
        out = os.path.join(folder, "PERFORMANCE.md")
        self.write_results(folder, "2027-01-01T00:00:00", 30.0)
        first = self.report(folder, out)
        self.assertIn("| 30.0 ms per iteration | — |", first)
        self.write_results(folder, "2027-01-02T00:00:00", 20.0)
        second = self.report(folder, out)
        self.assertIn("| 20.0 ms per iteration | 30.0 ms per iteration |", second)
        self.assertIn("Before: the report of the run of 2027-01-01T00:00:00.", second)
        # Written again from the same run: the "before" stays the earlier run's.
        third = self.report(folder, out)
        self.assertIn("| 20.0 ms per iteration | 30.0 ms per iteration |", third)
        self.assertIn("Before: the report of the run of 2027-01-01T00:00:00.", third)


if __name__ == "__main__":
    unittest.main()
