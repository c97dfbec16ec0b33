#!/bin/sh
# Configures and builds everything (desktop programs, tests, benchmarks, the static armhf probe) in build/.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
