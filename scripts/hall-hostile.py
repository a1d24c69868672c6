#!/usr/bin/env python3
"""The hall under hostile clients, for scripts/hall-bench.sh (its part 4):

  a. memory: four requests of 12,000 headers of 8 KB (96 MB each);
  b. slow clients: 300 connections from one address and 300 from as many
     (127.0.1.x), each sending a byte a second, while a client from another
     address reads the table and enters a game;
  c. reads while every slot verifies: GET /api/games with wrk (64
     connections) while submissions keep every slot on a long game, and the
     verifications a second with and without the reads.

  scripts/hall-hostile.py --hall BUILD/vexaloid-hall --sim BUILD/vexaloid-sim
                          --long LONG.vxr --short SHORT.vxr [--seconds 20]
Every server and client here is the script's own, on loopback; each part is
bounded in time.
"""
import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import tempfile
import threading
import time

args = None
work = None


def starthall(name, *extra):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    log = open(os.path.join(d, 'log'), 'w+')
    p = subprocess.Popen([args.hall, '--listen', '127.0.0.1:0', '--db',
                          'sqlite:' + os.path.join(d, 'hall.db'), '--rate', '0', *extra],
                         stdout=log, stderr=subprocess.STDOUT)
    for _ in range(200):
        log.seek(0)
        m = re.search(r'127\.0\.0\.1:(\d+)/', log.read())
        if m:
            return p, int(m.group(1))
        time.sleep(0.1)
    raise SystemExit('hall-hostile: the hall did not start')


def rss(p):
    with open('/proc/%d/status' % p.pid) as f:
        return int(re.search(r'VmRSS:\s+(\d+)', f.read()).group(1))


def request(port, data, source='127.0.0.3', timeout=60):
    """One request on a connection of its own: (status, seconds)."""
    t = time.monotonic()
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(('127.0.0.1', port))
    s.sendall(data)
    got = b''
    while b'\r\n\r\n' not in got:
        b = s.recv(65536)
        if not b:
            break
        got += b
    head, _, body = got.partition(b'\r\n\r\n')
    m = re.search(rb'Content-Length: (\d+)', head, re.I)
    while m and len(body) < int(m.group(1)):
        b = s.recv(65536)
        if not b:
            break
        body += b
    s.close()
    status = int(head.split()[1]) if head.startswith(b'HTTP/') else 0
    return status, time.monotonic() - t


def get(path):
    return ('GET %s HTTP/1.1\r\nHost: hall\r\n\r\n' % path).encode()


def post(path, body):
    return ('POST %s HTTP/1.1\r\nHost: hall\r\nContent-Length: %d\r\n\r\n'
            % (path, len(body))).encode() + body


def flood():
    p, port = starthall('flood')
    request(port, get('/api/games'))
    before = rss(p)
    chunk = (b'X-Flood: ' + b'a' * 8000 + b'\r\n') * 100
    sent_total = 0
    for _ in range(4):
        s = socket.create_connection(('127.0.0.1', port))
        s.sendall(b'GET /api/games HTTP/1.1\r\nHost: h\r\n')
        try:
            for _ in range(120):
                s.sendall(chunk)
                sent_total += len(chunk)
        except OSError:
            pass
        s.close()
    status, _ = request(port, get('/api/games'))
    after = rss(p)
    p.terminate()
    p.wait()
    print('a. four requests of 12,000 headers of 8 KB: resident %d kB before, %d kB after '
          '(%+d kB); the hall took %.1f MB of them before closing; the table then: %d'
          % (before, after, after - before, sent_total / 1e6, status))


def slow():
    p, port = starthall('slow')
    game = open(args.short, 'rb').read()
    conns = []
    refused = 0
    for i in range(600):
        source = '127.0.0.5' if i < 300 else '127.0.%d.%d' % (1 + (i - 300) // 250,
                                                               1 + (i - 300) % 250)
        s = socket.socket()
        s.bind((source, 0))
        s.connect(('127.0.0.1', port))
        s.setblocking(False)
        conns.append(s)
    times, entered = [], None
    end = time.monotonic() + args.seconds
    n = 0
    while time.monotonic() < end:
        for s in conns:
            if s.fileno() < 0:
                continue
            try:
                got = s.recv(4096)
                if got.startswith(b'HTTP/1.1 429'):
                    refused += 1
                s.close()
                continue
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                continue
            try:
                s.send(b'GET /api/games HTTP/1.1\r\nX-Slow: '[n % 30:n % 30 + 1] or b'a')
            except OSError:
                s.close()
        for _ in range(4):
            times.append(request(port, get('/api/games?limit=50'), '127.0.0.3')[1] * 1000)
        if entered is None and n == 3:
            entered = request(port, post('/api/games?name=Fast', game), '127.0.0.4')
        n += 1
        time.sleep(max(0, 1 - 0.001 * sum(times[-4:])))
    held = sum(1 for s in conns if s.fileno() >= 0)
    for s in conns:
        if s.fileno() >= 0:
            s.close()
    rssk = rss(p)
    p.terminate()
    p.wait()
    times.sort()
    print('b. 600 slow clients (300 from 127.0.0.5, 300 from as many), a byte a second for '
          '%d s: %d refused at once (429), %d still held at the end; %d reads from another '
          'address: median %.1f ms, slowest %.1f ms; a game entered meanwhile: %d in %.0f ms; '
          'resident %d kB'
          % (args.seconds, refused, held, len(times), statistics.median(times), times[-1],
             entered[0], entered[1] * 1000, rssk))


