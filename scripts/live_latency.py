#!/usr/bin/env python3
"""Prints how soon `thrice verify` reports a differing byte after it
arrives, through a pipe and through a pseudo-terminal standing in for a
serial device, and how fast it checks a capture file against a pipe.

usage: scripts/live_latency.py [BUILD_DIR] [ROUNDS]
"""
import os
import pty
import select
import statistics
import subprocess
import sys
import termios
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
tool = os.path.join(build, "bin", "thrice")


def expected(lines):
    return subprocess.run([tool, "expect", "--lines", str(lines)], check=True, capture_output=True).stdout


def one_round(path, write_fd, extra, prefix, ready=None, bad=b"X"):
    proc = subprocess.Popen([tool, "verify", path, *extra], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            pass_fds=[int(path.rsplit("/", 1)[1])] if path.startswith("/dev/fd/") else [])
    if ready:
        ready()
    os.write(write_fd, prefix)
    # The good bytes are checked and the tool waits for more before the bad one comes.
    time.sleep(0.05)
    sent = time.monotonic()
    os.write(write_fd, bad)
    select.select([proc.stderr], [], [], 10)
    seen = time.monotonic()
    proc.stderr.read()
    proc.wait()
    return (seen - sent) * 1000


def pipe_latency(prefix, bad=b"X"):
    figures = []
    for _ in range(rounds):
        r, w = os.pipe()
        figures.append(one_round(f"/dev/fd/{r}", w, [], prefix, bad=bad))
        os.close(r)
        os.close(w)
    return figures


def pty_latency(prefix):
    figures = []
    for _ in range(rounds):
        master, slave = pty.openpty()
        device = os.ttyname(slave)

        def raw():
            deadline = time.monotonic() + 10
            while termios.tcgetattr(slave)[3] & termios.ECHO and time.monotonic() < deadline:
                time.sleep(0.001)

        figures.append(one_round(device, master, ["--baud", "115200"], prefix, raw))
        os.close(master)
        os.close(slave)
    return figures


def show(name, figures):
    print(f"{name}: median {statistics.median(figures):.2f} ms, max {max(figures):.2f} ms over {len(figures)} rounds")


def throughput(lines):
    path = os.path.join(build, "live_latency_capture.bin")
    with open(path, "wb") as f:
        f.write(expected(lines))
    size = os.path.getsize(path)
    for name, command in (("file", f"'{tool}' verify '{path}'"), ("pipe", f"cat '{path}' | '{tool}' verify -")):
        best = None
        for _ in range(3):
            start = time.monotonic()
            subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
            took = time.monotonic() - start
            best = took if best is None else min(best, took)
        print(f"verify from a {name}: {size / best / 1e6:.0f} MB/s ({lines} lines, {size} bytes, best of 3: {best:.3f} s)")
    os.remove(path)


prefix = expected(100)
show("pipe, differing byte to report", pipe_latency(prefix))
show("pty at 115200 baud, differing byte to report", pty_latency(prefix))
# A CR where the LF should be: the report waits up to 30 ms for the bytes
# after it, to name the damage (CR CR LF), and then comes without them.
show("pipe, a line end's damage to its named report", pipe_latency(prefix[:-1], b"\r"))
throughput(2_000_000)
