#!/bin/sh
# Run by the workbench when adb does not answer or reports an out-of-date server.
# Stops this user's adb server (the one on $ANDROID_ADB_SERVER_PORT, 5037 unless set), so that the next
# adb command starts a fresh one. Edit to suit this machine.
adb kill-server
