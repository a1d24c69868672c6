#!/usr/bin/env python3
"""A bounded mixed load on one or more hall servers, for the fault checks and
the measurements: clients submit recorded games (each file at most once until
a server takes it) and read the table between submissions. It stops when every
file is entered or refused, or after --seconds, whichever comes first.

Every 201 is written to --acks as "ID FILE" the moment it arrives, so a check
after a fault knows exactly what the servers promised. A submission that fails
on a connection error, a 503 or a 429 is tried again on the next server, as a
reverse proxy would.

Prints one JSON line of figures: answers by status, connection errors by
server, submissions entered, reads, and latency quantiles.
"""
import argparse
import http.client
import json
import os
import queue
import sys
import threading
import time
import urllib.parse


def request(server, method, path, body=None, timeout=30):
    host, port = server
    conn = http.client.HTTPConnection(host, port, timeout=timeout)
    try:
        headers = {"Content-Type": "text/plain"} if body is not None else {}
        conn.request(method, path, body=body, headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        return resp.status, data
    finally:
        conn.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", action="append", required=True, help="HOST:PORT, repeatable")
    ap.add_argument("--replays", required=True, help="folder of .vxr files")
    ap.add_argument("--clients", type=int, default=6)
    ap.add_argument("--reads", type=int, default=2, help="GET /api/games per submission")
    ap.add_argument("--seconds", type=float, default=30, help="the load's time bound")
    ap.add_argument("--tries", type=int, default=20, help="tries per file at most")
    ap.add_argument("--acks", required=True, help="file the 201s are appended to")
    ap.add_argument("--name", default="Load")
    args = ap.parse_args()

    servers = []
    for s in args.server:
        host, port = s.rsplit(":", 1)
        servers.append((host, int(port)))
    files = sorted(f for f in os.listdir(args.replays) if f.endswith(".vxr"))
    work = queue.Queue()
    for f in files:
        work.put((f, 0))

    lock = threading.Lock()
    statuses = {}
    conn_errors = {f"{h}:{p}": 0 for h, p in servers}
    latencies = []
    entered = [0]
    reads = [0]
    deadline = time.monotonic() + args.seconds
    acks = open(args.acks, "a", buffering=1)
    turn = [0]
    refusals = []

    def count(status, seconds):
        with lock:
            statuses[status] = statuses.get(status, 0) + 1
            latencies.append(seconds)

    def next_server():
        with lock:
            turn[0] += 1
            return servers[turn[0] % len(servers)]

    def call(server, method, path, body=None):
        start = time.monotonic()
        try:
            status, data = request(server, method, path, body)
        except (OSError, http.client.HTTPException):
            with lock:
                conn_errors[f"{server[0]}:{server[1]}"] += 1
            return None, b""
        count(status, time.monotonic() - start)
        return status, data

    def client(number):
        name = urllib.parse.quote(f"{args.name} {number}")
        while time.monotonic() < deadline:
            try:
                f, tries = work.get_nowait()
            except queue.Empty:
                return
            with open(os.path.join(args.replays, f), "rb") as fh:
                body = fh.read()
            server = next_server()
            status, data = call(server, "POST", f"/api/games?name={name}", body)
            if status == 201:
                entry = json.loads(data)
                acks.write(f"{entry['id']} {f}\n")
                with lock:
                    entered[0] += 1
            elif status in (None, 429, 503) and tries + 1 < args.tries:
                # Tried again later, as a client honouring Retry-After would.
                work.put((f, tries + 1))
                time.sleep(0.5 if status else 0.05)
            elif status != 409 and refusals is not None:
                with lock:
                    refusals.append(f"{status} {f}: {data[:200].decode('utf-8', 'replace')}")
            for _ in range(args.reads):
                if time.monotonic() >= deadline:
                    break
                status, _ = call(next_server(), "GET", "/api/games?limit=20")
                if status is not None:
                    with lock:
                        reads[0] += 1

    threads = [threading.Thread(target=client, args=(i,)) for i in range(args.clients)]
    began = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - began
    latencies.sort()

    def quantile(q):
        return round(latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000, 1) if latencies else 0

    print(json.dumps({
        "seconds": round(elapsed, 2),
        "files": len(files),
        "entered": entered[0],
        "left": work.qsize(),
        "reads": reads[0],
        "statuses": {str(k): v for k, v in sorted(statuses.items())},
        "connection_errors": conn_errors,
        "p50_ms": quantile(0.5),
        "p99_ms": quantile(0.99),
    }))
    for r in refusals[:10]:
        print(f"refused: {r}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
