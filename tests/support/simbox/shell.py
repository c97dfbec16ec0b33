"""The box's shell: enough of toybox sh for the commands a workbench sends.

Words and quotes as sh, |, ;, &&, ||, redirections; the emulated commands are the Shell.cmd_NAME methods
(a new command is one more method).  The profile's commands.json answers exact command lines first.
interactive_shell is the pty-like shell of a plain 'adb shell'.
"""

import os
import posixpath
import re
import shutil
import stat
import threading
import time

from box import box_path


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


def install_verdict(head):
    """A package manager's answer: anything that is not a zip archive does not parse."""
    if head[:4] == b"PK\x03\x04":
        return b"Success\n"
    return (b"Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl1.tmp/base.apk: "
            b"Failed to load asset path /data/app/vmdl1.tmp/base.apk]\n")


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
        threading.Thread(target=self.box.reboot, args=(mode,), daemon=True).start()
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
