#!/usr/bin/python3
"""fruitmerge-balance on a real Dask scheduler with two workers on 127.0.0.1, one of them killed
while the rounds run: the scheduler gives the lost rounds to the other, and the rows come out the
same as those of the run on this machine alone.

Usage: balance-engine-test.py BUILD_DIR. Exits 77 (skipped) when Debian's python3-distributed is
missing, which scripts/setup.sh installs.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
TOOL = os.path.join(BUILD, "fruitmerge-balance")
# Long enough per round that the kill lands while rounds are running on the worker.
ARGS = ["--rounds", "24", "--seed", "300", "--round-seconds", "240", "--keep-worst", "2"]


def check(condition, message):
    if not condition:
        print(f"FAIL: {message}", file=sys.stderr)
        sys.exit(1)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    check(False, f"{what} within {seconds} s")


def main():
    try:
        import distributed  # noqa: F401  only to know whether the engine is there
    except ImportError:
        print("SKIP: Debian's python3-distributed is not installed (scripts/setup.sh installs it)")
        return 77
    work = tempfile.mkdtemp(prefix="fruitmerge-balance-engine-")
    # Dask keeps its settings and scratch files here, not in the home folder.
    env = dict(os.environ, DASK_CONFIG=os.path.join(work, "dask-config"),
               DASK_TEMPORARY_DIRECTORY=os.path.join(work, "dask-tmp"), PYTHONUNBUFFERED="1")
    started = []

    def start(args, log):
        p = subprocess.Popen(args, stdout=open(os.path.join(work, log), "w"),
                             stderr=subprocess.STDOUT, env=env, cwd=work)
        started.append(p)
        return p

    try:
        local = subprocess.run([TOOL] + ARGS + ["--jobs", "4", "--out", os.path.join(work, "local")],
                               capture_output=True, text=True, env=env, timeout=600)
        check(local.returncode == 0, f"the local run failed: {local.stderr}")

        scheduler_file = os.path.join(work, "scheduler.json")
        start(["/usr/bin/python3", "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
               "--port", "0", "--no-dashboard", "--scheduler-file", scheduler_file],
              "scheduler.log")
        wait_for(lambda: os.path.exists(scheduler_file), 60, "the scheduler starts")
        time.sleep(0.2)  # written whole
        with open(scheduler_file, encoding="utf-8") as f:
            address = json.load(f)["address"]
        check(address.startswith("tcp://127.0.0.1:"), f"the scheduler listens on {address}")
        workers = [start(["/usr/bin/python3", "-m", "distributed.cli.dask_worker",
                          "--scheduler-file", scheduler_file, "--nthreads", "2", "--nworkers",
                          "1", "--no-nanny", "--no-dashboard", "--host", "127.0.0.1",
                          "--local-directory", os.path.join(work, f"worker-{i}")],
                         f"worker-{i}.log") for i in (1, 2)]

        def registered():
            return all("Registered to" in open(os.path.join(work, f"worker-{i}.log")).read()
                       for i in (1, 2))
        wait_for(registered, 60, "both workers register")

        run = subprocess.Popen([TOOL] + ARGS + ["--engine", address, "--out",
                                                os.path.join(work, "dask")],
                               stderr=subprocess.PIPE, text=True, env=env)
        started.append(run)
        killed_at = None
        err = []
        for line in run.stderr:
            err.append(line)
            m = re.search(r"(\d+)/(\d+) rounds", line)
            if m and killed_at is None and int(m.group(1)) >= 3:
                # Mid-run: the other rounds are still to play, some of them on this worker.
                workers[0].send_signal(signal.SIGKILL)
                killed_at = (int(m.group(1)), int(m.group(2)))
        run.wait(timeout=600)
        err = "".join(err)
        check(killed_at is not None, f"the worker was never killed: {err}")
        check(killed_at[0] < killed_at[1], f"the run was over before the kill: {killed_at}")
        check(workers[0].wait(timeout=10) == -signal.SIGKILL, "the worker died of the kill")
        check(run.returncode == 0, f"the run on the engine failed: {err}")
        check("on the Dask scheduler at " + address in err, err)

        def rows(name):
            with open(os.path.join(work, name, "rounds.csv"), encoding="utf-8") as f:
                return f.read()
        check(rows("dask") == rows("local"),
              "the engine's rows differ from the local ones:\n" + rows("dask") + "\n---\n" +
              rows("local"))
        check(len(rows("local").splitlines()) == 25, "24 rows and the header")
        # The scheduler lost rounds with the worker, and they ran again elsewhere.
        with open(os.path.join(work, "scheduler.log"), encoding="utf-8") as f:
            lost = re.search(r"Remove worker .*processing: (\d+)", f.read())
        check(lost and int(lost.group(1)) > 0, "the killed worker was playing rounds")
        print(f"ok: worker killed after {killed_at[0]} of {killed_at[1]} rounds; same rows")
        return 0
    finally:
        for p in reversed(started):
            if p.poll() is None:
                p.kill()
                p.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    sys.exit(main())
