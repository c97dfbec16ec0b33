#!/usr/bin/env python3
"""A simulated Android box that the real adb talks to over 127.0.0.1.

It speaks the adb device transport (CNXN, AUTH, OPEN, OKAY, WRTE, CLSE), answers the services a
workbench uses (shell:, exec:, sync:, reboot:, remount:, root:, unroot:) from a box profile, and logs
every service it is asked for, in order, one line each.  Standard library only.

    simbox.py --port 6037 [--profile DIR] [--log FILE] [--behaviour refuse-auth|silent|drop-mid-transfer]

The command line is here; the box lives in the modules beside it:
    box.py        profile and box state (identity, properties, packages, file tree, log, reboots)
    transport.py  listener, links, streams and their flow control
    services.py   the services and find_service
    sync.py       the sync: service
    shell.py      the box's shell and its commands
"""

import sys

# The modules beside this file are imported from the source tree: leave no byte-code there.
sys.dont_write_bytecode = True

import argparse  # noqa: E402
import os  # noqa: E402
import signal  # noqa: E402

from box import Box, Profile  # noqa: E402
from services import find_service  # noqa: E402
from transport import serve  # noqa: E402

# Ports adb's server scans as emulators; a box there would show up twice.
EMULATOR_PORTS = range(5555, 5586)

BEHAVIOURS = ("normal", "refuse-auth", "silent", "drop-mid-transfer")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROFILE = os.path.join(HERE, "profiles", "default")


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
        serve(box, args.port, ready, find_service)
    except OSError as e:
        box.close()
        raise SystemExit("simbox: cannot listen on 127.0.0.1:%d: %s" % (args.port, e.strerror))


if __name__ == "__main__":
    main()
