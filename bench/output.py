#!/usr/bin/python3
"""The output path: TYPE and DISPLAY of a large text through the whole host,
to a telnet caller over loopback against socat pushing the same file, and
piped locally (the local console, and a stdio port) against cat, all in
one run.

    /usr/bin/python3 bench/output.py [--vortan build/vortan] [--megabytes 20]
        [--runs 3]

Run by hand, never as a test: it prints the best of the runs for each way
and the ratio to its baseline (goals: telnet within 5x of socat, piped
within 10x of cat).
"""
import argparse
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time

CONFIG = ("9600\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
          "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n")
START = b"BENCH-START"
END = b"BENCH-END"
WORDS = ("the caller reads a bulletin of news from the board while the "
         "operator keeps the files tidy and the doors open for every node "
         "4800 9600 baud modem line menu file message chat").split()


def program(statement):
    return f"PRINT '{START.decode()}'\r\n{statement} 'BIG.TXT'\r\nPRINT '{END.decode()}'\r\n"


def make_text(path, megabytes):
    rng = random.Random(12)
    lines = []
    size = 0
    while size < megabytes * 1000 * 1000:
        words, length = [], 0
        limit = rng.randint(40, 78)
        while True:
            w = rng.choice(WORDS)
            if length + len(w) + 1 > limit:
                break
            words.append(w)
            length += len(w) + 1
        line = " ".join(words)
        lines.append(line)
        size += len(line) + 2
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return size


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_until(read, marker, deadline, started=None):
    """Reads until `marker`; the time from `started` (or from when START
    came) to its end, and the bytes between."""
    got = bytearray()
    begun = started
    count = 0
    while time.monotonic() < deadline:
        data = read()
        if not data:
            break
        if begun is None:
            got += data
            at = got.find(START)
            if at < 0:
                continue
            begun = time.monotonic()
            got = got[at + len(START):]
        else:
            got += data
        if got.find(marker, max(0, len(got) - len(data) - len(marker))) >= 0:
            count += len(got)
            return time.monotonic() - begun, count
        # Keep only a tail to look for the marker in.
        if len(got) > 1 << 20:
            count += len(got) - 64
            got = got[-64:]
    raise RuntimeError("no end marker: " + bytes(got[-200:]).decode("latin-1"))


def connect(port, seconds=10):
    end = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=30)
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.02)


def socat_push(board):
    port = free_port()
    p = subprocess.Popen(["socat", "-u", "OPEN:BIG.TXT", f"TCP-LISTEN:{port},reuseaddr"],
                         cwd=board, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        s = connect(port)
        t0 = time.monotonic()
        n = 0
        while True:
            data = s.recv(1 << 20)
            if not data:
                break
            n += len(data)
        elapsed = time.monotonic() - t0
        s.close()
    finally:
        p.wait(10)
    return elapsed, n


def host_telnet(vortan, board):
    port = free_port()
    env = dict(os.environ, VORTAN_COM1=f"tcp:127.0.0.1:{port},cp437,ring=200")
    p = subprocess.Popen([vortan, "COM1:"], cwd=board, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        s = connect(port)
        result = read_until(lambda: s.recv(1 << 20), END, time.monotonic() + 600)
        s.close()
    finally:
        p.terminate()
        p.wait(10)
    return result


def piped(command, board, env=None, keep_input_open=False, from_start_marker=False):
    # A stdio line greets the caller and pauses before the program runs:
    # its time counts from the program's first words.
    t0 = None if from_start_marker else time.monotonic()
    p = subprocess.Popen(command, cwd=board, env=env,
                         stdin=subprocess.PIPE if keep_input_open else subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        fd = p.stdout.fileno()
        result = read_until(lambda: os.read(fd, 1 << 20), END, time.monotonic() + 600, t0)
    finally:
        if p.stdin:
            p.stdin.close()
        p.stdout.close()
        p.wait(30)
    return result


def cat_pipe(board):
    # The same marker at the end, so that the reader does the same work.
    t0 = time.monotonic()
    p = subprocess.Popen(["sh", "-c", f"cat BIG.TXT; echo {END.decode()}"], cwd=board,
                         stdout=subprocess.PIPE)
    fd = p.stdout.fileno()
    result = read_until(lambda: os.read(fd, 1 << 20), END, time.monotonic() + 600, t0)
    p.stdout.close()
    p.wait(10)
    return result


def best(runs, work):
    times = []
    size = 0
    for _ in range(runs):
        t, size = work()
        times.append(t)
    return min(times), size


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--vortan", default=os.path.join(here, "..", "build", "vortan"))
    ap.add_argument("--megabytes", type=float, default=20)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    vortan = os.path.abspath(args.vortan)

    board = tempfile.mkdtemp(prefix="vortan-output-")
    try:
        with open(os.path.join(board, "VORTAN.CFG"), "w", newline="") as f:
            f.write(CONFIG)
        size = make_text(os.path.join(board, "BIG.TXT"), args.megabytes)
        print(f"a text of {size / 1e6:.1f} MB, best of {args.runs} runs")

        def show(name, t, n, base_name, base):
            print(f"  {name:<34} {t:8.3f} s {n / t / 1e6:9.1f} MB/s  "
                  f"{t / base:7.1f} x {base_name}")

        socat, n = best(args.runs, lambda: socat_push(board))
        print(f"  {'socat over loopback':<34} {socat:8.3f} s {n / socat / 1e6:9.1f} MB/s")
        cat, n = best(args.runs, lambda: cat_pipe(board))
        print(f"  {'cat into a pipe':<34} {cat:8.3f} s {n / cat / 1e6:9.1f} MB/s")
        for statement in ("TYPE", "DISPLAY"):
            with open(os.path.join(board, "MAIN.PRO"), "w", newline="") as f:
                f.write(program(statement))
            t, n = best(args.runs, lambda: host_telnet(vortan, board))
            show(f"{statement} to a telnet caller", t, n, "socat", socat)
            t, n = best(args.runs, lambda: piped([vortan, "RUN 'MAIN'"], board))
            show(f"{statement} piped, local console", t, n, "cat", cat)
            env = dict(os.environ, VORTAN_COM1="stdio,cp437")
            t, n = best(args.runs,
                        lambda: piped([vortan, "COM1:", "/DIRECT=9600"], board, env, True, True))
            show(f"{statement} piped, stdio port", t, n, "cat", cat)
    finally:
        shutil.rmtree(board, ignore_errors=True)


if __name__ == "__main__":
    main()
