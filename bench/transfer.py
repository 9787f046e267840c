#!/usr/bin/python3
"""XMODEM through the whole host: a 10 MB file sent to a telnet caller on the
virtual modem (XMODEM OUT, the caller running `rx -c`) and received from one
(XMODEM IN, the caller running `sx -k`), and a 10 MB ZMODEM download from a
DOOR running `sz` to a caller running `rz`.

    /usr/bin/python3 bench/transfer.py [--vortan build/vortan] [--megabytes 10]
        [--runs 3]

The baseline is lrzsz talking to itself over the same relay in the same run:
`sx -k` to `rx -c`, and `sz` to `rz`, each side's bytes passing through the
telnet relay and a loopback TCP connection. Run by hand, never as a test: it
prints MB/s, the best of the runs, and the host's time over the baseline's
(below 1: the host is faster).
"""
import argparse
import os
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import time

CONFIG = ("9600\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
          "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n")
PROGRAM = ("PRINT 'READY-0.'\r\nXMODEM OUT 'BIG.BIN'\r\n"
           "PRINT 'READY-1.'\r\nXMODEM IN 'UP.BIN'\r\n"
           "PRINT 'READY-2.'\r\nDOOR 'sz -q BIG.BIN'\r\n"
           "PRINT 'READY-3.'\r\nLOGOUT\r\n")
