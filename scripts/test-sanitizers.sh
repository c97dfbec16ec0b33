#!/bin/sh
# Builds the native programs and their tests a second time with sanitizers, in a build folder of their own,
# and runs the whole native suite under them. Fails when a test fails or any sanitizer wrote a report.
#
#   scripts/test-sanitizers.sh            AddressSanitizer + UndefinedBehaviorSanitizer, leak detection on
#                                         (build-asan/; run by CI after scripts/test.sh)
#   scripts/test-sanitizers.sh thread     ThreadSanitizer (build-tsan/; not part of CI, see README)
#
# The static ARM probe and its qemu tests stay in the normal build. Extra arguments go to ctest
# (e.g. -R ConsoleTab). Reports are written to files, one per process, so that one in a program a test
# starts is not lost in that test's output; they are listed at the end.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)

kind=asan
if [ "${1:-}" = "thread" ] || [ "${1:-}" = "address" ]; then
    [ "$1" = "thread" ] && kind=tsan
    shift
fi

if [ "$kind" = "asan" ]; then
    sanitize=address,undefined
else
    sanitize=thread
fi
build="$src/build-$kind"
reports="$build/sanitizer-reports"

# Set before the build too: listing the tests of a program at build time runs it under the same options.
rm -rf "$reports"
mkdir -p "$reports"
supp="$src/tests/support/sanitizers"
common="log_path=$reports/report:log_exe_name=1:print_suppressions=0"
if [ "$kind" = "asan" ]; then
    export ASAN_OPTIONS="$common:detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="$common:halt_on_error=1:print_stacktrace=1"
else
    export TSAN_OPTIONS="$common:second_deadlock_stack=1"
fi

# Prints every report; fails (status 1) when there was one.
show_reports() {
    [ -n "$(ls -A "$reports")" ] || return 0
    for f in "$reports"/*; do
        echo "==== sanitizer report: $(basename "$f")"
        cat "$f"
    done
    echo "test-sanitizers: $(ls "$reports" | wc -l) sanitizer report(s) in $reports" >&2
    return 1
}

# GCC 12, chosen when the folder is first configured (a later change of compiler would empty the cache).
compilers=
[ -f "$build/CMakeCache.txt" ] || compilers="-DCMAKE_C_COMPILER=gcc-12 -DCMAKE_CXX_COMPILER=g++-12"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE="$sanitize" -DQUILLON_PROBE_ARM=OFF \
    $compilers
if ! cmake --build "$build" -j"$(nproc)"; then
    show_reports || true
    exit 1
fi

status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900 "$@" || status=$?
show_reports || status=1

[ "$status" -eq 0 ] && echo "test-sanitizers ($sanitize): every test passed, no sanitizer report"
exit "$status"
