#!/usr/bin/env bash
# Unpacking a 500 MB deflated archive of mixed files (text, compressible
# binary, random data; small and large) through the archive engine, against
# Info-ZIP's `unzip -qq` on the same archive. Median of 3 alternating runs;
# peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-unzip-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config"
# Mixed files, about 700 MB with 350 MB of random data.
qv_make_mixed_tree "$work/src" 350000000
(cd "$work/src" && zip -q -r -6 "$work/test.zip" .)
ls -l "$work/test.zip" | awk '{printf "archive: %d MB\n", $5 / 1048576}'
cat "$work/test.zip" >/dev/null # both runs read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; "$QV_BENCH_BIN/unpack_bench" "$work/test.zip" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; unzip -qq "$work/test.zip" -d "$work/peer"; }
export -f run_ours run_peer
export work
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
diff -r "$work/ours" "$work/peer" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, unzip -qq $(qv_peak_kb bash -c run_peer) KB"
qv_report unzip "$ours" "unzip -qq" "$peer"
