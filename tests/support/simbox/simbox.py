#!/usr/bin/env python3
"""A simulated Android box that the real adb talks to over 127.0.0.1.

It speaks the adb device transport (CNXN, AUTH, OPEN, OKAY, WRTE, CLSE), answers the services a
workbench uses (shell:, exec:, sync:, reboot:, remount:, root:, unroot:) from a box profile, and logs
every service it is asked for, in order, one line each.  Standard library only.

    simbox.py --port 6037 [--profile DIR] [--log FILE] [--behaviour refuse-auth|silent|drop-mid-transfer]
"""

import argparse
import json
import os
import posixpath
import random
import re
import shutil
import signal
import socket
import stat
import struct
import sys
import tempfile
import threading
import time

A_SYNC = 0x434E5953
A_CNXN = 0x4E584E43
A_OPEN = 0x4E45504F
A_OKAY = 0x59414B4F
A_CLSE = 0x45534C43
A_WRTE = 0x45545257
A_AUTH = 0x48545541

AUTH_TOKEN = 1
AUTH_SIGNATURE = 2
AUTH_RSAPUBLICKEY = 3

VERSION = 0x01000001
MAX_DATA = 256 * 1024
SYNC_DATA_MAX = 64 * 1024
HEADER = struct.Struct("<6I")

# Ports adb's server scans as emulators; a box there would show up twice.
EMULATOR_PORTS = range(5555, 5586)

BEHAVIOURS = ("normal", "refuse-auth", "silent", "drop-mid-transfer")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROFILE = os.path.join(HERE, "profiles", "default")


class LinkDropped(Exception):
    """The TCP link to the adb server is gone (closed by either side)."""


# --------------------------------------------------------------------------------------------
# Profile and box state


def box_path(path):
    """An absolute, normalised box path: one leading slash, no '.' or '..' (never above /)."""
    return "/" + posixpath.normpath("/" + path).lstrip("/") if path.strip("/") else "/"


