#!/bin/sh
# Floods coloured text through MorvaneTerm's session, engine and view, through xterm, and through libvterm
# alone, at 80 x 24 and at 157 x 46 cells, under the same private Xvfb in the same run; then measures the
# keypress-to-pixels echo of both terminals. Prints the times, their ratios, the longest UI-timer gap during
# the flood and the memory of a tab with a full scrollback.
# Usage: bench/terminal/run_flood_bench.sh [BUILD_DIR] [MEGABYTES] [BASELINE_BENCH]
# BASELINE_BENCH: a terminal_flood_bench built from an earlier commit, measured beside the current one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
mb=${2:-50}
baseline=${3:-}
bench=$build/bin/terminal_flood_bench
[ -x "$bench" ] || { echo "build terminal_flood_bench first ($bench)" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM
xvfb_pid=

# Lines of words in the 16 colours, some bold, some on coloured backgrounds, about 100 columns wide.
python3 - "$tmp/flood.txt" "$mb" <<'PY'
import sys, random
path, mb = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "kappa", "lambda", "omega", "中文", "é"]
target = mb * 1024 * 1024
chunks = []
size = 0
n = 0
while size < target:
    parts = []
    width = 0
    while width < 90:
        w = random.choice(words)
        fg = 30 + random.randrange(8) + (60 if random.random() < 0.3 else 0)
        attr = "1;" if random.random() < 0.2 else ""
        bg = ";4%d" % random.randrange(8) if random.random() < 0.1 else ""
        parts.append("\x1b[%s%d%sm%s\x1b[0m" % (attr, fg, bg, w))
        width += len(w) + 1
    line = ("%07d " % n) + " ".join(parts) + "\n"
    n += 1
    b = line.encode()
    chunks.append(b)
    size += len(b)
    if len(chunks) >= 10000:
        with open(path, "ab") as f:
            f.write(b"".join(chunks))
        chunks = []
with open(path, "ab") as f:
    f.write(b"".join(chunks))
PY
size=$(stat -c %s "$tmp/flood.txt")

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ]; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$tmp/display"); export DISPLAY
export QT_QPA_PLATFORM=xcb

now_ms() { date +%s%3N; }

# The better of two runs of a command, in ms (the first warms the page cache and the fonts); the output of the
# better run is left in $tmp/out.
best_of_two() {
    best=
    for run in 1 2; do
        t0=$(now_ms)
        timeout 900 "$@" >"$tmp/out.$run"
        t=$(( $(now_ms) - t0 ))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; cp "$tmp/out.$run" "$tmp/out"; fi
    done
    echo "$best"
}
field() { sed -n "s/^$1=//p" "$2"; }

echo "flood: $size bytes of coloured text"
for geometry in 80x24 157x46; do
    cols=${geometry%x*}; rows=${geometry#*x}
    echo "== $cols x $rows cells" >&2
    t_xterm=$(best_of_two xterm -geometry "$geometry" -e cat "$tmp/flood.txt")
    t_ours=$(best_of_two "$bench" "$tmp/flood.txt" "$cols" "$rows"); cp "$tmp/out" "$tmp/ours.$geometry"
    t_engine=$(best_of_two "$bench" --engine "$tmp/flood.txt" "$cols" "$rows")
    t_engine=$(field elapsed_ms "$tmp/out")
    echo "-- $cols x $rows"
    echo "xterm:                 ${t_xterm} ms (whole program, start to exit)"
    echo "MorvaneTerm:           ${t_ours} ms (whole program, start to exit; the exit line drawn)"
    sed 's/^/    /' "$tmp/ours.$geometry"
    echo "libvterm alone:        ${t_engine} ms (parser and screen, from memory, no session and no view)"
    if [ -n "$baseline" ]; then
        t_base=$(best_of_two "$baseline" "$tmp/flood.txt" "$cols" "$rows"); cp "$tmp/out" "$tmp/base.$geometry"
        echo "baseline MorvaneTerm:  ${t_base} ms, longest UI gap $(field max_gap_ms "$tmp/base.$geometry") ms, $(field paints "$tmp/base.$geometry") paints"
    fi
    awk -v a="$t_ours" -v b="$t_xterm" -v e="$t_engine" -v g="$(field max_gap_ms "$tmp/ours.$geometry")" 'BEGIN {
        printf "speed against xterm:   %.2fx (aim: >= 4)\n", b / a
        printf "against the ceiling:   %.2fx of libvterm alone (aim: >= 0.6)\n", e / a
        printf "longest UI gap:        %d ms (aim: < 50)\n", g }'
    echo "$geometry $t_ours" >>"$tmp/throughput"
done
awk '{ t[NR] = $2 } END { printf "157 x 46 against 80 x 24: %.2fx the time (aim: <= 1.5)\n", t[2] / t[1] }' "$tmp/throughput"
rss=$(field tab_rss_kb "$tmp/ours.157x46")
awk -v r="$rss" 'BEGIN { printf "memory of a tab with a full scrollback (157 columns): %.1f MB resident growth (aim: < 10)\n", r / 1024 }'

# Echo: both terminals run cat at 80 x 24; XTest presses keys and the window's pixels are polled.
echo_of() {
    "$@" &
    pid=$!
    win=
    i=0
    while [ -z "$win" ] && [ $i -lt 100 ]; do
        sleep 0.1; i=$((i + 1))
        win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
    done
    sleep 0.5
    python3 "$here/echo_latency.py" "$win" 60 >"$tmp/echo" || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    field median_ms "$tmp/echo"
}
echo "== echo" >&2
e_xterm=$(echo_of xterm -geometry 80x24 -e cat)
e_ours=$(echo_of "$bench" --echo 80 24)
echo "-- keypress-to-pixels echo, median of 60 presses"
echo "xterm:                 ${e_xterm} ms"
echo "MorvaneTerm:           ${e_ours} ms"
if [ -n "$baseline" ]; then
    echo "baseline MorvaneTerm:  $(echo_of "$baseline" --echo 80 24) ms"
fi
awk -v a="$e_ours" -v b="$e_xterm" 'BEGIN { printf "echo against xterm:    %.2fx (aim: <= 1.5)\n", a / b }'
