#!/bin/sh
# A bounded libFuzzer run of the package-file reader: FUZZER WORKDIR SECONDS.
# The corpus starts from the fixtures, plus their resource tables and manifests on their own (prefixed "t"
# and "x", which the target reads as a table or a manifest alone).
set -eu
fuzzer=$1
work=$2
seconds=$3
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
for apk in "$here"/fixtures/*.apk; do
    name=$(basename "$apk" .apk)
    cp "$apk" "$work/corpus/$name.apk"
    for entry in resources.arsc AndroidManifest.xml; do
        tag=t
        [ "$entry" = AndroidManifest.xml ] && tag=x
        if unzip -p "$apk" "$entry" > "$work/entry" 2>/dev/null && [ -s "$work/entry" ]; then
            { printf '%s' "$tag"; cat "$work/entry"; } > "$work/corpus/$name.$tag"
        fi
    done
done
rm -f "$work/entry"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus"
