#!/usr/bin/env python3
"""Two builds' front ends side by side: zorplan's commands and the workbench
API's answers, each timed next to the same work of the other build, on the
same machine at the same moment.

    bench/front-ends-side-by-side.py [--quick] BEFORE AFTER [PLAN]

BEFORE and AFTER are folders holding tools/zorplan and tools/zorweb (a build
folder, or copies of its two programs). PLAN defaults to
bench/plans/typical.toml. zorplan's summary, solve and risk (2,000 paths,
one thread) are timed by hyperfine in rounds of alternating order; the API's
/api/summary, /api/solve and /api/risk (500 paths) by posting the plan to a
zorweb of each build on a loopback port in alternating rounds. Each line
gives the median of each build and the ratio AFTER / BEFORE. --quick runs a
round of each, to check that the script works.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

DATE = "2026-12-21"


def zorplan_runs(before, after, plan, quick, work):
    cases = [("summary", ["summary", plan, "--date", DATE, "--format", "json"]),
             ("solve", ["solve", plan, "--date", DATE, "--format", "json"]),
             ("risk 2000 paths", ["risk", plan, "--date", DATE, "--paths", "2000", "--threads", "1", "--format",
                                  "json"])]
    out = os.path.join(work, "hyperfine.json")
    rounds, runs = (1, 2) if quick else (6, 5)
    for name, args in cases:
        commands = [" ".join([os.path.join(b, "tools/zorplan")] + ["'%s'" % a for a in args]) for b in (before, after)]
        times = [[], []]
        for r in range(rounds):
            # Each round runs both, the order flipping from round to round.
            order = [0, 1] if r % 2 == 0 else [1, 0]
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs),
                            "--export-json", out] + [commands[i] for i in order],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for i, result in zip(order, json.load(open(out))["results"]):
                times[i] += result["times"]
        show("zorplan " + name, statistics.median(times[0]), statistics.median(times[1]))


class Server:
    def __init__(self, build, work, tag):
        token = "sidebysidetoken0123456789" + tag
        token_file = os.path.join(work, "token-" + tag)
        with open(token_file, "w") as f:
            f.write(token + "\n")
        os.chmod(token_file, 0o600)
        self.token = token
        self.proc = subprocess.Popen(
            [os.path.join(build, "tools/zorweb"), "--workspace", os.path.join(work, tag + ".sqlite"), "--listen",
             "127.0.0.1:0", "--token-file", token_file, "--date", DATE],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for line in self.proc.stdout:
            if "listening on" in line:
                self.port = int(line.rsplit(":", 1)[1])
            if line.startswith("Open "):
                break

    def post(self, path, body):
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=body, method="POST")
        req.add_header("X-Zorweb-Token", self.token)
        req.add_header("Origin", "http://127.0.0.1:%d" % self.port)
        req.add_header("Content-Type", "application/toml")
        with urllib.request.urlopen(req) as r:
            return r.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def api_runs(before, after, plan, quick, work):
    text = open(plan, "rb").read()
    servers = [Server(before, work, "before"), Server(after, work, "after")]
    try:
        cases = [("summary", "/api/summary?date=" + DATE), ("solve", "/api/solve?date=" + DATE),
                 ("risk 500 paths", "/api/risk?date=%s&paths=500&seed=7" % DATE)]
        rounds, per_round = (1, 2) if quick else (20, 10)
        for name, path in cases:
            times = [[], []]
            for s in servers:
                s.post(path, text)  # warm
            for r in range(rounds):
                order = [0, 1] if r % 2 == 0 else [1, 0]
                for i in order:
                    for _ in range(per_round):
                        start = time.perf_counter()
                        servers[i].post(path, text)
                        times[i].append(time.perf_counter() - start)
            show("api " + name, statistics.median(times[0]), statistics.median(times[1]))
    finally:
        for s in servers:
            s.stop()


def show(name, before, after):
    print("%-24s before %9.3f ms   after %9.3f ms   after/before %.3f" % (name, before * 1e3, after * 1e3,
                                                                           after / before))


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    if len(args) < 2:
        raise SystemExit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    plan = args[2] if len(args) > 2 else os.path.join(here, "plans/typical.toml")
    with tempfile.TemporaryDirectory(prefix="front-ends-") as work:
        zorplan_runs(args[0], args[1], plan, quick, work)
        api_runs(args[0], args[1], plan, quick, work)


if __name__ == "__main__":
    main()
