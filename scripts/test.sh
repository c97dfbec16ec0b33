#!/bin/sh
# Installs what is missing, builds everything (compiler warnings are errors) and runs every test. Fails when a
# test fails or none ran.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
QUILLON_WERROR=ON ./scripts/build.sh
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900
