"""The simulated box's state: its profile (a directory) and what survives between links.

Identity, properties, packages, the private file tree, the service log and whether the box accepts links
(rebooting, gone into a mode without adb).  Knows nothing of the transport or the services.
"""

import json
import os
import posixpath
import shutil
import tempfile
import threading
import time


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

    def reboot(self, mode):
        """Reboots into mode: the links drop; modes without adb on the other side leave the box silent for good."""
        time.sleep(0.05)
        gone = mode in ("fastboot", "bootloader", "update", "sideload", "edl")
        self.restart(self.profile.reboot_delay, gone=gone)

    def accepting(self):
        with self.lock:
            return not self.gone and time.monotonic() >= self.available_at

