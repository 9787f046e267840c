#!/usr/bin/python3
"""Many callers on one board: N telnet callers on N nodes of the node manager,
each typing at a steady rate, with the echo latency of every key and the CPU
the nodes used while they typed.

    /usr/bin/python3 bench/callers.py [--vortan build/vortan] [--callers 50]
        [--seconds 60] [--keys-per-second 10]

Run by hand, never as a test: it prints p50, p99 and the worst echo latency,
and the nodes' CPU as a share of one core.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import random
import selectors
import time

CONFIG = ("9600\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
          "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n")
# A prompt, a line read with echo, and round again.
PROGRAM = "AGAIN INPUT 'Type> ' X\r\nGOTO AGAIN\r\n"
PROMPT = b"Type> "
LINE_KEYS = 20  # keys typed before each Enter


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def cpu_seconds(pids):
    # schedstat counts nanoseconds on a processor; the tick counts of stat
    # miss the short bursts an echo takes.
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


class Caller:
    """One caller's connection and its typing schedule."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.got = b""
        self.waiting_for = PROMPT  # the prompt first
        self.sent_at = None
        self.next_key = 0.0
        self.n = 0
        self.latencies = []
        self.error = None


def run_callers(callers, seconds, rate, start_at):
    sel = selectors.DefaultSelector()
    for c in callers:
        c.sock.setblocking(False)
        sel.register(c.sock, selectors.EVENT_READ, c)
        c.next_key = start_at + random.random() / rate
    end = start_at + seconds
    while True:
        now = time.monotonic()
        if now >= end and all(c.waiting_for is None or c.error for c in callers):
            break
        if now >= end + 10:
            break
        for c in callers:
            if c.error or c.waiting_for is not None or now < c.next_key or now >= end:
                continue
            c.next_key += 1.0 / rate
            c.n += 1
            if c.n % (LINE_KEYS + 1) == 0:
                c.waiting_for, c.sent_at = PROMPT, None
                c.sock.send(b"\r")
            else:
                key = bytes([ord("a") + c.n % 26])
                c.waiting_for, c.sent_at = key, time.monotonic()
                c.sock.send(key)
        due = min([c.next_key for c in callers if c.waiting_for is None] + [end])
        for key, _ in sel.select(max(0.0, min(0.05, due - time.monotonic()))):
            c = key.data
            try:
                data = c.sock.recv(65536)
            except OSError as e:
                c.error = repr(e)
                continue
            if not data:
                c.error = "the node hung up"
                sel.unregister(c.sock)
                continue
            c.got += data
            if c.waiting_for is not None and c.waiting_for in c.got:
                if c.sent_at is not None:
                    c.latencies.append(time.monotonic() - c.sent_at)
                c.waiting_for, c.got = None, b""


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--vortan", default=os.path.join(here, "..", "build", "vortan"))
    ap.add_argument("--callers", type=int, default=50)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--keys-per-second", type=float, default=10)
    args = ap.parse_args()

    board = tempfile.mkdtemp(prefix="vortan-callers-")
    with open(os.path.join(board, "VORTAN.CFG"), "w", newline="") as f:
        f.write(CONFIG)
    with open(os.path.join(board, "MAIN.PRO"), "w", newline="") as f:
        f.write(PROGRAM)
    port = free_port()
    manager = subprocess.Popen(
        [os.path.abspath(args.vortan), "--nodes", str(args.callers), "--listen",
         f"127.0.0.1:{port}"],
        cwd=board, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(board, "manager.log"), "w"))
    try:
        log = os.path.join(board, "manager.log")
        for _ in range(200):
            with open(log) as f:
                if "listening on" in f.read():
                    break
            time.sleep(0.05)
        callers = []
        for _ in range(args.callers):
            callers.append(Caller(port))
            time.sleep(0.02)
        # Everyone at the prompt before the typing starts.
        for c in callers:
            end = time.monotonic() + 30
            while PROMPT not in c.got and time.monotonic() < end:
                c.sock.settimeout(max(0.01, end - time.monotonic()))
                data = c.sock.recv(65536)
                if not data:
                    break
                c.got += data
            if PROMPT not in c.got:
                c.error = "no prompt"
            c.got, c.waiting_for = b"", None
        start_at = time.monotonic() + 1
        nodes = children(manager.pid)
        cpu_before = cpu_seconds(nodes + [manager.pid])
        t0 = time.monotonic()
        run_callers(callers, args.seconds, args.keys_per_second, start_at)
        elapsed = time.monotonic() - t0
        cpu = cpu_seconds(nodes + [manager.pid]) - cpu_before
        for c in callers:
            c.sock.close()
    finally:
        manager.terminate()
        try:
            manager.wait(10)
        except subprocess.TimeoutExpired:
            manager.kill()
    errors = [c.error for c in callers if c.error]
    lat = [x for c in callers for x in c.latencies]
    print(f"{args.callers} callers, {args.keys_per_second:g} keys/s each, {elapsed:.1f} s")
    print(f"  keys echoed: {len(lat)}, callers with an error: {len(errors)}")
    for e in errors[:5]:
        print(f"    {e}")
    print(f"  echo latency p50 {percentile(lat, 50) * 1000:.2f} ms, "
          f"p99 {percentile(lat, 99) * 1000:.2f} ms, worst {max(lat, default=0) * 1000:.2f} ms")
    print(f"  nodes and manager CPU: {cpu:.2f} s, {100 * cpu / elapsed:.2f}% of one core")
    shutil.rmtree(board, ignore_errors=True)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
