#!/usr/bin/env python3
"""The hostile clients of the hardening trial against one zorweb binary, on
loopback: each case on a fresh server and workspace, printing its status,
time and the server's memory (VmRSS now, VmHWM the peak) beside nothing else,
so that two binaries can be run side by side:

    bench/edge-trial.py build/tools/zorweb [CASE...]

Every loop is bounded in count and time; traffic goes to 127.0.0.x only.
"""

import gzip
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time


class Server:
    def __init__(self, binary, workspace=None):
        self.dir = tempfile.TemporaryDirectory()
        self.workspace = workspace or os.path.join(self.dir.name, "ws.sqlite")
        self.process = subprocess.Popen(
            [binary, "--workspace", self.workspace, "--date", "2027-01-04"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = ""
        deadline = time.time() + 10
        while "Open http" not in line and time.time() < deadline:
            line = self.process.stdout.readline().decode()
        match = re.search(r":(\d+)/#token=(\S+)", line)
        self.port, self.token = int(match.group(1)), match.group(2)
        self.host = "127.0.0.1:%d" % self.port

    def memory(self):
        fields = {}
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    name, _, value = line.partition(":")
                    fields[name] = value.strip()
        except OSError:
            return "ended"
        return "RSS %s, peak %s" % (fields.get("VmRSS", "?"), fields.get("VmHWM", "?"))

    def alive(self):
        return self.process.poll() is None

    def head(self, method, path, extra="", token=True):
        lines = ["%s %s HTTP/1.1" % (method, path), "Host: " + self.host, "Origin: http://" + self.host,
                 "Connection: close"]
        if token:
            lines.append("X-Zorweb-Token: " + self.token)
        return ("\r\n".join(lines) + "\r\n" + extra).encode()

    def stop(self):
        start = time.time()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return time.time() - start


def connect(server, source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.connect(("127.0.0.1", server.port))
    return s


def exchange(server, data, limit=60):
    """Sends the bytes (stopping when the server closes) and reads the answer."""
    s = connect(server)
    s.settimeout(limit)
    start = time.time()
    try:
        for at in range(0, len(data), 1 << 20):
            s.sendall(data[at:at + (1 << 20)])
    except OSError:
        pass
    answer = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError:
        pass
    s.close()
    status = answer[9:12].decode() if answer.startswith(b"HTTP/1.1") else "no answer"
    return status, time.time() - start, answer


def timed_get(server):
    start = time.time()
    status, _, _ = exchange(server, server.head("GET", "/api/families") + b"\r\n", 30)
    return status, time.time() - start


def post(server, path, body, kind="application/json", limit=600):
    return exchange(server, server.head("POST", path, "Content-Type: %s\r\nContent-Length: %d\r\n\r\n" %
                                        (kind, len(body))) + body, limit)


def report(case, text):
    print("%-28s %s" % (case, text), flush=True)


def deep_body(binary):
    server = Server(binary)
    status, seconds, _ = post(server, "/api/check", b"[" * 25000 + b"]" * 25000)
    report("deep body", "status %s in %.2f s; server %s" % (status, seconds, "alive" if server.alive() else "dead"))
    server.stop()


def many_headers(binary):
    server = Server(binary)
    before = server.memory()
    block = "".join("X-Filler-%d: %s\r\n" % (i, "f" * 1000) for i in range(1000)).encode()

    def endless():
        s = connect(server)
        s.sendall(b"GET /api/families HTTP/1.1\r\nHost: " + server.host.encode() + b"\r\n")
        try:
            for _ in range(250):  # 250,000 headers of 1 KB
                s.sendall(block)
            s.sendall(b"\r\n")
            s.settimeout(60)
            return s.recv(100)[:12].decode()
        except OSError as e:
            return "closed (%s)" % e.__class__.__name__
        finally:
            s.close()

    results = []
    threads = [threading.Thread(target=lambda: results.append(endless())) for _ in range(2)]
    [t.start() for t in threads]
    [t.join() for t in threads]
    report("250,000 headers x2", "%s; before %s; after %s" % (results, before, server.memory()))
    server.stop()


def slow_clients(binary):
    server = Server(binary)
    slow = []
    for _ in range(128):
        s = connect(server)
        s.sendall(b"GET /api/families HTTP/1.1\r\n")
        slow.append(s)
    times = []
    for _ in range(3):
        for s in slow:
            try:
                s.sendall(b"X-Slow: 1\r\n")
            except OSError:
                pass
        times.append(timed_get(server))
        time.sleep(1)
    report("128 slow connections", "real requests: %s" % ", ".join("%s in %.3f s" % t for t in times))
    for s in slow:
        s.close()
    idle = [connect(server) for _ in range(3000)]
    report("3,000 idle connections", "first real request: %s in %.3f s" % timed_get(server))
    for s in idle:
        s.close()
    five = []
    for _ in range(5):
        s = connect(server)
        s.sendall(b"GET /api/families HTTP/1.1\r\n")
        five.append(s)
    report("SIGTERM, 5 slow clients", "stopped in %.2f s" % server.stop())
    for s in five:
        s.close()


def bodies(binary):
    cases = []
    big = b" " * (200 << 20)
    chunked = b"".join(b"%x\r\n%s\r\n" % (1 << 20, big[i:i + (1 << 20)]) for i in range(0, len(big), 1 << 20))
    cases.append(("chunked 200 MB", "Transfer-Encoding: chunked\r\n", chunked + b"0\r\n\r\n"))
    cases.append(("no length, 500 MB", "", b" " * (500 << 20)))
    bomb = gzip.compress(b" " * (1 << 30), 9)
    cases.append(("gzip %d KB -> 1 GB" % (len(bomb) >> 10), "Content-Encoding: gzip\r\nContent-Length: %d\r\n" % len(bomb),
                  bomb))
    toml = gzip.compress(b"[settings]\nx = [" + b"1," * 21000000 + b"1]\n", 9)
    cases.append(("gzip TOML %d KB, 21M items" % (len(toml) >> 10),
                  "Content-Encoding: gzip\r\nContent-Length: %d\r\n" % len(toml), toml))
    for name, headers, body in cases:
        server = Server(binary)
        path = "/api/check" if "TOML" in name else "/api/families"
        status, seconds, _ = exchange(server, server.head("POST", path, "Content-Type: application/json\r\n" +
                                                          headers + "\r\n") + body, 120)
        report(name, "status %s in %.2f s; %s" % (status, seconds, server.memory()))
        server.stop()


def names_and_rows(binary):
    server = Server(binary)
    status, _, _ = post(server, "/api/families", b'{"name": "Caf\xe9"}')
    listed, _ = timed_get(server)
    report("Latin-1 name", "create %s; family list %s" % (status, listed))
    status, _, answer = post(server, "/api/families", json.dumps({"name": "Damaged"}).encode())
    family = json.loads(answer.split(b"\r\n\r\n", 1)[1])["id"]
    server.stop()
    db = sqlite3.connect(server.workspace)
    db.execute("UPDATE revisions SET document = CAST(? AS TEXT) WHERE family_id = ?", (b"{\"children\": [\xff", family))
    db.commit()
    db.close()
    first, server = server, Server(binary, server.workspace)
    status, _, _ = exchange(server, server.head("GET", "/api/families/%d/revisions/1" % family) + b"\r\n")
    report("damaged revision", "status %s; server %s; list %s" % (status, "alive" if server.alive() else "dead",
                                                                  timed_get(server)[0] if server.alive() else "-"))
    server.stop()
    del first


def planning(binary):
    def plan(children, scenarios):
        lines = []
        for c in range(children):
            lines += ['[[children]]', 'name = "Child %d"' % c, 'school_start_year = "%d"' % (2030 + c),
                      'annual_deposits = [3000, 3000, 3000]', '  [[children.cost_groups]]', '  present_cost = 20000',
                      '  years = 4', '']
        for s in range(scenarios):
            lines += ['[[scenarios]]', 'name = "Scenario %d"' % s, 'inflation_rate = %s' % (3 + (s % 50) / 10), '']
        return "\n".join(lines).encode()

    server = Server(binary)
    for path, text, name in [("/api/check", plan(7, 5000), "check 7 children, 5,000 sc."),
                             ("/api/compare", plan(7, 1000), "compare 1,000 scenarios"),
                             ("/api/check", b'[[children]]\nname = "Ada"\nschool_start_year = "2031"\nannual_deposits = [' +
                              b", ".join([b"1"] * 200000) + b"]\n", "TOML array of 200,000")]:
        status, seconds, _ = post(server, path, text, "application/toml")
        report(name, "status %s in %.2f s" % (status, seconds))
    server.stop()


def texts(binary):
    server = Server(binary)
    # The sample family's plan, as the page's export gives it.
    _, _, answer = exchange(server, server.head("GET", "/api/families/1/export/plan.toml") + b"\r\n")
    toml = answer.split(b"\r\n\r\n", 1)[1]
    toml = toml + b"\n# " + b"n" * 9000 + b"\n"
    status, _, answer = post(server, "/api/check", toml, "application/x-www-form-urlencoded")
    report("curl --data-binary 9 KB", "status %s" % status)
    status, _, answer = post(server, "/api/check", b"date = 2040-01-01\n", "application/x-www-form-urlencoded")
    date = re.search(rb'"date":"([^"]*)"', answer)
    report("body 'date = 2040-01-01'", "status %s, date %s" % (status, date.group(1).decode() if date else "-"))
    for name, path, body in [("body \\xff\\xfe", "/api/families", b'{"name":"\xff\xfe"}'),
                             ("?scenario=%FF", "/api/risk?scenario=%FF", b"{}"),
                             ("?child=%C3", "/api/solve?child=%C3", b"{}"),
                             ("duplicate keys", "/api/families", b'{"name":"A","name":"B"}'),
                             ("BOM before JSON", "/api/families", b'\xef\xbb\xbf{"name":"Marked"}')]:
        status, _, _ = post(server, path, body)
        report(name, "status %s" % status)
    server.stop()


CASES = {"deep": deep_body, "headers": many_headers, "slow": slow_clients, "bodies": bodies,
         "names": names_and_rows, "planning": planning, "texts": texts}

if __name__ == "__main__":
    binary = sys.argv[1]
    for case in sys.argv[2:] or CASES:
        CASES[case](binary)
