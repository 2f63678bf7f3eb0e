#!/usr/bin/env python3
"""Malformed and hostile requests against the local web server, then a normal GET.

Starts `ui_web_bench --serve` (the server behind its real dialog, publishing a ~1 MB document on a
free port of 127.0.0.1), then:
  1. binary garbage on 50 connections,
  2. a request line of 1 MB,
  3. a request with 10,000 headers,
  4. a request cut off in the middle of its headers and left open,
  5. 1,000 idle connections left open,
and after each step checks that a normal GET of the document still succeeds within one second.
At the end it reports how long the server took to drop the cut-off and idle connections and the
worst lateness of a 10 ms timer on the server's GUI thread during the whole run.

usage: bench/web_abuse.py [path/to/ui_web_bench]   (default: build/bench/ui_web_bench)
"""
import os
import select
import socket
import subprocess
import sys
import time

HOST = "127.0.0.1"


def read_answer(sock, timeout):
    """Everything the server sends until it closes or `timeout` passes: (bytes, closed)."""
    sock.settimeout(timeout)
    data = b""
    end = time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            chunk = sock.recv(65536)
            if not chunk:
                return data, True
            data += chunk
    except socket.timeout:
        return data, False
    except (ConnectionResetError, BrokenPipeError):
        return data, True
    return data, False


def status_of(answer):
    if answer.startswith(b"HTTP/1.") and len(answer) >= 12:
        return answer[9:12].decode()
    return "closed" if not answer else "other"


def send_quietly(sock, payload):
    try:
        sock.sendall(payload)
        return True
    except (BrokenPipeError, ConnectionResetError):
        return False


def normal_get(port, path="/doc.json"):
    start = time.monotonic()
    with socket.create_connection((HOST, port), timeout=5) as s:
        s.sendall(f"GET {path} HTTP/1.0\r\n\r\n".encode())
        answer, _ = read_answer(s, 5)
    elapsed = time.monotonic() - start
    return status_of(answer), len(answer), elapsed


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "bench", "ui_web_bench")
    server = subprocess.Popen([binary, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline().split()
    if len(line) != 2 or line[0] != "port":
        print("the server did not start:", line)
        return 1
    port = int(line[1])
    results = []
    failures = 0

    def check(step, outcome):
        nonlocal failures
        status, size, elapsed = normal_get(port)
        ok = status == "200" and elapsed < 1.0
        failures += 0 if ok else 1
        results.append((step, outcome, f"{status} {size} B in {elapsed * 1000:.1f} ms", "ok" if ok else "FAIL"))

    check("baseline", "-")

    # 1. Binary garbage.
    seen = {}
    for _ in range(50):
        with socket.create_connection((HOST, port)) as s:
            send_quietly(s, os.urandom(4096))
            answer, _ = read_answer(s, 2)
            seen[status_of(answer)] = seen.get(status_of(answer), 0) + 1
    check("binary garbage x50", ", ".join(f"{k}: {v}" for k, v in sorted(seen.items())))

    # 2. A request line of 1 MB.
    with socket.create_connection((HOST, port)) as s:
        start = time.monotonic()
        sent = send_quietly(s, b"GET /" + b"a" * (1 << 20) + b" HTTP/1.0\r\n\r\n")
        answer, _ = read_answer(s, 3)
        outcome = f"{status_of(answer)} after {(time.monotonic() - start) * 1000:.0f} ms" + (
            "" if sent else " (server stopped reading)")
    check("1 MB request line", outcome)

    # 3. 10,000 headers.
    with socket.create_connection((HOST, port)) as s:
        head = b"GET /doc.json HTTP/1.0\r\n" + b"".join(b"X-H%d: v\r\n" % i for i in range(10000)) + b"\r\n"
        sent = send_quietly(s, head)
        answer, _ = read_answer(s, 3)
        outcome = status_of(answer) + ("" if sent else " (server stopped reading)")
    check("10,000 headers", outcome)

    # 4. Cut off mid-header, left open.
    cut = socket.create_connection((HOST, port))
    cut.sendall(b"GET /doc.json HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Partial: ")
    cut_at = time.monotonic()
    check("request cut off mid-header (left open)", "connection held")

    # 5. 1,000 idle connections.
    idle = []
    for _ in range(1000):
        idle.append(socket.create_connection((HOST, port)))
    idle_at = time.monotonic()
    check("1,000 idle connections (left open)", f"{len(idle)} open")

    # How long the server keeps them.
    pending = {s.fileno(): s for s in idle + [cut]}
    closed_after = {}
    deadline = time.monotonic() + 20
    while pending and time.monotonic() < deadline:
        readable, _, _ = select.select(list(pending.values())[:1000], [], [], 0.2)
        for s in readable:
            try:
                data = s.recv(1)
            except ConnectionResetError:
                data = b""
            if not data:
                closed_after[s.fileno()] = time.monotonic()
                del pending[s.fileno()]
    cut_closed = closed_after.get(cut.fileno())
    idle_closed = [closed_after[s.fileno()] - idle_at for s in idle if s.fileno() in closed_after]
    results.append(("cut-off request dropped after", "-",
                    f"{cut_closed - cut_at:.1f} s" if cut_closed else "still open after 20 s", "-"))
    results.append(("idle connections dropped", "-",
                    f"{len(idle_closed)}/1000, the last after {max(idle_closed):.1f} s" if idle_closed else "none",
                    "-"))
    for s in idle + [cut]:
        s.close()
    check("after the abuse", "-")

    server.stdin.write("quit\n")
    server.stdin.flush()
    lateness = server.stdout.readline().strip()
    server.wait(timeout=10)

    width = max(len(r[0]) for r in results)
    print(f"Abuse of the local web server on 127.0.0.1:{port} (then a normal GET of the ~1 MB document)")
    for step, outcome, get, verdict in results:
        print(f"  {step:<{width}}  {outcome:<28}  GET: {get:<32} {verdict}")
    print(f"  GUI thread: {lateness.replace('gui-lateness-ms', 'worst 10 ms timer lateness (ms):')}")
    print("all normal GETs answered within 1 s" if failures == 0 else f"{failures} normal GETs failed or were slow")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
