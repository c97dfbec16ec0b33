#!/bin/sh
# Installs what is missing, checks the code style, builds everything (compiler warnings are errors) and runs
# every test. Fails when a file is out of format, a test fails or none ran.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Every C++ file of the project in .clang-format's style.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
QUILLON_WERROR=ON ./scripts/build.sh
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900
