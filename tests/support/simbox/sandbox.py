"""Test helpers around the real adb and the simulated box (Python side; the C++ side is simbox_support).

Everything here must run inside a private network namespace (tests/support/netns-run); the helpers
refuse to start otherwise, so that no adb server or box of a test can meet the real network.
"""

import itertools
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIMBOX = os.path.join(HERE, "simbox.py")
DEFAULT_PROFILE = os.path.join(HERE, "profiles", "default")


def network_interfaces():
    """Interfaces of this process's network namespace (from /proc/self/net/dev)."""
    with open("/proc/self/net/dev") as f:
        lines = f.read().splitlines()[2:]
    return sorted(line.split(":", 1)[0].strip() for line in lines if ":" in line)


def require_private_network():
    names = network_interfaces()
    if names != ["lo"]:
        raise RuntimeError("not inside a private network namespace (interfaces: %s); run through "
                           "tests/support/netns-run" % ", ".join(names))


def ephemeral_ports_start():
    """The first port of the kernel's range for ports it picks by itself (bind to port 0, outgoing connections)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 0
    return low if low > 12000 else 32768


_next_port = itertools.count()


def free_port():
    """A port for an adb server that starts later. It lies below the kernel's own range: a box listening on
    port 0 or an outgoing connection of adb can then never take it between this check and the server's bind.
    Each process walks its own sequence (by pid), so parallel processes in one namespace do not pick the same."""
    span = 10000
    first = ephemeral_ports_start() - span
    for _ in range(span):
        port = first + (os.getpid() * 101 + next(_next_port)) % span
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise RuntimeError("no free loopback port below %d" % (first + span))


def make_profile(directory, base=DEFAULT_PROFILE, props=None, **box):
    """A copy of a profile with some box.json keys replaced (root=True, features=[...]) and some
    properties set (props={"ro.serialno": "..."}; a value of None removes the property)."""
    shutil.copytree(base, directory)
    if props:
        set_props(os.path.join(directory, "props.txt"), props)
    path = os.path.join(directory, "box.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    data.update(box)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f)
    return directory


def set_props(path, changes):
    kept = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key = line.split("=", 1)[0].strip()
            if "=" in line and not line.lstrip().startswith("#") and key in changes:
                continue
            kept.append(line if line.endswith("\n") else line + "\n")
    kept += ["%s=%s\n" % (k, v) for k, v in changes.items() if v is not None]
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(kept)


def unescape_log_line(line):
    out, i = [], 0
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            out.append({"n": "\n", "r": "\r", "\\": "\\"}.get(line[i + 1], line[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class AdbSandbox:
    """A private adb server: own HOME, own ANDROID_ADB_SERVER_PORT. Stops its server at close."""

    def __init__(self):
        require_private_network()
        self.dir = tempfile.mkdtemp(prefix="adb-sandbox-")
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        self.port = free_port()
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, ANDROID_ADB_SERVER_PORT=str(self.port))
        for key in ("ANDROID_SERIAL", "ADB_VENDOR_KEYS", "ANDROID_SDK_HOME", "ANDROID_USER_HOME"):
            self.env.pop(key, None)

    def adb(self, *args, timeout=60, stdin=None):
        """Runs adb with the sandbox's environment; returns (exit status, stdout, stderr) as text."""
        r = subprocess.run(["adb", *args], env=self.env, input=stdin, capture_output=True, timeout=timeout,
                           stdin=None if stdin is not None else subprocess.DEVNULL)
        return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")

    def adb_bytes(self, *args, timeout=60):
        r = subprocess.run(["adb", *args], env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        return r.returncode, r.stdout, r.stderr

    def start_server(self):
        status, out, err = self.adb("start-server")
        if status != 0:
            raise RuntimeError("adb start-server failed: %s%s" % (out, err))

    def close(self):
        try:
            self.adb("kill-server", timeout=10)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SimBox:
    """The simulated box on a free port of 127.0.0.1, with its service log and its link events."""

    def __init__(self, profile=DEFAULT_PROFILE, behaviour="normal"):
        require_private_network()
        self.dir = tempfile.mkdtemp(prefix="simbox-")
        self.log_path = os.path.join(self.dir, "services.log")
        self.events = []
        self._events_lock = threading.Condition()
        self.proc = subprocess.Popen(
            [sys.executable, SIMBOX, "--port", "0", "--profile", profile, "--log", self.log_path,
             "--behaviour", behaviour, "--root", os.path.join(self.dir, "root")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=None, text=True)
        first = self.proc.stdout.readline()
        if "listening on 127.0.0.1:" not in first:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("simbox did not start: %r" % first)
        self.port = int(first.split("127.0.0.1:")[1].split()[0])
        self.serial = "127.0.0.1:%d" % self.port
        self._reader = threading.Thread(target=self._read_events, daemon=True)
        self._reader.start()

    def _read_events(self):
        for line in self.proc.stdout:
            with self._events_lock:
                self.events.append(line.rstrip("\n"))
                self._events_lock.notify_all()

    def wait_event(self, text, count=1, timeout=30.0):
        """Waits until at least count event lines contain text; returns whether they arrived."""
        deadline = time.monotonic() + timeout
        with self._events_lock:
            while sum(text in e for e in self.events) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._events_lock.wait(left)
            return True

    @property
    def root(self):
        """The box's file tree on this machine."""
        return os.path.join(self.dir, "root")

    def host_path(self, device_path):
        """Where a box path such as /sdcard/x.png lives in the box's file tree."""
        norm = os.path.normpath("/" + device_path).lstrip("/")
        return os.path.join(self.root, norm) if norm else self.root

    def services(self):
        """Every service the box was asked for, in order."""
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return [unescape_log_line(l.rstrip("\n")) for l in f]
        except FileNotFoundError:
            return []

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(5)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