IAC = 255


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Telnet:
    """One end of a telnet connection, binary both ways: data is undoubled
    on the way in and doubled on the way out; options are answered as a
    terminal program does (binary, echo and go-ahead agreed; nothing else)."""

    def __init__(self, sock):
        self.sock = sock
        self.stage = 0
        self.command = 0

    def send(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def decode(self, raw):
        out = bytearray()
        for b in raw:
            if self.stage == 0:
                if b == IAC:
                    self.stage = 1
                else:
                    out.append(b)
            elif self.stage == 1:
                if b == IAC:
                    out.append(b)
                    self.stage = 0
                elif 251 <= b <= 254:
                    self.command = b
                    self.stage = 2
                elif b == 250:
                    self.stage = 3
                else:
                    self.stage = 0
            elif self.stage == 2:
                self.answer(self.command, b)
                self.stage = 0
            elif self.stage == 3:
                if b == IAC:
                    self.stage = 4
            elif self.stage == 4:
                self.stage = 0 if b == 240 else 3
        return bytes(out)

    def answer(self, command, option):
        if command == 251:  # WILL
            self.sock.sendall(bytes([IAC, 253 if option in (0, 1, 3) else 254, option]))
        elif command == 253:  # DO
            self.sock.sendall(bytes([IAC, 251 if option == 0 else 252, option]))


def start(command, cwd):
    return subprocess.Popen(command, shell=True, cwd=cwd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)


def relay(pairs, seconds=600):
    """Relays each (program, telnet end) pair until every program has ended;
    returns what arrived on each line after its program last wrote."""
    sel = selectors.DefaultSelector()
    after = {}
    for p, t in pairs:
        os.set_blocking(p.stdout.fileno(), False)
        sel.register(p.stdout, selectors.EVENT_READ, (p, t, "out"))
        sel.register(t.sock, selectors.EVENT_READ, (p, t, "in"))
        after[id(t)] = b""
    live = {id(p) for p, _ in pairs}
    end = time.monotonic() + seconds
    while live and time.monotonic() < end:
        for key, _ in sel.select(0.2):
            p, t, side = key.data
            if side == "out":
                data = os.read(p.stdout.fileno(), 65536)
                if not data:
                    sel.unregister(p.stdout)
                    live.discard(id(p))
                    continue
                after[id(t)] = b""
                t.send(data)
            else:
                raw = t.sock.recv(65536)
                if not raw:
                    sel.unregister(t.sock)
                    live.discard(id(p))
                    continue
                data = t.decode(raw)
                after[id(t)] += data
                if p.poll() is None:
                    try:
                        p.stdin.write(data)
                    except (BrokenPipeError, OSError):
                        pass
        for p, _ in pairs:
            if p.poll() is not None and id(p) in live:
                live.discard(id(p))
    for p, _ in pairs:
        p.wait()
    sel.close()
    return [after[id(t)] for _, t in pairs]


def wait_for(t, text, pending, seconds=60):
    end = time.monotonic() + seconds
    while text not in pending:
        if time.monotonic() > end:
            sys.exit(f"the board never said {text!r}")
        raw = t.sock.recv(65536)
        if not raw:
            sys.exit("the board hung up")
        pending += t.decode(raw)
    return pending[pending.index(text) + len(text):]


def host_run(vortan, data):
    board = tempfile.mkdtemp(prefix="vortan-bench-")
    caller = tempfile.mkdtemp(prefix="vortan-bench-")
    try:
        with open(os.path.join(board, "VORTAN.CFG"), "w", newline="") as f:
            f.write(CONFIG)
        with open(os.path.join(board, "MAIN.PRO"), "w", newline="") as f:
            f.write(PROGRAM)
        for d, name in ((board, "BIG.BIN"), (caller, "UP.BIN")):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        port = free_port()
        env = dict(os.environ, VORTAN_COM1=f"tcp:127.0.0.1:{port},cp437")
        host = subprocess.Popen([vortan, "COM1:"], cwd=board, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            sock = None
            end = time.monotonic() + 30
            while sock is None:
                try:
                    sock = socket.create_connection(("127.0.0.1", port))
                except OSError:
                    if time.monotonic() > end:
                        sys.exit("no node answers")
                    time.sleep(0.1)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            t = Telnet(sock)
            times = {}
            pending = b""
            for n, (what, command) in enumerate((("XMODEM OUT", "rx -c BIG.BIN"),
                                                 ("XMODEM IN", "sx -k UP.BIN"),
                                                 ("DOOR sz", "rz -q -y"))):
                pending = wait_for(t, b"READY-%d.\r\n" % n, pending)
                p = start(command, caller)
                if pending:
                    p.stdin.write(pending)
                began = time.monotonic()
                pending = relay([(p, t)])[0]
                times[what] = time.monotonic() - began
                if p.returncode != 0:
                    sys.exit(f"{command} ended with {p.returncode}")
            wait_for(t, b"READY-3.\r\n", pending)
            got_down = open(os.path.join(caller, "BIG.BIN"), "rb").read()
            got_up = open(os.path.join(board, "UP.BIN"), "rb").read()
            if got_down[:len(data)] != data or got_up[:len(data)] != data:
                sys.exit("a file arrived damaged")
            sock.close()
            return times
        finally:
            host.terminate()
            host.wait()
    finally:
        shutil.rmtree(board)
        shutil.rmtree(caller)


def baseline_run(data, sender, receiver):
    """lrzsz to lrzsz: each program behind its own telnet end of one
    loopback TCP connection."""
    a_dir = tempfile.mkdtemp(prefix="vortan-bench-")
    b_dir = tempfile.mkdtemp(prefix="vortan-bench-")
    try:
        with open(os.path.join(a_dir, "BIG.BIN"), "wb") as f:
            f.write(data)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        a_sock = socket.create_connection(listener.getsockname())
        b_sock, _ = listener.accept()
        listener.close()
        for s in (a_sock, b_sock):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        a = start(sender, a_dir)
        b = start(receiver, b_dir)
        began = time.monotonic()
        relay([(a, Telnet(a_sock)), (b, Telnet(b_sock))])
        seconds = time.monotonic() - began
        got = open(os.path.join(b_dir, "BIG.BIN"), "rb").read()
        if got[:len(data)] != data:
            sys.exit("the baseline's file arrived damaged")
        return seconds
    finally:
        shutil.rmtree(a_dir)
        shutil.rmtree(b_dir)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vortan", default="build/vortan")
    parser.add_argument("--megabytes", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    for tool in ("sx", "rx", "sz", "rz"):
        if not shutil.which(tool):
            sys.exit(f"{tool} (lrzsz) is not installed")
    data = os.urandom(args.megabytes << 20)
    best = {}
    for _ in range(args.runs):
        for what, seconds in host_run(os.path.abspath(args.vortan), data).items():
            best[what] = min(best.get(what, seconds), seconds)
        for what, (s, r) in (("sx -k to rx -c", ("sx -k BIG.BIN", "rx -c BIG.BIN")),
                             ("sz to rz", ("sz -q BIG.BIN", "rz -q -y"))):
            seconds = baseline_run(data, s, r)
            best[what] = min(best.get(what, seconds), seconds)
    mb = args.megabytes
    print(f"{mb} MB over loopback telnet, best of {args.runs}:")
    for what in ("XMODEM OUT", "XMODEM IN", "sx -k to rx -c", "DOOR sz", "sz to rz"):
        print(f"  {what:16} {best[what]:7.2f} s  {mb / best[what]:7.2f} MB/s")
    print(f"  XMODEM OUT / lrzsz  {best['XMODEM OUT'] / best['sx -k to rx -c']:.2f}")
    print(f"  XMODEM IN  / lrzsz  {best['XMODEM IN'] / best['sx -k to rx -c']:.2f}")
    print(f"  DOOR sz    / lrzsz  {best['DOOR sz'] / best['sz to rz']:.2f}")


if __name__ == "__main__":
    main()
