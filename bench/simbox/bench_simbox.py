#!/usr/bin/env python3
"""Floor costs of talking to the simulated box through the real adb.

    bench/simbox/bench_simbox.py [--rounds N] [--megabytes M]

Measures, in one run and inside a private network namespace (it re-runs itself through
tests/support/netns-run when needed):
  - the round trip of `adb -s S shell true`, against `adb version` (starting the client, no server, no box)
    and `adb devices` (client + server, no box);
  - pull throughput of a file of M MB (default 50), against `adb exec-out cat` of the same file and a plain
    loopback TCP copy of the same bytes.
Prints times and ratios; it is a benchmark, never a test.
"""

import argparse
import hashlib
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPORT = os.path.join(ROOT, "tests", "support")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SUPPORT, "simbox"))

from sandbox import AdbSandbox, SimBox, network_interfaces  # noqa: E402


def timed(fn, rounds):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return times


def summary(times):
    times = sorted(times)
    return statistics.median(times), times[0], times[int(len(times) * 0.9) - 1 if len(times) >= 10 else -1]


def loopback_copy_seconds(data):
    """Sends data over a loopback TCP connection and returns the seconds until all of it arrived."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]
    received = [0]

    def sink():
        conn, _ = server.accept()
        with conn:
            while True:
                chunk = conn.recv(1 << 20)
                if not chunk:
                    break
                received[0] += len(chunk)

    t = threading.Thread(target=sink)
    t.start()
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as c:
        c.sendall(data)
    t.join()
    elapsed = time.perf_counter() - start
    server.close()
    assert received[0] == len(data)
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--megabytes", type=int, default=50)
    args = parser.parse_args()

    if network_interfaces() != ["lo"]:
        os.execv(os.path.join(SUPPORT, "netns-run"),
                 [os.path.join(SUPPORT, "netns-run"), sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    with AdbSandbox() as adb, SimBox() as box, tempfile.TemporaryDirectory() as tmp:
        adb.start_server()
        assert "connected to" in adb.adb("connect", box.serial)[1]
        s = box.serial

        def shell_true():
            status, out, err = adb.adb("-s", s, "shell", "true")
            assert status == 0 and out == "", (status, out, err)

        shell_true()  # warm-up: keys, first link
        rtt = summary(timed(shell_true, args.rounds))
        version = summary(timed(lambda: adb.adb("version"), args.rounds))
        devices = summary(timed(lambda: adb.adb("devices"), args.rounds))
        print("adb -s S shell true    median %7.2f ms  min %7.2f ms  p90 %7.2f ms  (%d rounds)"
              % (rtt[0] * 1e3, rtt[1] * 1e3, rtt[2] * 1e3, args.rounds))
        print("adb version (peer)     median %7.2f ms   ratio shell-true / version: %.2f"
              % (version[0] * 1e3, rtt[0] / version[0]))
        print("adb devices (peer)     median %7.2f ms   ratio shell-true / devices: %.2f"
              % (devices[0] * 1e3, rtt[0] / devices[0]))

        size = args.megabytes * 1000 * 1000
        data = os.urandom(size)
        src = os.path.join(tmp, "big.bin")
        with open(src, "wb") as f:
            f.write(data)
        digest = hashlib.sha256(data).hexdigest()
        t = time.perf_counter()
        status, out, err = adb.adb("-s", s, "push", src, "/sdcard/big.bin", timeout=300)
        push_s = time.perf_counter() - t
        assert status == 0, out + err

        dst = os.path.join(tmp, "back.bin")

        def pull():
            status, out, err = adb.adb("-s", s, "pull", "/sdcard/big.bin", dst, timeout=300)
            assert status == 0, out + err

        pull_s = min(timed(pull, 3))
        with open(dst, "rb") as f:
            assert hashlib.sha256(f.read()).hexdigest() == digest, "pulled bytes differ"

        def cat():
            status, out, _ = adb.adb_bytes("-s", s, "exec-out", "cat /sdcard/big.bin", timeout=300)
            assert len(out) == size

        cat_s = min(timed(cat, 3))
        tcp_s = min(loopback_copy_seconds(data) for _ in range(3))
        mb = size / 1e6
        print("push %d MB               %7.1f MB/s" % (args.megabytes, mb / push_s))
        print("pull %d MB               %7.1f MB/s (best of 3, sha256 checked)" % (args.megabytes, mb / pull_s))
        print("exec-out cat (peer)      %7.1f MB/s   ratio pull / exec-out: %.2f" % (mb / cat_s, cat_s / pull_s))
        print("loopback TCP (peer)      %7.1f MB/s   ratio pull / loopback: %.3f" % (mb / tcp_s, tcp_s / pull_s))


if __name__ == "__main__":
    main()
