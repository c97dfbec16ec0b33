"""The services the box answers (shell:, exec:, sync:, reboot:, remount:, root:, unroot:) and find_service, which
maps a service name to its handler; every handler is handler(box, stream, service)."""

import time

from shell import Shell, install_verdict, interactive_shell, split_words
from sync import service_sync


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


def service_reboot(box, stream, service):
    mode = service[len("reboot:"):]
    stream.wait_drained()
    stream.close()
    box.reboot(mode)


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
