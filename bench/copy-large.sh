#!/usr/bin/env bash
# Copying three 1 GB files through the copy engine against `cp -a` on the
# same data (both copy with copy_file_range). Median of 5 alternating runs;
# peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-copy-large-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src"
for i in 1 2 3; do head -c 1073741824 /dev/urandom >"$work/src/big$i.bin"; done
cat "$work/src"/* >/dev/null # both sides read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; sync; "$QV_BENCH_BIN/copy_bench" "$work/src" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; sync; cp -a "$work/src/." "$work/peer/"; }
export -f run_ours run_peer
export work
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
cmp "$work/src/big1.bin" "$work/ours/big1.bin"
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, cp -a $(qv_peak_kb bash -c run_peer) KB"
qv_report copy-large "$ours" "cp -a" "$peer"
