#!/usr/bin/env python3
"""The planning answers of a set of plans, through both front ends, for a
before/after comparison of a change that must not change an answer.

    bench/answers-corpus.py BUILD OUT [PLAN...]

BUILD is a build folder (its tools/zorplan and tools/zorweb run), OUT the
folder the answers go to (made; one file per answer, the last line of each
its exit status or HTTP status). Without PLANs, the plans of bench/plans and
tests/golden/*/plan.toml. Record once on the code before the change, once
after, and compare the two folders with `diff -r`.

What it records, per plan and per date (2026-12-21, 2031-06-15):
  - zorplan summary/compare (text, json, csv), solve (text, json),
    check, risk (json, text; 500 paths, seeds 1 and 7, both modes),
    export of the plan's record files (csv, json);
  - the same plan posted to the workbench API of a zorweb on a loopback
    port with a workspace of its own: /api/check, /api/summary,
    /api/compare, /api/solve (every child and child 1 from 2027), /api/risk
    (the same settings), /api/export/numbers.csv|json;
  - the plan stored as a family and asked for through the family's paths:
    check, summary, solve, compare, risk, the exported files, the report's
    printer bytes, pages and PDF (as its text, pdftotext -layout);
  - zorplan report's client report PDF with --date (its bytes' SHA-256 and
    its text);
and once: zorplan presets (text, json), aid (the built-in test records) and
colleges, /api/presets, some refusals of each.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

DATES = ["2026-12-21", "2031-06-15"]
PATHS = "500"


def run(argv, stdin=None):
    p = subprocess.run(argv, input=stdin, capture_output=True)
    return p.stdout + p.stderr + b"rc=%d\n" % p.returncode


def save(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def pdf_text(pdf_bytes, work):
    path = os.path.join(work, "answer.pdf")
    with open(path, "wb") as f:
        f.write(pdf_bytes)
    p = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True)
    return p.stdout if p.returncode == 0 else b"not a PDF\n"


class Server:
    def __init__(self, zorweb, work, date):
        token_file = os.path.join(work, "token")
        self.token = "answerscorpustoken0123456789"
        with open(token_file, "w") as f:
            f.write(self.token + "\n")
        os.chmod(token_file, 0o600)
        self.proc = subprocess.Popen(
            [zorweb, "--workspace", os.path.join(work, "workspace.sqlite"), "--listen", "127.0.0.1:0",
             "--token-file", token_file, "--date", date],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = None
        for line in self.proc.stdout:
            if "listening on" in line:
                self.port = int(line.rsplit(":", 1)[1])
            if line.startswith("Open "):
                break
        if self.port is None:
            raise SystemExit("zorweb did not start")

    def ask(self, method, path, body=None, content_type="text/plain", binary=False):
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=body, method=method)
        req.add_header("X-Zorweb-Token", self.token)
        req.add_header("Origin", "http://127.0.0.1:%d" % self.port)
        if body is not None:
            req.add_header("Content-Type", content_type)
        try:
            with urllib.request.urlopen(req) as r:
                status, data, headers = r.status, r.read(), r.headers
        except urllib.error.HTTPError as e:
            status, data, headers = e.code, e.read(), e.headers
        return status, data, headers

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def answer(status, data, headers=None, names=()):
    shown = b""
    for name in names:
        if headers is not None and headers.get(name) is not None:
            shown += ("%s: %s\n" % (name, headers.get(name))).encode()
    return shown + data + b"\nstatus=%d\n" % status


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    build, out = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    plans = sys.argv[3:]
    if not plans:
        plans = sorted(os.path.join(root, "bench/plans", p) for p in os.listdir(os.path.join(root, "bench/plans"))
                       if p.endswith(".toml"))
        golden = os.path.join(root, "tests/golden")
        plans += sorted(os.path.join(golden, d, "plan.toml") for d in os.listdir(golden)
                        if os.path.exists(os.path.join(golden, d, "plan.toml")))
    zorplan = os.path.join(build, "tools/zorplan")
    zorweb = os.path.join(build, "tools/zorweb")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="answers-corpus-")
    try:
        save(out, "presets.text", run([zorplan, "presets"]))
        save(out, "presets.json", run([zorplan, "presets", "--format", "json"]))
        save(out, "usage.text", run([zorplan, "--help"]))
        isir = os.path.join(root, "data/aid-2026-27/test-records.txt")
        save(out, "aid.text", run([zorplan, "aid", "--isir", isir]))
        save(out, "aid.json", run([zorplan, "aid", "--isir", isir, "--format", "json", "--cost", "30000"]))
        save(out, "colleges.text", run([zorplan, "colleges", "Boston"]))
        save(out, "colleges.json", run([zorplan, "colleges", "MA", "--format", "json"]))
        for argv, name in [(["summary"], "refuse.summary.noplan"),
                           (["solve", "x.toml", "--child", "0"], "refuse.solve.child"),
                           (["risk", "x.toml", "--target", "2"], "refuse.risk.target"),
                           (["risk", "x.toml", "--mode", "odd"], "refuse.risk.mode"),
                           (["summary", "x.toml", "--date", "2026-02-30"], "refuse.summary.date"),
                           (["summary", "/nonexistent/x.toml"], "refuse.summary.missing")]:
            save(out, name, run([zorplan] + argv))
        for date in DATES:
            server = Server(zorweb, work, date)
            try:
                s, d, _ = server.ask("GET", "/api/presets")
                save(out, "api.presets.%s.json" % date, answer(s, d))
                for q, name in [("?paths=0", "paths"), ("?target=1.5", "target"), ("?mode=odd", "mode"),
                                ("?date=2026-13-01", "date"), ("?odd=1", "unknown"), ("?seed=-1", "seed"),
                                ("?solve_deposits=maybe", "solve_deposits")]:
                    s, d, _ = server.ask("POST", "/api/risk" + q, b"[[children]]\n")
                    save(out, "api.refuse.risk.%s.%s" % (name, date), answer(s, d))
                for q, name in [("?child=0", "child"), ("?from=1", "from"), ("?child=9", "nochild")]:
                    s, d, _ = server.ask("POST", "/api/solve" + q, open(plans[0], "rb").read())
                    save(out, "api.refuse.solve.%s.%s" % (name, date), answer(s, d))
                for plan in plans:
                    record_plan(out, work, zorplan, server, plan, date)
            finally:
                server.stop()
            os.remove(os.path.join(work, "workspace.sqlite"))
    finally:
        shutil.rmtree(work)


def plan_name(plan):
    return os.path.basename(os.path.dirname(plan)) + "_" + os.path.basename(plan)[:-5]


def record_plan(out, work, zorplan, server, plan, date):
    n = plan_name(plan) + "." + date
    text = open(plan, "rb").read()
    for f in ["text", "json", "csv"]:
        save(out, n + ".summary." + f, run([zorplan, "summary", plan, "--date", date, "--format", f]))
        save(out, n + ".compare." + f, run([zorplan, "compare", plan, "--date", date, "--format", f]))
    for f in ["text", "json"]:
        save(out, n + ".solve." + f, run([zorplan, "solve", plan, "--date", date, "--format", f]))
    save(out, n + ".solve.child1", run([zorplan, "solve", plan, "--date", date, "--child", "1", "--from", "2027"]))
    save(out, n + ".check", run([zorplan, "check", plan, "--date", date]))
    for seed in ["1", "7"]:
        for mode in ["lognormal", "historical"]:
            save(out, "%s.risk.%s.%s.json" % (n, seed, mode),
                 run([zorplan, "risk", plan, "--date", date, "--paths", PATHS, "--seed", seed, "--mode", mode,
                      "--format", "json", "--threads", "2"]))
    save(out, n + ".risk.text", run([zorplan, "risk", plan, "--date", date, "--paths", PATHS, "--seed", "7",
                                     "--threads", "2"]))
    folder = os.path.join(work, "files")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    written = run([zorplan, "write", plan, "-C", folder, "--date", date])
    save(out, n + ".write", written)
    for f in ["csv", "json"]:
        save(out, n + ".export." + f, run([zorplan, "export", "-C", folder, "--date", date, "--format", f]))
    save(out, n + ".show", run([zorplan, "show", "-C", folder]))
    pdf = os.path.join(work, "client.pdf")
    rc = run([zorplan, "report", plan, "-o", pdf, "--date", date, "--planner", "Dana Quill"])
    if os.path.exists(pdf):
        # Its creation date is the report's: the same plan and date, the same bytes.
        made = open(pdf, "rb").read()
        rc += ("sha256 %s\n" % hashlib.sha256(made).hexdigest()).encode() + pdf_text(made, work)
    save(out, n + ".report", rc)
    if os.path.exists(pdf):
        os.remove(pdf)

    q = "?date=" + date
    for path in ["check", "summary", "compare", "solve"]:
        s, d, _ = server.ask("POST", "/api/%s%s" % (path, q), text)
        save(out, "%s.api.%s" % (n, path), answer(s, d))
    s, d, _ = server.ask("POST", "/api/solve%s&child=1&from=2027" % q, text)
    save(out, n + ".api.solve.child1", answer(s, d))
    for seed in ["1", "7"]:
        for mode in ["lognormal", "historical"]:
            s, d, _ = server.ask("POST", "/api/risk%s&paths=%s&seed=%s&mode=%s" % (q, PATHS, seed, mode), text)
            save(out, "%s.api.risk.%s.%s" % (n, seed, mode), answer(s, d))
    s, d, _ = server.ask("POST", "/api/risk%s&paths=%s&seed=7&solve_deposits=false&target=80%%" % (q, PATHS), text)
    save(out, n + ".api.risk.nodeposits", answer(s, d))
    for f in ["csv", "json"]:
        s, d, h = server.ask("POST", "/api/export/numbers.%s%s" % (f, q), text)
        save(out, "%s.api.export.%s" % (n, f), answer(s, d, h, ["Content-Type", "Content-Disposition"]))

    # The plan as a stored family.
    s, d, _ = server.ask("POST", "/api/import", *multipart(os.path.basename(plan), text))
    save(out, n + ".api.import", answer(s, strip_times(d)))
    if s != 201:
        return
    fid = json.loads(d)["id"]
    fam = "/api/families/%d" % fid
    for path in ["check", "summary", "compare", "solve"]:
        s, d, h = server.ask("GET", "%s/%s%s" % (fam, path, q))
        save(out, "%s.family.%s" % (n, path), answer(s, d, h, ["X-Zorweb-Revision"]))
    s, d, h = server.ask("GET", "%s/risk%s&paths=%s&seed=7" % (fam, q, PATHS))
    save(out, n + ".family.risk", answer(s, d, h, ["X-Zorweb-Revision"]))
    for f in ["plan.toml", "zor.mst", "children.zor", "funding.zor", "numbers.csv", "numbers.json"]:
        s, d, h = server.ask("GET", "%s/export/%s%s" % (fam, f, q))
        save(out, "%s.family.export.%s" % (n, f), answer(s, d, h, ["Content-Type", "Content-Disposition"]))
    s, d, h = server.ask("GET", "%s/report/printer%s" % (fam, q))
    save(out, n + ".family.report.prn", answer(s, d, h, ["Content-Type"]))
    s, d, h = server.ask("GET", "%s/report/pages%s" % (fam, q))
    save(out, n + ".family.report.pages", answer(s, d))
    for paper in ["letter", "a4"]:
        s, d, h = server.ask("GET", "%s/report/pdf%s&paper=%s" % (fam, q, paper))
        save(out, "%s.family.report.pdf.%s" % (n, paper), answer(s, pdf_text(d, work) if s == 200 else d))


def multipart(filename, content):
    boundary = "answerscorpusboundary"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n"
            "Content-Type: application/toml\r\n\r\n" % (boundary, filename)).encode()
    body += content + ("\r\n--%s--\r\n" % boundary).encode()
    return body, "multipart/form-data; boundary=" + boundary


def strip_times(data):
    # The stored family's times are the clock's, not the answer's.
    try:
        family = json.loads(data)
    except ValueError:
        return data
    for key in ["created_at", "updated_at"]:
        family.pop(key, None)
    return json.dumps(family, sort_keys=True).encode()


if __name__ == "__main__":
    main()
