#!/usr/bin/env bash
# Packing a 500 MB tree of mixed files (text, compressible binary, random
# data; small and large) into a new ZIP archive through the ZIP writer at
# the default level, against Info-ZIP's `zip -r -q -6` on the same tree.
# Median of 3 alternating runs; archive sizes and peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config"
# Mixed files, about 500 MB with 150 MB of random data.
qv_make_mixed_tree "$work/src" 150000000
du -sm "$work/src" | awk '{printf "tree: %d MB\n", $1}'
cat $(find "$work/src" -type f) >/dev/null # both runs read from the page cache
run_ours() { rm -f "$work/ours.zip"; "$QV_BENCH_BIN/pack_bench" "$work/src" "$work/ours.zip" 6; }
run_peer() { rm -f "$work/peer.zip"; (cd "$work/src" && zip -r -q -6 "$work/peer.zip" .); }
export -f run_ours run_peer
export work
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
unzip -tqq "$work/ours.zip"
ours_size=$(stat -c %s "$work/ours.zip")
peer_size=$(stat -c %s "$work/peer.zip")
echo "archive size: ours $ours_size bytes, zip $peer_size bytes ($(awk -v a="$ours_size" -v b="$peer_size" 'BEGIN{printf "%+.2f%%", (a - b) * 100 / b}'))"
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, zip -r -q $(qv_peak_kb bash -c run_peer) KB"
qv_report zip "$ours" "zip -r -q" "$peer"