class Profile:
    """A box described by a directory:

    box.json       identity: "root" (id answers as root), "debuggable", "features", "reboot_delay",
                   "dirs" (empty folders to make in the file tree)
    props.txt      properties, one "key=value" a line ('#' starts a comment)
    files/         the box's file tree (/proc, /sys, /sdcard, ...), copied into a private root at start
    commands.json  exact shell commands and their output, for what the shell does not emulate
    packages.txt   third-party package names, one a line
    screen.png     what screencap -p returns
    """

    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        if not os.path.isdir(self.directory):
            raise SystemExit("simbox: profile directory %s does not exist" % self.directory)
        box = self._json("box.json", {})
        self.root = bool(box.get("root", False))
        self.debuggable = bool(box.get("debuggable", True))
        self.features = list(box.get("features", ["cmd", "fixed_push_mkdir"]))
        self.dirs = list(box.get("dirs", []))
        self.reboot_delay = float(box.get("reboot_delay", 1.0))
        self.props = {}
        path = os.path.join(self.directory, "props.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    line = line.rstrip("\n")
                    if not line.strip() or line.lstrip().startswith("#") or "=" not in line:
                        continue
                    key, value = line.split("=", 1)
                    self.props[key.strip()] = value
        self.commands = self._json("commands.json", {})
        self.packages = []
        path = os.path.join(self.directory, "packages.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.packages = [p.strip() for p in f if p.strip() and not p.startswith("#")]
        path = os.path.join(self.directory, "screen.png")
        self.screen = open(path, "rb").read() if os.path.exists(path) else b""
        self.files = os.path.join(self.directory, "files")

    def _json(self, name, default):
        path = os.path.join(self.directory, name)
        if not os.path.exists(path):
            return default
        with open(path, encoding="utf-8") as f:
            return json.load(f)


class Box:
    """What survives between links: identity, files, packages, the service log, availability."""

    def __init__(self, profile, behaviour, log_path, root_dir=None):
        self.profile = profile
        self.behaviour = behaviour
        self.root = profile.root
        self.props = dict(profile.props)
        self.packages = list(profile.packages)
        self.lock = threading.RLock()
        # The box's file tree: a fresh copy of the profile's files, removed at exit unless the caller owns it.
        self.own_root = root_dir is None
        if root_dir is None:
            self.fsroot = tempfile.mkdtemp(prefix="simbox-root-")
        else:
            self.fsroot = os.path.abspath(root_dir)
            if os.path.exists(self.fsroot) and os.listdir(self.fsroot):
                raise SystemExit("simbox: --root %s is not empty" % self.fsroot)
            os.makedirs(self.fsroot, exist_ok=True)
        if os.path.isdir(profile.files):
            shutil.copytree(profile.files, self.fsroot, dirs_exist_ok=True, symlinks=False)
        for d in profile.dirs:
            os.makedirs(self.host_path(d), exist_ok=True)
        self.log_path = log_path
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None
        self.links = set()
        self.available_at = 0.0   # a rebooting box accepts no link before this time
        self.gone = False         # rebooted into a mode without adb (fastboot, bootloader, update)

    def close(self):
        if self.own_root:
            shutil.rmtree(self.fsroot, ignore_errors=True)
        if self.log_file:
            self.log_file.close()

    def log(self, entry):
        """One line per service, in arrival order; backslash, CR and LF inside are escaped."""
        line = entry.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
        with self.lock:
            if self.log_file:
                self.log_file.write(line + "\n")
                self.log_file.flush()

    def banner(self):
        p = self.props
        return ("device::ro.product.name=%s;ro.product.model=%s;ro.product.device=%s;features=%s" % (
            p.get("ro.product.name", ""), p.get("ro.product.model", ""), p.get("ro.product.device", ""),
            ",".join(self.profile.features))).encode()

    def host_path(self, device_path):
        """Maps an absolute box path into the private root; '..' never leaves it."""
        norm = box_path(device_path)
        return os.path.join(self.fsroot, norm.lstrip("/")) if norm != "/" else self.fsroot

    def writable(self, path):
        """Root writes anywhere; the shell user only below its storage and /data/local/tmp."""
        if self.root:
            return True
        path = box_path(path)
        return any(path == p or path.startswith(p + "/") for p in ("/sdcard", "/storage", "/data/local/tmp"))

    def drop_all_links(self):
        with self.lock:
            links = list(self.links)
        for link in links:
            link.drop()

    def restart(self, delay, gone=False):
        """Drops every link; the box accepts links again after delay seconds (never when gone)."""
        with self.lock:
            self.available_at = time.monotonic() + delay
            if gone:
                self.gone = True
        self.drop_all_links()

    def accepting(self):
        with self.lock:
            return not self.gone and time.monotonic() >= self.available_at


# --------------------------------------------------------------------------------------------
# Transport: one TCP link, its streams and their flow control


def event(text):
    """Link events go to standard output (tests may count reconnects there)."""
    print("simbox: " + text, flush=True)


def checksum(data):
    return sum(data) & 0xFFFFFFFF


class Stream:
    """One service stream. Outgoing WRTEs wait for the peer's OKAY (one outstanding at a time)."""

    def __init__(self, link, local_id, remote_id):
        self.link = link
        self.local_id = local_id
        self.remote_id = remote_id
        self.cond = threading.Condition()
        self.can_write = True
        self.closed = False       # CLSE sent or received, or the link dropped
        self.sent_close = False
        self.incoming = bytearray()
        self.peer_closed = False

    # peer -> box
    def on_data(self, data):
        with self.cond:
            self.incoming += data
            self.cond.notify_all()

    def on_okay(self):
        with self.cond:
            self.can_write = True
            self.cond.notify_all()

    def on_close(self):
        with self.cond:
            self.peer_closed = True
            self.closed = True
            self.cond.notify_all()

    def read(self, n=None):
        """Up to n bytes (any when n is None); b'' once the peer closed and nothing is left."""
        with self.cond:
            while not self.incoming and not self.closed:
                self.cond.wait()
            if not self.incoming:
                if self.link.dropped:
                    raise LinkDropped()
                return b""
            n = len(self.incoming) if n is None else min(n, len(self.incoming))
            data = bytes(self.incoming[:n])
            del self.incoming[:n]
            return data

    def read_exact(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.read(n - len(out))
            if not chunk:
                raise LinkDropped()
            out += chunk
        return bytes(out)

    # box -> peer
    def write(self, data):
        view = memoryview(data)
        limit = self.link.max_payload()
        while len(view):
            chunk = view[:limit]
            view = view[limit:]
            with self.cond:
                while not self.can_write and not self.closed:
                    self.cond.wait()
                if self.closed:
                    raise LinkDropped()
                self.can_write = False
            self.link.send(A_WRTE, self.local_id, self.remote_id, bytes(chunk))

    def wait_drained(self, timeout=30.0):
        """Waits until the last WRTE was acknowledged (so a following CLSE does not overtake it)."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not self.can_write and not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self.cond.wait(left)

    def close(self):
        with self.cond:
            if self.sent_close:
                return
            self.sent_close = True
            peer_closed = self.peer_closed
            self.closed = True
            self.cond.notify_all()
        if not peer_closed:
            try:
                self.link.send(A_CLSE, self.local_id, self.remote_id, b"")
            except LinkDropped:
                pass
        self.link.forget(self.local_id)


class Link:
    def __init__(self, box, sock, peer):
        self.box = box
        self.sock = sock
        self.peer = peer
        self.send_lock = threading.Lock()
        self.streams = {}
        self.streams_lock = threading.Lock()
        self.next_id = 1
        self.peer_max_data = MAX_DATA
        self.online = False
        self.dropped = False
        self.auth_token = b""

    def max_payload(self):
        return min(MAX_DATA, self.peer_max_data)

    def send(self, command, arg0, arg1, data=b""):
        header = HEADER.pack(command, arg0, arg1, len(data), checksum(data), command ^ 0xFFFFFFFF)
        with self.send_lock:
            if self.dropped:
                raise LinkDropped()
            try:
                self.sock.sendall(header + data)
            except OSError:
                self.drop()
                raise LinkDropped()

    def drop(self):
        with self.streams_lock:
            if self.dropped:
                return
            self.dropped = True
            streams = list(self.streams.values())
        event("link from %s:%d closed" % (self.peer[0], self.peer[1]))
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        for s in streams:
            with s.cond:
                s.closed = True
                s.cond.notify_all()

    def forget(self, local_id):
        with self.streams_lock:
            self.streams.pop(local_id, None)

    def recv_exact(self, n):
        buf = bytearray()
        while len(buf) < n:
            try:
                chunk = self.sock.recv(n - len(buf))
            except OSError:
                chunk = b""
            if not chunk:
                raise LinkDropped()
            buf += chunk
        return bytes(buf)

    def read_message(self):
        command, arg0, arg1, length, _crc, magic = HEADER.unpack(self.recv_exact(HEADER.size))
        if magic != command ^ 0xFFFFFFFF:
            raise LinkDropped()
        if length > 16 * 1024 * 1024:
            raise LinkDropped()
        data = self.recv_exact(length) if length else b""
        # adb 29 and newer send a zero checksum at this version; older peers send the byte sum.
        # TCP already guards the bytes, so neither form is rejected.
        return command, arg0, arg1, data

    def serve(self):
        try:
            if self.box.behaviour == "silent":
                while self.sock.recv(65536):
                    pass
                return
            while True:
                command, arg0, arg1, data = self.read_message()
                self.handle(command, arg0, arg1, data)
        except LinkDropped:
            pass
        finally:
            self.drop()
            with self.box.lock:
                self.box.links.discard(self)

    def handle(self, command, arg0, arg1, data):
        if command == A_CNXN:
            self.peer_max_data = max(1024, arg1)
            if self.box.behaviour == "refuse-auth":
                self.send_auth_token()
            else:
                self.go_online()
        elif command == A_AUTH:
            if self.box.behaviour == "refuse-auth":
                if arg0 == AUTH_SIGNATURE:
                    # No key is ever accepted: ask again, as a box whose user never allows debugging.
                    self.send_auth_token()
                # AUTH_RSAPUBLICKEY: the box would show its dialog; nobody answers it.
            else:
                self.go_online()
        elif not self.online:
            return
        elif command == A_OPEN:
            self.open_stream(arg0, data.rstrip(b"\0").decode("utf-8", "replace"))
        elif command == A_OKAY:
            s = self.stream(arg1)
            if s is not None:
                s.on_okay()
        elif command == A_WRTE:
            s = self.stream(arg1)
            if s is None:
                self.send(A_CLSE, 0, arg0)
                return
            s.on_data(data)
            self.send(A_OKAY, s.local_id, s.remote_id)
        elif command == A_CLSE:
            s = self.stream(arg1)
            if s is not None:
                s.on_close()
        # A_SYNC and anything else: ignored, as adbd does over TCP.

    def go_online(self):
        self.online = True
        self.send(A_CNXN, VERSION, MAX_DATA, self.box.banner())
        event("link from %s:%d online as %s" % (self.peer[0], self.peer[1], "root" if self.box.root else "shell"))

    def send_auth_token(self):
        self.auth_token = bytes(random.getrandbits(8) for _ in range(20))
        self.send(A_AUTH, AUTH_TOKEN, 0, self.auth_token)

    def stream(self, local_id):
        with self.streams_lock:
            return self.streams.get(local_id)

    def open_stream(self, remote_id, service):
        self.box.log(service)
        handler = find_service(service)
        if handler is None:
            # Refused the way adbd refuses a service it does not know: CLSE with no local id.
            self.send(A_CLSE, 0, remote_id)
            return
        with self.streams_lock:
            local_id = self.next_id
            self.next_id += 1
            s = Stream(self, local_id, remote_id)
            self.streams[local_id] = s
        self.send(A_OKAY, local_id, remote_id)
        threading.Thread(target=run_service, args=(handler, self.box, s, service), daemon=True).start()


def run_service(handler, box, stream, service):
    try:
        handler(box, stream, service)
    except LinkDropped:
        pass
    except Exception as e:  # a fault in the box must not take the whole box down
        sys.stderr.write("simbox: service %r failed: %r\n" % (service, e))
    finally:
        try:
            stream.close()
        except LinkDropped:
            pass


# --------------------------------------------------------------------------------------------
# Services


def service_shell(box, stream, service):
    command = service[len("shell:"):]
    if command == "":
        interactive_shell(box, stream)
        return
    out = Shell(box, stream).run(command)
    stream.write(out)
    stream.wait_drained()


def service_exec(box, stream, service):
    command = service[len("exec:"):]
    words = split_words(command)
    if words[:3] == ["cmd", "package", "install"] and "-S" in words:
        streamed_install(box, stream, words)
        return
    out = Shell(box, stream).run(command)
    stream.write(out)
    stream.wait_drained()


def streamed_install(box, stream, words):
    """exec:cmd package install -S SIZE ...: the package's bytes follow on the stream."""
    try:
        size = int(words[words.index("-S") + 1])
    except (ValueError, IndexError):
        stream.write(b"Error: APK content size missing\n")
        return
    got = 0
    head = b""
    while got < size:
        chunk = stream.read(min(size - got, 1 << 20))
        if not chunk:
            break
        if len(head) < 4:
            head += chunk[:4]
        got += len(chunk)
    if got < size:
        stream.write(b"Failure [INSTALL_FAILED_INVALID_APK: incomplete]\n")
    else:
        stream.write(install_verdict(head))
    stream.wait_drained()


def install_verdict(head):
    """A package manager's answer: anything that is not a zip archive does not parse."""
    if head[:4] == b"PK\x03\x04":
        return b"Success\n"
    return (b"Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl1.tmp/base.apk: "
            b"Failed to load asset path /data/app/vmdl1.tmp/base.apk]\n")


def service_reboot(box, stream, service):
    mode = service[len("reboot:"):]
    stream.wait_drained()
    stream.close()
    reboot(box, mode)


def reboot(box, mode):
    time.sleep(0.05)
    # Modes without adb on the other side: the box no longer answers on its port.
    gone = mode in ("fastboot", "bootloader", "update", "sideload", "edl")
    box.restart(box.profile.reboot_delay, gone=gone)


def service_remount(box, stream, service):
    if not box.root:
        stream.write(b'Not running as root. Try "adb root" first.\n')
    else:
        stream.write(b"remount succeeded\n")
    stream.wait_drained()


def service_root(box, stream, service):
    want_root = service.startswith("root:")
    if want_root and box.root:
        stream.write(b"adbd is already running as root\n")
    elif want_root and not box.profile.debuggable:
        stream.write(b"adbd cannot run as root in production builds\n")
    elif not want_root and not box.root:
        stream.write(b"adbd not running as root\n")
    else:
        stream.write(b"restarting adbd as root\n" if want_root else b"restarting adbd as non root\n")
        stream.wait_drained()
        stream.close()
        box.root = want_root
        time.sleep(0.1)
        box.restart(0.2)
        return
    stream.wait_drained()


def find_service(service):
    for prefix, handler in (("shell:", service_shell), ("exec:", service_exec), ("sync:", None),
                            ("reboot:", service_reboot), ("remount:", service_remount),
                            ("root:", service_root), ("unroot:", service_root)):
        if service.startswith(prefix):
            if prefix == "sync:":
                return service_sync if service == "sync:" else None
            if prefix in ("remount:", "root:", "unroot:") and service != prefix:
                return None
            return handler
    return None


# --------------------------------------------------------------------------------------------
# sync:


class SyncOut:
    """Collects sync replies and sends them in WRTEs as large as the link allows."""

    def __init__(self, stream):
        self.stream = stream
        self.buf = bytearray()

    def put(self, data):
        self.buf += data
        if len(self.buf) >= self.stream.link.max_payload():
            self.flush()

    def flush(self):
        if self.buf:
            data = bytes(self.buf)
            self.buf.clear()
            self.stream.write(data)


def sync_fail(out, message):
    data = message.encode()
    out.put(b"FAIL" + struct.pack("<I", len(data)) + data)
    out.flush()


def service_sync(box, stream, service):
    out = SyncOut(stream)
    while True:
        head = stream.read(8)
        if not head:
            return
        if len(head) < 8:
            head += stream.read_exact(8 - len(head))
        ident, length = head[:4], struct.unpack("<I", head[4:])[0]
        if ident == b"QUIT":
            out.flush()
            return
        if length > 4096:
            sync_fail(out, "path too long")
            return
        path = stream.read_exact(length).decode("utf-8", "replace") if length else ""
        box.log("sync:%s %s" % (ident.decode("ascii", "replace"), path))
        if ident == b"STAT":
            sync_stat(box, out, path)
        elif ident == b"LIST":
            sync_list(box, out, path)
        elif ident == b"RECV":
            sync_recv(box, stream, out, path)
        elif ident == b"SEND":
            sync_send(box, stream, out, path)
        else:
            sync_fail(out, "unknown sync request")
            return


def sync_stat(box, out, path):
    try:
        st = os.stat(box.host_path(path))
        out.put(b"STAT" + struct.pack("<3I", st.st_mode & 0xFFFFFFFF, st.st_size & 0xFFFFFFFF,
                                      int(st.st_mtime) & 0xFFFFFFFF))
    except OSError:
        out.put(b"STAT" + struct.pack("<3I", 0, 0, 0))
    out.flush()


def sync_list(box, out, path):
    host = box.host_path(path)
    try:
        names = sorted(os.listdir(host))
    except OSError:
        names = []
    for name in names:
        try:
            st = os.lstat(os.path.join(host, name))
        except OSError:
            continue
        raw = name.encode()
        out.put(b"DENT" + struct.pack("<4I", st.st_mode & 0xFFFFFFFF, st.st_size & 0xFFFFFFFF,
                                      int(st.st_mtime) & 0xFFFFFFFF, len(raw)) + raw)
    out.put(b"DONE" + struct.pack("<4I", 0, 0, 0, 0))
    out.flush()


def sync_recv(box, stream, out, path):
    host = box.host_path(path)
    try:
        f = open(host, "rb")
    except IsADirectoryError:
        sync_fail(out, "open failed: Is a directory")
        return
    except OSError as e:
        sync_fail(out, "open failed: %s" % (e.strerror or "I/O error"))
        return
    with f:
        sent_chunks = 0
        while True:
            chunk = f.read(SYNC_DATA_MAX)
            if not chunk:
                break
            out.put(b"DATA" + struct.pack("<I", len(chunk)) + chunk)
            sent_chunks += 1
            if box.behaviour == "drop-mid-transfer" and sent_chunks == 2:
                out.flush()
                stream.wait_drained()
                stream.link.drop()
                raise LinkDropped()
    out.put(b"DONE" + struct.pack("<I", 0))
    out.flush()


def sync_send(box, stream, out, spec):
    path, _, mode_text = spec.rpartition(",")
    if not path:
        path, mode_text = spec, "33188"
    try:
        mode = int(mode_text)
    except ValueError:
        mode = 0o100644
    host = box.host_path(path)
    ok = True
    message = ""
    tmp = None
    f = None
    if os.path.isdir(host):
        ok, message = False, "couldn't create file: Is a directory"
    elif not box.writable(path):
        ok, message = False, "couldn't create file: Permission denied"
    else:
        try:
            os.makedirs(os.path.dirname(host), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(host), prefix=".simbox-send-")
            f = os.fdopen(fd, "wb")
        except OSError as e:
            ok, message = False, "couldn't create file: %s" % (e.strerror or "I/O error")
            f = None
    received = 0
    try:
        while True:
            head = stream.read_exact(8)
            ident, value = head[:4], struct.unpack("<I", head[4:])[0]
            if ident == b"DATA":
                if value > SYNC_DATA_MAX:
                    raise LinkDropped()
                data = stream.read_exact(value)
                received += 1
                if box.behaviour == "drop-mid-transfer" and received == 2:
                    stream.link.drop()
                    raise LinkDropped()
                if f is not None:
                    f.write(data)
            elif ident == b"DONE":
                mtime = value
                break
            else:
                raise LinkDropped()
    except BaseException:
        if f is not None:
            f.close()
            os.unlink(tmp)
        raise
    if f is not None:
        f.close()
        if stat.S_ISLNK(mode):
            mode = 0o100644
        os.chmod(tmp, stat.S_IMODE(mode) or 0o644)
        os.replace(tmp, host)
        try:
            os.utime(host, (mtime, mtime))
        except OSError:
            pass
    if ok:
        out.put(b"OKAY" + struct.pack("<I", 0))
        out.flush()
    else:
        sync_fail(out, message)


# --------------------------------------------------------------------------------------------
# The box's shell: enough of toybox sh for the commands a workbench sends


def split_words(text):
    try:
        return [value for kind, value in tokenize(text) if kind == "word"]
    except ShellSyntax:
        return []


def tokenize(line):
    """Splits a command line into words and operators (|, ;, &&, ||, >, >>, <, 2>, 2>>, 2>&1, &).

    Words keep track of whether any part was quoted so that quoted operators stay words."""
    tokens = []
    i, n = 0, len(line)
    while i < n:
        c = line[i]
        if c in " \t\n":
            if c == "\n":
                tokens.append(("op", ";"))
            i += 1
            continue
        for op in ("2>&1", "2>>", "&&", "||", ">>", "2>", "1>", "|", ";", ">", "<", "&"):
            if line.startswith(op, i) and (not op[0].isdigit() or not tokens or tokens[-1][0] == "op"
                                           or line[i - 1] in " \t"):
                tokens.append(("op", op if op != "1>" else ">"))
                i += len(op)
                break
        else:
            word = []
            while i < n and line[i] not in " \t\n|;&<>":
                c = line[i]
                if c == "\\" and i + 1 < n:
                    word.append(line[i + 1])
                    i += 2
                elif c == "'":
                    j = line.find("'", i + 1)
                    if j < 0:
                        raise ShellSyntax("unterminated quoted string")
                    word.append(line[i + 1:j])
                    i = j + 1
                elif c == '"':
                    j = i + 1
                    part = []
                    while j < n and line[j] != '"':
                        if line[j] == "\\" and j + 1 < n and line[j + 1] in '"\\$`':
                            part.append(line[j + 1])
                            j += 2
                        else:
                            part.append(line[j])
                            j += 1
                    if j >= n:
                        raise ShellSyntax("unterminated quoted string")
                    word.append("".join(part))
                    i = j + 1
                else:
                    word.append(c)
                    i += 1
            tokens.append(("word", "".join(word)))
    return tokens


class ShellSyntax(Exception):
    pass


class Result:
    def __init__(self, out=b"", err=b"", status=0):
        self.out = out
        self.err = err
        self.status = status


def err(text, status=1):
    return Result(b"", text.encode(), status)


def mode_string(st):
    m = st.st_mode
    kind = "d" if stat.S_ISDIR(m) else "l" if stat.S_ISLNK(m) else "-"
    bits = ""
    for who in range(3):
        shift = 6 - 3 * who
        bits += "r" if m & (4 << shift) else "-"
        bits += "w" if m & (2 << shift) else "-"
        bits += "x" if m & (1 << shift) else "-"
    return kind + bits


class Shell:
    """Runs one command line: exact answers from the profile first, then the emulated commands."""

    def __init__(self, box, stream=None):
        self.box = box
        self.stream = stream
        self.cwd = "/"

    # -- entry
    def run(self, line):
        table = self.box.profile.commands
        key = line.strip()
        if key in table:
            return self.table_output(table[key])
        try:
            tokens = tokenize(line)
        except ShellSyntax as e:
            return ("/system/bin/sh: syntax error: %s\n" % e).encode()
        out = bytearray()
        self.run_list(tokens, out)
        return bytes(out)

    def table_output(self, value):
        if isinstance(value, dict):
            if "file" in value:
                with open(os.path.join(self.box.profile.directory, value["file"]), "rb") as f:
                    return f.read()
            value = value.get("output", "")
        return value.encode()

    def run_list(self, tokens, out):
        status = 0
        pipeline = []
        connector = ";"
        for tok in tokens + [("op", ";")]:
            if tok[0] == "op" and tok[1] in (";", "&&", "||", "&"):
                if pipeline:
                    if connector == ";" or (connector == "&&" and status == 0) or (
                            connector == "||" and status != 0):
                        status = self.run_pipeline(pipeline, out)
                pipeline = []
                connector = tok[1] if tok[1] != "&" else ";"
            else:
                pipeline.append(tok)
        return status

    def run_pipeline(self, tokens, out):
        stages = [[]]
        for tok in tokens:
            if tok == ("op", "|"):
                stages.append([])
            else:
                stages[-1].append(tok)
        data = b""
        status = 0
        for i, stage in enumerate(stages):
            res = self.run_simple(stage, data)
            data = res.out
            status = res.status
            if i == len(stages) - 1:
                out += res.out
            out += res.err   # without shell_v2 the box's stderr shares the stream
        return status

    def run_simple(self, tokens, stdin):
        words, redirects = [], []
        it = iter(tokens)
        for tok in it:
            if tok[0] == "op" and tok[1] in (">", ">>", "<", "2>", "2>>"):
                target = next(it, None)
                if target is None or target[0] != "word":
                    return err("/system/bin/sh: syntax error: unexpected newline\n", 2)
                redirects.append((tok[1], target[1]))
            elif tok == ("op", "2>&1"):
                continue
            else:
                words.append(tok[1])
        for op, target in redirects:
            if op == "<":
                try:
                    stdin = self.read_file(target)
                except OSError:
                    return err("/system/bin/sh: can't open '%s': No such file or directory\n" % target)
        if not words:
            res = Result()
        else:
            res = self.dispatch(words, stdin)
        for op, target in redirects:
            if op in ("2>", "2>>"):
                res.err = b""
            elif op in (">", ">>"):
                if target == "/dev/null":
                    res.out = b""
                    continue
                path = self.abs(target)
                if not self.writable(path):
                    return Result(b"", ("/system/bin/sh: can't create %s: Permission denied\n"
                                        % target).encode() + res.err, 1)
                host = self.box.host_path(path)
                try:
                    os.makedirs(os.path.dirname(host), exist_ok=True)
                    with open(host, "ab" if op == ">>" else "wb") as f:
                        f.write(res.out)
                except OSError:
                    return err("/system/bin/sh: can't create %s: No such file or directory\n" % target)
                res.out = b""
        return res

    def read_file(self, path):
        path = self.abs(path)
        if path in ("/dev/null", "/dev/zero"):
            return b""
        with open(self.box.host_path(path), "rb") as f:
            return f.read()

    def abs(self, path):
        return box_path(posixpath.join(self.cwd, path))

    def writable(self, path):
        return self.box.writable(path)

    # -- commands
    def dispatch(self, words, stdin):
        name = words[0]
        table = self.box.profile.commands
        joined = " ".join(words)
        if joined in table:
            return Result(self.table_output(table[joined]))
        base = posixpath.basename(name)
        if base == "busybox" and len(words) > 1:
            return self.dispatch(words[1:], stdin)
        fn = getattr(self, "cmd_" + base.replace("-", "_"), None) if re.fullmatch(r"[a-z0-9_-]+", base) else None
        if fn is None:
            return err("/system/bin/sh: %s: inaccessible or not found\n" % name, 127)
        return fn(words[1:], stdin)

    def cmd_true(self, args, stdin):
        return Result()

    def cmd_false(self, args, stdin):
        return Result(status=1)

    def cmd_cd(self, args, stdin):
        target = self.abs(args[0]) if args else "/"
        if not os.path.isdir(self.box.host_path(target)):
            return err("/system/bin/sh: cd: %s: No such file or directory\n" % (args[0] if args else "/"), 2)
        self.cwd = target
        return Result()

    def cmd_pwd(self, args, stdin):
        return Result((self.cwd + "\n").encode())

    def cmd_echo(self, args, stdin):
        newline = True
        if args and args[0] == "-n":
            newline, args = False, args[1:]
        return Result((" ".join(args) + ("\n" if newline else "")).encode())

    def cmd_id(self, args, stdin):
        if self.box.root:
            text = "uid=0(root) gid=0(root) groups=0(root),1004(input),1007(log),1011(adb),1015(sdcard_rw)," \
                   "1028(sdcard_r),3001(net_bt_admin),3002(net_bt),3003(inet),3006(net_bw_stats)," \
                   "3009(readproc),3011(uhid) context=u:r:su:s0\n"
        else:
            text = "uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log),1011(adb)," \
                   "1015(sdcard_rw),1028(sdcard_r),3001(net_bt_admin),3002(net_bt),3003(inet)," \
                   "3006(net_bw_stats),3009(readproc),3011(uhid) context=u:r:shell:s0\n"
        return Result(text.encode())

    def cmd_whoami(self, args, stdin):
        return Result(b"root\n" if self.box.root else b"shell\n")

    def cmd_getprop(self, args, stdin):
        props = self.box.props
        if args:
            value = props.get(args[0], args[1] if len(args) > 1 else "")
            return Result((value + "\n").encode())
        return Result("".join("[%s]: [%s]\n" % (k, props[k]) for k in sorted(props)).encode())

    def cmd_setprop(self, args, stdin):
        if len(args) != 2:
            return err("setprop: need 2 arguments\n")
        if not self.box.root and not args[0].startswith(("debug.", "persist.debug.")):
            return err("Failed to set property '%s' to '%s'.\n" % (args[0], args[1]))
        self.box.props[args[0]] = args[1]
        return Result()

    def cmd_cat(self, args, stdin):
        if not args:
            return Result(stdin)
        out, errs, status = bytearray(), bytearray(), 0
        for a in args:
            try:
                out += self.read_file(a)
            except IsADirectoryError:
                errs += ("cat: %s: Is a directory\n" % a).encode()
                status = 1
            except OSError:
                errs += ("cat: %s: No such file or directory\n" % a).encode()
                status = 1
        return Result(bytes(out), bytes(errs), status)

    def cmd_grep(self, args, stdin):
        flags, rest = set(), []
        for a in args:
            if a.startswith("-") and len(a) > 1 and not rest:
                flags.update(a[1:])
            else:
                rest.append(a)
        if not rest:
            return err("usage: grep [-EFivw] PATTERN [FILE...]\n", 2)
        pattern, files = rest[0], rest[1:]
        data = stdin
        if files:
            res = self.cmd_cat(files, b"")
            if res.status:
                return Result(res.out, res.err.replace(b"cat:", b"grep:"), 2)
            data = res.out
        re_flags = re.IGNORECASE if "i" in flags else 0
        if "F" in flags:
            rx = re.compile(re.escape(pattern).encode(), re_flags)
        else:
            try:
                rx = re.compile(pattern.encode(), re_flags)
            except re.error:
                rx = re.compile(re.escape(pattern).encode(), re_flags)
        lines = data.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        picked = [l for l in lines if bool(rx.search(l)) != ("v" in flags)]
        if "c" in flags:
            return Result(b"%d\n" % len(picked), status=0 if picked else 1)
        return Result(b"".join(l + b"\n" for l in picked), status=0 if picked else 1)

    def cmd_head(self, args, stdin):
        n = 10
        if args and re.fullmatch(r"-n?\d+", args[0]):
            n, args = int(args[0].lstrip("-n")), args[1:]
        elif len(args) >= 2 and args[0] == "-n":
            n, args = int(args[1]), args[2:]
        data = self.cmd_cat(args, stdin).out if args else stdin
        return Result(b"".join(l for l in data.splitlines(keepends=True)[:n]))

    def cmd_wc(self, args, stdin):
        data = self.cmd_cat([a for a in args if not a.startswith("-")], stdin).out
        return Result(b"%d\n" % data.count(b"\n"))

    def cmd_ls(self, args, stdin):
        flags, paths = set(), []
        for a in args:
            if a.startswith("-") and len(a) > 1:
                flags.update(a[1:])
            else:
                paths.append(a)
        if not paths:
            paths = [self.cwd]
        out, errs, status = [], [], 0
        long_form, classify, show_all = "l" in flags, "F" in flags, "a" in flags

        def entry(name, st):
            suffix = ""
            if classify:
                suffix = "/" if stat.S_ISDIR(st.st_mode) else "*" if st.st_mode & 0o111 else ""
            if not long_form:
                return name + suffix
            owner, group = ("root", "sdcard_rw") if name_path.startswith(("/sdcard", "/storage")) else ("root", "root")
            when = time.strftime("%Y-%m-%d %H:%M", time.localtime(st.st_mtime))
            return "%s %d %s %s %d %s %s%s" % (mode_string(st), st.st_nlink, owner, group, st.st_size, when,
                                               name, suffix)

        many = len(paths) > 1
        for p in paths:
            name_path = self.abs(p)
            host = self.box.host_path(name_path)
            try:
                st = os.stat(host)
            except OSError:
                errs.append("ls: %s: No such file or directory\n" % p)
                status = 1
                continue
            if stat.S_ISDIR(st.st_mode) and "d" not in flags:
                names = sorted(os.listdir(host))
                if not show_all:
                    names = [n for n in names if not n.startswith(".")]
                lines = []
                total = 0
                for n in names:
                    try:
                        cst = os.stat(os.path.join(host, n))
                    except OSError:
                        continue
                    total += cst.st_blocks // 2
                    lines.append(entry(n, cst))
                if many:
                    out.append("%s:\n" % p)
                if long_form:
                    out.append("total %d\n" % total)
                out.extend(l + "\n" for l in lines)
                if many:
                    out.append("\n")
            else:
                out.append(entry(p, st) + "\n")
        return Result("".join(out).encode(), "".join(errs).encode(), status)

    def cmd_rm(self, args, stdin):
        flags = {c for a in args if a.startswith("-") for c in a[1:]}
        errs, status = [], 0
        for a in (a for a in args if not a.startswith("-")):
            path = self.abs(a)
            host = self.box.host_path(path)
            if not os.path.lexists(host):
                if "f" not in flags:
                    errs.append("rm: %s: No such file or directory\n" % a)
                    status = 1
                continue
            if not self.writable(path):
                errs.append("rm: %s: Permission denied\n" % a)
                status = 1
                continue
            if os.path.isdir(host):
                if "r" not in flags and "R" not in flags:
                    errs.append("rm: %s: Is a directory\n" % a)
                    status = 1
                    continue
                shutil.rmtree(host)
            else:
                os.unlink(host)
        return Result(b"", "".join(errs).encode(), status)

    def cmd_mkdir(self, args, stdin):
        for a in (a for a in args if not a.startswith("-")):
            path = self.abs(a)
            if not self.writable(path):
                return err("mkdir: '%s': Permission denied\n" % a)
            os.makedirs(self.box.host_path(path), exist_ok="-p" in args)
        return Result()

    def cmd_screencap(self, args, stdin):
        files = [a for a in args if not a.startswith("-")]
        if not files:
            return Result(self.box.profile.screen)
        path = self.abs(files[0])
        if not self.writable(path):
            return err("Error opening file: %s (Permission denied)\n" % files[0])
        host = self.box.host_path(path)
        try:
            with open(host, "wb") as f:
                f.write(self.box.profile.screen)
        except OSError:
            return err("Error opening file: %s (No such file or directory)\n" % files[0])
        return Result()

    def cmd_pm(self, args, stdin):
        if args[:2] == ["list", "packages"]:
            opts = args[2:]
            third_party = "-3" in opts
            names = list(self.box.packages)
            if not third_party:
                names = sorted(set(names) | set(self.box.props.get("simbox.system_packages", "").split(",")) - {""})
            filters = [o for o in opts if not o.startswith("-")]
            if filters:
                names = [n for n in names if filters[0] in n]
            return Result("".join("package:%s\n" % n for n in names).encode())
        if args[:1] == ["install"]:
            files = [a for a in args[1:] if not a.startswith("-")]
            name = files[-1] if files else ""
            try:
                head = self.read_file(name)[:4] if name else None
            except OSError:
                head = None
            if head is None:
                return Result(b"\tpkg: %s\nFailure [INSTALL_FAILED_INVALID_URI]\n" % name.encode(), status=1)
            verdict = install_verdict(head)
            return Result(b"\tpkg: %s\n" % name.encode() + verdict, status=0 if verdict == b"Success\n" else 1)
        if args[:1] == ["uninstall"]:
            names = [a for a in args[1:] if not a.startswith("-")]
            return self.uninstall(names[-1] if names else "")
        if args[:1] == ["path"] and len(args) > 1:
            if args[1] in self.box.packages:
                return Result(("package:/data/app/%s-1/base.apk\n" % args[1]).encode())
            return Result(status=1)
        return err("Error: unknown command '%s'\n" % (args[0] if args else ""))

    def uninstall(self, name):
        with self.box.lock:
            if name in self.box.packages:
                self.box.packages.remove(name)
                return Result(b"Success\n")
        return Result(b"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", status=1)

    def cmd_cmd(self, args, stdin):
        if args[:1] == ["package"]:
            return self.cmd_pm(args[1:], stdin)
        return Result(("Can't find service: %s\n" % (args[0] if args else "")).encode(), status=20)

    def cmd_reboot(self, args, stdin):
        # The shell user may set sys.powerctl, so this works without root as on a real box.
        mode = args[0] if args else ""
        threading.Thread(target=reboot, args=(self.box, mode), daemon=True).start()
        return Result()

    def cmd_mount(self, args, stdin):
        if not self.box.root:
            return err("mount: Permission denied\n", 255)
        return Result()

    def cmd_uname(self, args, stdin):
        if "-a" in args:
            return Result(b"Linux localhost 4.9.113 #1 SMP PREEMPT armv8l\n")
        return Result(b"Linux\n")

    def cmd_sleep(self, args, stdin):
        try:
            time.sleep(min(float(args[0]), 30.0))
        except (ValueError, IndexError):
            return err("sleep: invalid number\n")
        return Result()


def interactive_shell(box, stream):
    """The pty shell of a plain 'adb shell': echoes what is typed, runs each line, CRLF output."""
    shell = Shell(box, stream)
    prompt = lambda: ("%s:%s %s " % (box.props.get("ro.product.device", "box"), shell.cwd,
                                      "#" if box.root else "$")).encode()
    stream.write(prompt())
    line = bytearray()
    while True:
        data = stream.read()
        if not data:
            return
        echo = bytearray()
        for b in data:
            if b in (0x0D, 0x0A):
                echo += b"\r\n"
                text = line.decode("utf-8", "replace")
                line.clear()
                if text.strip() in ("exit", "logout"):
                    stream.write(bytes(echo))
                    return
                box.log("shell-line:" + text)
                out = shell.run(text) if text.strip() else b""
                echo += out.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n") + prompt()
            elif b in (0x7F, 0x08):
                if line:
                    line.pop()
                    echo += b"\b \b"
            elif b == 0x04 and not line:
                return
            elif b == 0x03:
                line.clear()
                echo += b"^C\r\n" + prompt()
            else:
                line.append(b)
                echo.append(b)
        stream.write(bytes(echo))


# --------------------------------------------------------------------------------------------
# Listener


def serve(box, port, ready):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    ready(listener.getsockname()[1])
    while True:
        sock, peer = listener.accept()
        if not box.accepting():
            sock.close()
            continue
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        link = Link(box, sock, peer)
        with box.lock:
            box.links.add(link)
        threading.Thread(target=link.serve, daemon=True).start()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Simulated Android box for adb, on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=6037,
                        help="TCP port on 127.0.0.1 (0 picks a free one); not 5555-5585")
    parser.add_argument("--profile", default=DEFAULT_PROFILE, help="box profile directory")
    parser.add_argument("--log", help="append every service asked for to this file, one a line")
    parser.add_argument("--behaviour", default="normal", choices=BEHAVIOURS)
    parser.add_argument("--root", help="empty directory for the box's file tree (default: a temporary one)")
    args = parser.parse_args(argv)
    if args.port in EMULATOR_PORTS:
        parser.error("port %d is in 5555-5585, which adb scans as emulators; choose another" % args.port)
    if not 0 <= args.port <= 65535:
        parser.error("port out of range")

    box = Box(Profile(args.profile), args.behaviour, args.log, args.root)

    def stop(*_):
        box.close()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def ready(port):
        print("simbox: listening on 127.0.0.1:%d (adb connect 127.0.0.1:%d)" % (port, port), flush=True)

    try:
        serve(box, args.port, ready)
    except OSError as e:
        box.close()
        raise SystemExit("simbox: cannot listen on 127.0.0.1:%d: %s" % (args.port, e.strerror))


if __name__ == "__main__":
    main()
