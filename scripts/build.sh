#!/bin/sh
# Configures and builds everything (desktop programs, tests, benchmarks, the static armhf probe) in build/.
# QUILLON_WERROR=ON makes compiler warnings errors (scripts/test.sh, and so CI, sets it).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR="${QUILLON_WERROR:-OFF}"
cmake --build build -j"$(nproc)"
