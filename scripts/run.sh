#!/bin/sh
# Installs what is missing, builds, and starts the workbench.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
# The workbench takes "AdbConfig.xml", the diy folder and its companion programs from the current folder;
# start it in its own folder, where they are installed, as opening it from a file manager would.
cd build/bin
exec ./QuillonNew
