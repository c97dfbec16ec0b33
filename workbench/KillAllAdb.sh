#!/bin/sh
# Run by the workbench when adb does not answer or reports an out-of-date server.
# Stops this user's adb server (the one on $ANDROID_ADB_SERVER_PORT, 5037 unless set), so that the next adb
# command starts a fresh one. The adb beside this script is preferred, as the workbench itself does.
# Edit to suit this machine.
here=$(dirname "$0")
if [ -x "$here/adb" ]; then
    "$here/adb" kill-server
else
    adb kill-server
fi
