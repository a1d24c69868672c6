#!/usr/bin/env python3
"""The hall's figures on this machine (loopback only), for docs/performance.md
and the capacity model in docs/hall.md:

  scripts/hall-scale.py [--build build] [--games 120] [--seconds 10] [--servers 1,2,3]
                        [--stores sqlite,postgresql] [--slots N] [--replays DIR]

For SQLite and for PostgreSQL (a throwaway cluster of its own, as the tests
make), with 1, 2 and 3 vexaloid-hall processes on one database:
  - verifications per second: GAMES distinct recorded games submitted by 8
    clients spread over the servers (a 503 is tried again, as a proxy would);
  - CPU-seconds per verified minute of play: the servers' own CPU time and their
    verifiers' (the children they reaped), and the database's, over the play
    time of the games entered;
  - GET /api/games?limit=20 throughput and p99 latency: wrk with 64 connections
    in all, split over the servers (one wrk per server, run together).
Several processes of SQLite share its file, as they may on one machine.
Prints a Markdown table; status 77 where a program is missing.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, "tests", "lib")
TICKS = os.sysconf("SC_CLK_TCK")
FPS = 60


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(77)


def cpu(pid):
    """utime + stime + cutime + cstime of a process, in seconds (0 when gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return sum(int(x) for x in fields[11:15]) / TICKS
    except OSError:
        return 0.0


def pgcpu(pgdir):
    """The CPU time of a cluster: its postmaster and every process under it."""
    try:
        with open(os.path.join(pgdir, "data", "postmaster.pid")) as f:
            root = int(f.readline())
    except OSError:
        return 0.0
    total = cpu(root)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        if ppid == root:
            total += cpu(int(entry))
    return total


def endframe(path):
    """The frame a recorded game ended on (its length)."""
    with open(path) as f:
        m = re.search(r"^end (\d+)", f.read(), re.M)
    return int(m.group(1)) if m else 0


def record(sim, folder, count, seed):
    """COUNT distinct real games into FOLDER: a game started, the ship firing
    from one place until it is hit; one seed each. Each game is taken out of
    the replay folder as soon as it is made (the recorder keeps only the last
    50 there, and names made in the same second may meet)."""
    script = os.path.join(folder, "play.txt")
    run = os.path.join(folder, "run")
    os.makedirs(os.path.join(run, "data"), exist_ok=True)
    with open(script, "w") as f:
        f.write("30 tap left\n90 tap left\n360 move 326 440\n")
        f.writelines(f"{frame} tap left\n" for frame in range(360, 1401, 8))
    replays = os.path.join(run, "data", "replays")
    games = os.path.join(folder, "games")
    os.makedirs(games)
    frames = {}
    for tries in range(count * 3):
        if len(frames) >= count:
            break
        subprocess.run([sim, "--dir", run, "--seed", str(seed), "--input", script,
                        "--frames", "6000", "--record", "data/replays"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        for name in sorted(os.listdir(replays)) if os.path.isdir(replays) else []:
            if name.endswith(".vxr"):
                mine = f"{seed}_{name}"
                shutil.move(os.path.join(replays, name), os.path.join(games, mine))
                frames[mine] = endframe(os.path.join(games, mine))
        seed += 1
    shutil.rmtree(run)
    if len(frames) < count:
        sys.exit(f"only {len(frames)} of {count} games were recorded")
    return games, frames


def wrk(servers, seconds):
    """Requests/s (summed) and the worst p99 (ms) of one wrk per server."""
    conns = max(1, 64 // len(servers))
    procs = [subprocess.Popen(["wrk", "-t1", f"-c{conns}", f"-d{seconds}s", "--latency",
                               f"http://{s}/api/games?limit=20"],
                              stdout=subprocess.PIPE, text=True) for s in servers]
    rps, p99 = 0.0, 0.0
    for p in procs:
        out, _ = p.communicate(timeout=seconds + 60)
        m = re.search(r"Requests/sec:\s+([\d.]+)", out)
        rps += float(m.group(1)) if m else 0
        m = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
        if m:
            v = float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(2)]
            p99 = max(p99, v)
        if "Non-2xx" in out:
            print(f"warning: wrk saw non-2xx answers:\n{out}", file=sys.stderr)
    return rps, p99


def startservers(hall, sim, db, count, logdir, slots):
    """COUNT servers on DB, each on a port of its own choosing, no submission
    rate (the load comes from one address), SLOTS verifications at once each
    (None: the server's default, its cores); their processes and addresses."""
    procs, addrs = [], []
    for i in range(count):
        logpath = os.path.join(logdir, f"hall{i}.log")
        log = open(logpath, "wb")
        cmd = [hall, "--listen", "127.0.0.1:0", "--db", db, "--sim", sim, "--rate", "0"]
        if slots:
            cmd += ["--slots", str(slots)]
        procs.append(subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT))
        for _ in range(100):
            with open(logpath) as f:
                m = re.search(r"127\.0\.0\.1:(\d+)", f.read())
            if m:
                addrs.append(f"127.0.0.1:{m.group(1)}")
                break
            time.sleep(0.1)
        else:
            sys.exit(f"server {i} did not start: see {logpath}")
    return procs, addrs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--games", type=int, default=120)
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--servers", default="1,2,3")
    ap.add_argument("--stores", default="sqlite,postgresql")
    ap.add_argument("--replays", help="a folder of recorded games to use instead of recording")
    ap.add_argument("--slots", type=int,
                    help="verifications at once per server (default: its cores); with 1, "
                         "N servers on N cores show how verification scales by process")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    hall = os.path.join(build, "vexaloid-hall")
    sim = os.path.join(build, "vexaloid-sim")
    for p in (hall, sim):
        if not os.access(p, os.X_OK):
            skip(f"{p} is not built")
    if not shutil.which("wrk"):
        skip("wrk is not installed (Debian: wrk)")

    work = tempfile.mkdtemp(prefix="vexaloid-hallscale-")
    os.chmod(work, 0o755)  # the database server may run as another user
    pgdir = os.path.join(work, "pg")
    pg = False
    try:
        if args.replays:
            games = args.replays
            frames = {n: endframe(os.path.join(games, n)) for n in os.listdir(games)
                      if n.endswith(".vxr")}
        else:
            games, frames = record(sim, work, args.games, 5000)
        minutes = sum(frames.values()) / FPS / 60
        if "postgresql" in args.stores:
            r = subprocess.run(["bash", os.path.join(LIB, "pgcluster.sh"), "start", pgdir],
                               capture_output=True, text=True)
            if r.returncode == 77:
                print(r.stdout.strip())
            elif r.returncode != 0:
                sys.exit(f"the PostgreSQL cluster did not start: {r.stderr.strip()}")
            else:
                pg = True
        rows = []
        for store in args.stores.split(","):
            if store == "postgresql" and not pg:
                continue
            for count in (int(n) for n in args.servers.split(",")):
                name = f"b{store[:2]}{count}"
                if store == "sqlite":
                    db = f"sqlite:{work}/{name}.db"
                else:
                    db = subprocess.run(["bash", os.path.join(LIB, "pgcluster.sh"), "createdb",
                                         pgdir, name], capture_output=True, text=True,
                                        check=True).stdout.strip()
                procs, addrs = startservers(hall, sim, db, count, work, args.slots)
                try:
                    before = sum(cpu(p.pid) for p in procs)
                    dbbefore = pgcpu(pgdir) if store == "postgresql" else 0
                    acks = os.path.join(work, f"{name}.acks")
                    cmd = [sys.executable, os.path.join(LIB, "hallload.py"), "--replays", games,
                           "--clients", "8", "--reads", "0", "--seconds", "300",
                           "--tries", "200", "--acks", acks]
                    for a in addrs:
                        cmd += ["--server", a]
                    load = json.loads(subprocess.run(cmd, capture_output=True, text=True,
                                                     check=True).stdout)
                    spent = sum(cpu(p.pid) for p in procs) - before
                    dbspent = (pgcpu(pgdir) - dbbefore) if store == "postgresql" else 0
                    entered = load["entered"]
                    with open(acks) as f:
                        played = sum(frames[line.split()[1]] for line in f) / FPS / 60
                    rps, p99 = wrk(addrs, args.seconds)
                    rows.append({
                        "store": store, "servers": count, "entered": entered,
                        "verify_s": round(entered / load["seconds"], 1),
                        "cpu_per_min": round(spent / played, 3) if played else 0,
                        "db_cpu_per_min": round(dbspent / played, 3) if played else 0,
                        "get_rps": round(rps), "get_p99_ms": round(p99, 1),
                        "statuses": load["statuses"],
                    })
                    print(json.dumps(rows[-1]), file=sys.stderr)
                finally:
                    for p in procs:
                        p.terminate()
                    for p in procs:
                        try:
                            p.wait(timeout=10)
                        except subprocess.TimeoutExpired:
                            p.kill()
        print(f"{len(frames)} games, {minutes:.1f} minutes of play; {os.cpu_count()} cores\n")
        print("| store | servers | verifications/s | server CPU-s per verified minute "
              "| database CPU-s per verified minute | GET /api/games req/s | p99 ms |")
        print("|---|---|---|---|---|---|---|")
        for r in rows:
            print(f"| {r['store']} | {r['servers']} | {r['verify_s']} | {r['cpu_per_min']} "
                  f"| {r['db_cpu_per_min'] if r['store'] == 'postgresql' else '-'} "
                  f"| {r['get_rps']} | {r['get_p99_ms']} |")
    finally:
        if pg:
            subprocess.run(["bash", os.path.join(LIB, "pgcluster.sh"), "stop", pgdir],
                           capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
