#!/bin/sh
# A bounded libFuzzer run of the package-file reader: FUZZER WORKDIR SECONDS.
# The corpus starts from the fixtures, plus their resource tables and manifests on their own (prefixed "t"
# and "x", which the target reads as a table or a manifest alone) and the inputs in fuzz/regressions.
set -eu
fuzzer=$1
work=$2
seconds=$3
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
python3 - "$here/fixtures" "$work/corpus" <<'PY'
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    if not name.endswith(".apk"):
        continue
    data = open(os.path.join(src, name), "rb").read()
    open(os.path.join(out, name), "wb").write(data)
    try:
        z = zipfile.ZipFile(os.path.join(src, name))
    except zipfile.BadZipFile:
        continue
    for entry, tag in (("resources.arsc", b"t"), ("AndroidManifest.xml", b"x")):
        if entry in z.namelist():
            open(os.path.join(out, name[:-4] + "." + tag.decode()), "wb").write(tag + z.read(entry))
PY
# Inputs that once found faults stay in the corpus, so every run replays them first.
cp "$here"/fuzz/regressions/* "$work/corpus/"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus"
