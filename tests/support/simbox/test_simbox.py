"""The simulated box against the real Debian adb (client and server). Run inside tests/support/netns-run."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sandbox import AdbSandbox, SimBox, DEFAULT_PROFILE, make_profile, require_private_network  # noqa: E402


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def profile_file(*parts):
    return os.path.join(DEFAULT_PROFILE, *parts)


def wait_for(predicate, timeout=30.0, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def device_state(sandbox, serial):
    _, out, _ = sandbox.adb("devices")
    for line in out.split("\n"):
        if line.startswith(serial + "\t"):
            return line.split("\t", 1)[1]
    return None


class BoxTest(unittest.TestCase):
    """One sandboxed adb server and one connected box per test class."""

    profile = DEFAULT_PROFILE
    behaviour = "normal"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.adb_sandbox = AdbSandbox()
        cls.adb_sandbox.start_server()
        cls.box = SimBox(cls.profile_path(), cls.behaviour)
        cls.serial = cls.box.serial

    @classmethod
    def profile_path(cls):
        return cls.profile

    @classmethod
    def tearDownClass(cls):
        cls.adb_sandbox.close()
        cls.box.close()
        cls.tmp.cleanup()

    def adb(self, *args, **kw):
        return self.adb_sandbox.adb(*args, **kw)

    def sh(self, *args):
        status, out, err = self.adb("-s", self.serial, "shell", *args)
        return out

    def connect(self):
        _, out, _ = self.adb("connect", self.serial)
        self.assertIn("connected to " + self.serial, out)


class ConnectionAndShell(BoxTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first_connect = cls.adb_sandbox.adb("connect", cls.serial)[1]

    def test_connect_then_already_connected_and_listed_as_device(self):
        self.assertEqual(self.first_connect.strip(), "connected to " + self.serial)
        _, again, _ = self.adb("connect", self.serial)
        self.assertEqual(again.strip(), "already connected to " + self.serial)
        _, listing, _ = self.adb("devices")
        self.assertEqual(listing, "List of devices attached\n%s\tdevice\n\n" % self.serial)

    def test_getprop_answers_from_the_profile(self):
        self.assertEqual(self.sh("getprop", "ro.product.model"), "TVBOX-S905\n")
        self.assertEqual(self.sh("getprop", "no.such.key"), "\n")
        full = self.sh("getprop")
        self.assertIn("[ro.build.version.release]: [9]\n", full)
        self.assertIn("[ro.product.cpu.abi]: [armeabi-v7a]\n", full)
        serial = [l for l in full.split("\n") if l.startswith("[ro.serialno]")][0]
        value = serial.split(": [", 1)[1].rstrip("]")
        self.assertEqual(len(value), 32)
        self.assertTrue(32 <= int(value[2:4]) <= 65 or value[2:4] == "99", value)

    def test_default_box_answers_id_as_shell(self):
        out = self.sh(" id ")
        self.assertIn("uid=2000(shell)", out)
        self.assertNotIn("root", out)

    def test_quoted_pipe_arrives_as_one_shell_command(self):
        out = self.sh("cat /proc/meminfo | grep MemTotal")
        self.assertEqual(out, "MemTotal:        2037620 kB\n")
        self.assertIn("shell:cat /proc/meminfo | grep MemTotal", self.box.services())

    def test_device_facts_the_workbench_reads(self):
        cases = [
            (["cat /proc/cpuinfo"], lambda o: o.count("processor") == 4),
            (["cat", "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"], lambda o: o == "1800000\n"),
            (["dumpsys SurfaceFlinger | grep GLES"], lambda o: o.startswith("GLES: ARM, Mali-G31, ")),
            (["cat", "/sys/class/net/wlan0/address"], lambda o: o == "00:1a:2b:3c:4d:5f\n"),
            (["ls", "/sys/class/block/"], lambda o: "mmcblk0\n" in o and "mtdblock" not in o),
            (["cat", "/sys/class/block/mmcblk0/size"], lambda o: o == "15269888\n"),
            ([" dmesg | grep  GiB  "], lambda o: o.count("\n") == 1 and "7.28 GiB" in o),
            (["dumpsys activity | grep 'mResumedActivity'"], lambda o: o.count("mResumedActivity") == 2),
            (["busybox", "fdisk", "-l", "/dev/block/mmcblk0", " "], lambda o: o.startswith("Disk /dev/block/mmcblk0")),
            (["pm list packages -3 "], lambda o: o == "package:com.example.tvplayer\npackage:com.example.iptv\n"
                                                    "package:org.demo.filemanager\n"),
            (["cat", "/proc/msp/sys"], lambda o: "No such file or directory" in o),
            (["frobnicate"], lambda o: o == "/system/bin/sh: frobnicate: inaccessible or not found\n"),
        ]
        for args, check in cases:
            with self.subTest(args=args):
                out = self.sh(*args)
                self.assertTrue(check(out), repr(out))

    def test_ls_long_lists_sdcard(self):
        out = self.sh("ls", "-l", "/sdcard/")
        lines = out.split("\n")
        self.assertTrue(lines[0].startswith("total "), out)
        names = [l.split()[-1] for l in lines[1:] if l]
        self.assertEqual(names, ["Android", "DCIM", "Download", "Movies", "Music", "Pictures", "notes.txt"])
        notes = [l for l in lines if l.endswith(" notes.txt")][0]
        self.assertRegex(notes, r"^-rw-r--r-- 1 root sdcard_rw %d \d{4}-\d\d-\d\d \d\d:\d\d notes.txt$"
                         % os.path.getsize(profile_file("files", "sdcard", "notes.txt")))
        classified = self.sh("ls", "-l", "/sdcard/", "-F")
        self.assertIn(" Download/\n", classified)

    def test_shell_operators_and_redirections(self):
        cases = [
            ("echo one; echo two", "one\ntwo\n"),
            ("false && echo no || echo yes", "yes\n"),
            ("echo 'a | b' \"c;d\"", "a | b c;d\n"),
            ("echo hi > /sdcard/t.txt && cat /sdcard/t.txt", "hi\n"),
            ("cat /nope 2>/dev/null; echo after", "after\n"),
            ("echo x > /system/x", "/system/bin/sh: can't create /system/x: Permission denied\n"),
            ("echo 'open", "/system/bin/sh: syntax error: unterminated quoted string\n"),
            ("cat /sdcard/../../proc/meminfo | head -n 1", "MemTotal:        2037620 kB\n"),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.sh(command), expected)

    def test_unknown_service_is_refused(self):
        status, out, err = self.adb("-s", self.serial, "tcpip", "5555")
        self.assertEqual((status, out + err), (1, "error: closed\n"))
        self.assertIn("tcpip:5555", self.box.services())
        # The link survives a refused service.
        self.assertEqual(self.sh("echo", "alive"), "alive\n")

    def test_interactive_shell_echoes_and_runs_lines(self):
        r = subprocess.run(["adb", "-s", self.serial, "shell"], env=self.adb_sandbox.env,
                           input=b"getprop ro.product.device\ncd /sdcard/Download\nls\nexit\n",
                           capture_output=True, timeout=60)
        self.assertIn(b"getprop ro.product.device\r\ntvbox\r\n", r.stdout)
        self.assertIn(b"tvbox:/sdcard/Download $ ls\r\nchannels.txt\r\n", r.stdout)
        self.assertIn("shell-line:getprop ro.product.device", self.box.services())


class Transfers(BoxTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.adb_sandbox.adb("connect", cls.serial)

    def test_push_and_pull_keep_the_bytes(self):
        src = os.path.join(self.tmp.name, "blob.bin")
        with open(src, "wb") as f:
            f.write(os.urandom(5 * 1000 * 1000 + 17))
        status, out, err = self.adb("-s", self.serial, "push", src, "/sdcard/Download/blob.bin")
        self.assertEqual(status, 0, out + err)
        back = os.path.join(self.tmp.name, "back.bin")
        status, out, err = self.adb("-s", self.serial, "pull", "/sdcard/Download/blob.bin", back)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(sha256(back), sha256(src))
        self.assertIn("sync:SEND /sdcard/Download/blob.bin,33188", self.box.services())
        self.assertIn(" 5000017 ", self.sh("ls -l /sdcard/Download/"))

    def test_pull_of_a_profile_file_and_of_a_folder(self):
        out_dir = os.path.join(self.tmp.name, "pulled")
        os.mkdir(out_dir)
        status, out, err = self.adb("-s", self.serial, "pull", "/proc/cpuinfo", out_dir)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(sha256(os.path.join(out_dir, "cpuinfo")), sha256(profile_file("files", "proc", "cpuinfo")))
        status, out, err = self.adb("-s", self.serial, "pull", "/sdcard/Download", out_dir)
        self.assertEqual(status, 0, out + err)
        self.assertTrue(os.path.exists(os.path.join(out_dir, "Download", "channels.txt")))

    def test_push_where_the_shell_user_may_not_write_fails(self):
        src = os.path.join(self.tmp.name, "x.txt")
        with open(src, "w") as f:
            f.write("x")
        status, out, err = self.adb("-s", self.serial, "push", src, "/system/x.txt")
        self.assertNotEqual(status, 0)
        self.assertIn("Permission denied", out + err)
        self.assertIn("No such file", self.sh("ls /system/x.txt"))

    def test_pull_of_a_missing_file_reports_it(self):
        status, out, err = self.adb("-s", self.serial, "pull", "/sdcard/nothing.png", self.tmp.name)
        self.assertNotEqual(status, 0)
        self.assertIn("remote object '/sdcard/nothing.png' does not exist", out + err)

    def test_exec_out_screencap_is_the_profile_png(self):
        status, data, _ = self.adb_sandbox.adb_bytes("-s", self.serial, "exec-out", "screencap", "-p")
        with open(profile_file("screen.png"), "rb") as f:
            self.assertEqual(data, f.read())
        self.assertIn("exec:screencap '-p'", self.box.services())

    def test_screencap_to_a_file_then_pull_and_remove(self):
        self.assertEqual(self.sh("screencap -p /sdcard/20261214153000123.png"), "")
        local = os.path.join(self.tmp.name, "shot.png")
        status, out, err = self.adb("-s", self.serial, "pull", "/sdcard/20261214153000123.png", local)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(sha256(local), sha256(profile_file("screen.png")))
        self.sh("rm /sdcard/20261214153000123.png")
        self.assertIn("No such file", self.sh("ls /sdcard/20261214153000123.png"))

    def test_install_and_uninstall(self):
        apk = os.path.join(self.tmp.name, "app.apk")
        with open(apk, "wb") as f:
            f.write(b"PK\x03\x04" + os.urandom(3000))
        status, out, err = self.adb("-s", self.serial, "install", apk)
        self.assertIn("Success", out)
        self.assertIn("exec:cmd package 'install' -S 3004", self.box.services())

        junk = os.path.join(self.tmp.name, "junk.apk")
        with open(junk, "wb") as f:
            f.write(b"not a zip")
        status, out, err = self.adb("-s", self.serial, "install", junk)
        self.assertEqual(status, 1)
        self.assertIn("Failure [INSTALL_PARSE_FAILED_NOT_APK", err)

        _, out, _ = self.adb("-s", self.serial, "uninstall", "com.example.iptv")
        self.assertEqual(out.strip(), "Success")
        self.assertNotIn("com.example.iptv", self.sh('pm list packages -3 '))
        _, out, _ = self.adb("-s", self.serial, "uninstall", "com.example.iptv")
        self.assertEqual(out.strip(), "Failure [DELETE_FAILED_INTERNAL_ERROR]")
        self.assertIn("shell:cmd package 'uninstall' 'com.example.iptv'", self.box.services())


class LegacyInstall(BoxTest):
    """A box without the cmd feature: adb pushes the package and runs pm through the shell."""

    @classmethod
    def profile_path(cls):
        return make_profile(os.path.join(cls.tmp.name, "legacy"), features=["fixed_push_mkdir"])

    def test_install_by_push_then_pm(self):
        self.connect()
        apk = os.path.join(self.tmp.name, "My App.apk")
        with open(apk, "wb") as f:
            f.write(b"PK\x03\x04" + b"x" * 100)
        status, out, err = self.adb("-s", self.serial, "install", apk)
        self.assertIn("Success", out, out + err)
        services = self.box.services()
        self.assertIn("shell:pm 'install' '/data/local/tmp/My App.apk'", services)
        self.assertTrue(any(s.startswith("shell:rm '/data/local/tmp/My App.apk'") for s in services), services)
        self.assertEqual(self.sh("ls /data/local/tmp/"), "")
        _, out, _ = self.adb("-s", self.serial, "uninstall", "org.demo.filemanager")
        self.assertEqual(out.strip(), "Success")
        self.assertIn("shell:pm 'uninstall' 'org.demo.filemanager'", self.box.services())


class RootBox(BoxTest):
    @classmethod
    def profile_path(cls):
        return make_profile(os.path.join(cls.tmp.name, "rooted"), root=True)

    def test_id_answers_root_and_remount_succeeds(self):
        self.connect()
        self.assertIn("uid=0(root)", self.sh(" id "))
        _, out, _ = self.adb("-s", self.serial, "remount")
        self.assertEqual(out, "remount succeeded\n")
        _, out, _ = self.adb("-s", self.serial, "root")
        self.assertEqual(out, "adbd is already running as root\n")


class Disconnect(BoxTest):
    def test_disconnect_closes_the_link_and_connect_comes_back(self):
        self.connect()
        _, out, _ = self.adb("disconnect")
        self.assertEqual(out.strip(), "disconnected everything")
        self.assertTrue(self.box.wait_event("closed"))
        self.assertIsNone(device_state(self.adb_sandbox, self.serial))
        self.connect()
        self.assertEqual(self.sh("getprop ro.build.version.sdk"), "28\n")


class RootAnswers(BoxTest):
    def test_root_and_unroot_answers_by_profile(self):
        # (box.json keys, service, what adbd answers, whether the link restarts)
        cases = [
            ({"root": False, "debuggable": False}, "root", "adbd cannot run as root in production builds\n", False),
            ({"root": True}, "root", "adbd is already running as root\n", False),
            ({"root": False}, "unroot", "adbd not running as root\n", False),
            ({"root": True}, "unroot", "restarting adbd as non root\n", True),
        ]
        for n, (keys, verb, answer, restarts) in enumerate(cases):
            with self.subTest(keys=keys, verb=verb):
                profile = make_profile(os.path.join(self.tmp.name, "p%d" % n), props={"ro.product.model": "M%d" % n},
                                       **keys)
                with SimBox(profile) as box:
                    self.adb("connect", box.serial)
                    self.assertEqual(self.adb("-s", box.serial, "shell", "getprop ro.product.model")[1], "M%d\n" % n)
                    self.assertEqual(self.adb("-s", box.serial, verb)[1], answer)
                    if restarts:
                        self.assertTrue(box.wait_event("online as shell", timeout=40))
                    else:
                        time.sleep(0.3)
                        self.assertFalse(any("closed" in e for e in box.events))


class ModeChanges(BoxTest):
    def test_remount_refused_then_root_reconnects_as_root(self):
        self.connect()
        self.assertTrue(self.box.wait_event("online as shell"))
        _, out, err = self.adb("-s", self.serial, "remount")
        self.assertEqual(out + err, 'Not running as root. Try "adb root" first.\n')
        _, out, _ = self.adb("-s", self.serial, "root")
        self.assertEqual(out, "restarting adbd as root\n")
        # The link drops and adb's server comes back by itself, now meeting a root adbd.
        self.assertTrue(self.box.wait_event("closed"))
        self.assertTrue(self.box.wait_event("online as root", timeout=40))
        self.assertTrue(wait_for(lambda: "uid=0(root)" in self.sh("id")))
        _, out, _ = self.adb("-s", self.serial, "remount")
        self.assertEqual(out, "remount succeeded\n")
        _, out, _ = self.adb("-s", self.serial, "unroot")
        self.assertEqual(out, "restarting adbd as non root\n")
        self.assertTrue(self.box.wait_event("online as shell", count=2, timeout=40))
        services = self.box.services()
        for s in ("remount:", "root:", "unroot:"):
            self.assertIn(s, services)
        self.assertLess(services.index("root:"), services.index("unroot:"))



class Reboots(BoxTest):
    def test_reboot_modes(self):
        # (adb arguments, service logged, whether adb finds the box again afterwards)
        cases = [
            (["reboot", "fastboot"], "reboot:fastboot", False),
            (["shell", "reboot update"], "shell:reboot update", False),
            (["reboot"], "reboot:", True),
        ]
        for args, service, comes_back in cases:
            with self.subTest(args=args), SimBox() as box:
                _, out, _ = self.adb("connect", box.serial)
                self.assertIn("connected to", out)
                status, out, err = self.adb("-s", box.serial, *args)
                self.assertEqual(status, 0, out + err)
                self.assertEqual(box.services()[-1], service)
                self.assertTrue(box.wait_event("closed"))
                if comes_back:
                    self.assertTrue(box.wait_event("online", count=2, timeout=40))
                    self.assertTrue(wait_for(lambda: device_state(self.adb_sandbox, box.serial) == "device"))
                else:
                    self.assertTrue(wait_for(lambda: device_state(self.adb_sandbox, box.serial) == "offline"))
                    time.sleep(1.5)
                    self.assertEqual(sum("online" in e for e in box.events), 1)


class RefusedAuthorisation(BoxTest):
    behaviour = "refuse-auth"

    def test_box_is_listed_unauthorized(self):
        _, out, _ = self.adb("connect", self.serial)
        self.assertIn("failed to authenticate to " + self.serial, out)
        self.assertTrue(wait_for(lambda: device_state(self.adb_sandbox, self.serial) == "unauthorized"))
        status, out, err = self.adb("-s", self.serial, "shell", " id ")
        self.assertIn("unauthorized", err)
        self.assertEqual(self.box.services(), [])


class SilentBox(BoxTest):
    behaviour = "silent"

    def test_connect_gives_up_and_box_stays_offline(self):
        start = time.monotonic()
        _, out, _ = self.adb("connect", self.serial, timeout=40)
        self.assertGreater(time.monotonic() - start, 5)
        self.assertIn("failed to connect to " + self.serial, out)
        self.assertEqual(device_state(self.adb_sandbox, self.serial), "offline")
        _, out, _ = self.adb("disconnect", self.serial)
        self.assertEqual(out.strip(), "disconnected " + self.serial)
        self.assertIsNone(device_state(self.adb_sandbox, self.serial))


class DroppedTransfer(BoxTest):
    behaviour = "drop-mid-transfer"

    def test_pull_fails_when_the_link_drops(self):
        self.connect()
        src = os.path.join(self.tmp.name, "big.bin")
        with open(src, "wb") as f:
            f.write(os.urandom(1 << 20))
        status, out, err = self.adb("-s", self.serial, "push", src, "/sdcard/big.bin")
        self.assertNotEqual(status, 0, out + err)
        self.assertTrue(self.box.wait_event("closed"))
        # Small answers still get through once adb has reconnected.
        self.assertTrue(wait_for(lambda: self.sh("echo", "ok") == "ok\n"))
        status, out, err = self.adb("-s", self.serial, "pull", "/proc/cpuinfo", self.tmp.name)
        self.assertEqual(status, 0, out + err)


WORKER = r"""
import json, os, sys
sys.path.insert(0, %r)
from sandbox import AdbSandbox, SimBox
tag = sys.argv[1]
with AdbSandbox() as adb, SimBox() as box:
    adb.start_server()
    assert "connected to" in adb.adb("connect", box.serial)[1]
    for i in range(20):
        out = adb.adb("-s", box.serial, "shell", "echo %%s-%%d" %% (tag, i))[1]
        assert out == "%%s-%%d\n" %% (tag, i), out
    listing = adb.adb("devices")[1].split("\n")
    devices = [l for l in listing[1:] if l]
    assert devices == [box.serial + "\tdevice"], listing
    assert os.path.exists(os.path.join(adb.home, ".android", "adbkey")), "keys not in the private HOME"
    print(json.dumps([box.serial, adb.port, [s for s in box.services() if s.startswith("shell:")]]))
"""


class ParallelSandboxes(unittest.TestCase):
    def test_two_processes_do_not_touch_each_other(self):
        code = WORKER % os.path.dirname(os.path.abspath(__file__))
        procs = [subprocess.Popen([sys.executable, "-c", code, tag], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True) for tag in ("left", "right")]
        results = [p.communicate(timeout=120) for p in procs]
        for p, (out, err) in zip(procs, results):
            self.assertEqual(p.returncode, 0, err)
        (serial_a, port_a, log_a), (serial_b, port_b, log_b) = (json.loads(r[0]) for r in results)
        self.assertNotEqual(serial_a, serial_b)
        self.assertNotEqual(port_a, port_b)
        self.assertEqual(log_a, ["shell:echo left-%d" % i for i in range(20)])
        self.assertEqual(log_b, ["shell:echo right-%d" % i for i in range(20)])


if __name__ == "__main__":
    try:
        require_private_network()
    except RuntimeError as e:
        print("test_simbox: %s" % e, file=sys.stderr)
        sys.exit(1)
    unittest.main()
