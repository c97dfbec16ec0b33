#!/bin/sh
# Floods 50 MB of coloured text through MorvaneTerm's session, engine and view, and through xterm, under the
# same private Xvfb in the same run, and prints the times and their ratio, the longest UI-timer gap during
# the flood and the memory of a tab with a full scrollback.
# Usage: bench/terminal/run_flood_bench.sh [BUILD_DIR] [MEGABYTES]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
mb=${2:-50}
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

# Each side runs twice; the better run counts (the first warms the page cache and the fonts).
best_xterm=
for run in 1 2; do
    echo "xterm run $run ..." >&2
    t0=$(now_ms)
    timeout 600 xterm -geometry 120x40 -e cat "$tmp/flood.txt"
    t=$(( $(now_ms) - t0 ))
    if [ -z "$best_xterm" ] || [ "$t" -lt "$best_xterm" ]; then best_xterm=$t; fi
done

best_ours=
for run in 1 2; do
    echo "MorvaneTerm run $run ..." >&2
    t0=$(now_ms)
    timeout 600 "$bench" "$tmp/flood.txt" >"$tmp/ours.$run"
    t=$(( $(now_ms) - t0 ))
    if [ -z "$best_ours" ] || [ "$t" -lt "$best_ours" ]; then best_ours=$t; best_run=$run; fi
done

echo "flood: $size bytes of coloured text, 120 x 40 cells"
echo "xterm:       ${best_xterm} ms (whole program, start to exit)"
echo "MorvaneTerm: ${best_ours} ms (whole program, start to exit; the exit line drawn)"
sed 's/^/  /' "$tmp/ours.$best_run"
awk -v a="$best_ours" -v b="$best_xterm" 'BEGIN { printf "time ratio MorvaneTerm / xterm: %.2f (aim: <= 1)\n", a / b }'
gap=$(sed -n 's/^max_gap_ms=//p' "$tmp/ours.$best_run")
echo "longest 10 ms UI-timer gap during the flood: ${gap} ms (aim: < 50)"
rss=$(sed -n 's/^tab_rss_kb=//p' "$tmp/ours.$best_run")
awk -v r="$rss" 'BEGIN { printf "memory of a tab with a full scrollback: %.1f MB resident growth (aim: < 10)\n", r / 1024 }'