def busy():
    # A simulator that verifies the long game whatever it is sent: every
    # submission then costs a long game's run, and distinct bodies are
    # distinct entries (their start named by the body's own hash).
    wrapper = os.path.join(work, 'longsim')
    with open(wrapper, 'w') as f:
        f.write('#!/bin/sh\nout=$("%s" --replay "%s") || { echo "$out"; exit 1; }\n'
                'echo "replay facts: start $(sha256sum "$2" | cut -c1-16) rate 60 pauses 0 '
                'pauseframes 0 suspends 0"\necho "$out"\n'
                % (args.sim, os.path.abspath(args.long)))
    os.chmod(wrapper, 0o755)
    slots = os.cpu_count() or 1
    p, port = starthall('busy', '--sim', wrapper, '--slots', str(slots), '--queue-wait', '120')
    for i in range(50):
        request(port, post('/api/games?name=t%d' % i, b'table %d\n' % i))

    def reads():
        out = subprocess.run(['wrk', '-t2', '-c64', '-d%ds' % args.seconds, '--latency',
                              'http://127.0.0.1:%d/api/games' % port],
                             capture_output=True, text=True).stdout
        rate = re.search(r'Requests/sec:\s+([\d.]+)', out)
        pct = dict(re.findall(r'\s+(\d+)%\s+([\d.]+\w+)', out))
        return '%s reads/s, p50 %s, p99 %s' % (rate.group(1) if rate else '?', pct.get('50', '?'),
                                               pct.get('99', '?'))

    idle = reads()
    stop = threading.Event()
    done = []
    serial = [0]
    lock = threading.Lock()

    def submitter():
        while not stop.is_set():
            with lock:
                serial[0] += 1
                k = serial[0]
            status, _ = request(port, post('/api/games?name=busy', b'game %d\n' % k), '127.0.0.6')
            if status == 201:
                done.append(time.monotonic())

    threads = [threading.Thread(target=submitter) for _ in range(20)]
    for t in threads:
        t.start()
    # The slots are busy once the first runs have ended and the next started
    # (on a machine busy with other work, give up waiting after two minutes).
    waited = time.monotonic() + 120
    while len(done) < slots and time.monotonic() < waited:
        time.sleep(0.1)
    quiet_from = time.monotonic()
    time.sleep(args.seconds)
    quiet = sum(1 for t in done if t >= quiet_from) / args.seconds
    # Three runs of the reads: one run's p99 rests on its slowest 1 %, which
    # the machine's other work moves by a few milliseconds.
    read_from = time.monotonic()
    runs = [reads() for _ in range(3)]
    read_to = time.monotonic()
    loaded = sum(1 for t in done if read_from <= t <= read_to) / (read_to - read_from)
    stop.set()
    for t in threads:
        t.join()
    p.terminate()
    p.wait()
    print('c. GET /api/games, 64 connections, while %d slots verify a game of %s frames '
          'each, three runs of %d s: %s (with nothing verifying: %s); verifications %.2f/s '
          'without the reads, %.2f/s with them (%+.0f %%)'
          % (slots, re.search(r'\nend (\d+)', open(args.long).read()).group(1), args.seconds,
             '; '.join(runs), idle, quiet, loaded, (loaded / quiet - 1) * 100 if quiet else 0))


def main():
    global args, work
    a = argparse.ArgumentParser()
    a.add_argument('--hall', required=True)
    a.add_argument('--sim', required=True)
    a.add_argument('--long', required=True)
    a.add_argument('--short', required=True)
    a.add_argument('--seconds', type=int, default=20)
    a.add_argument('--parts', default='abc')
    args = a.parse_args()
    work = tempfile.mkdtemp()
    try:
        for part, run in (('a', flood), ('b', slow), ('c', busy)):
            if part in args.parts:
                run()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
