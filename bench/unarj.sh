#!/usr/bin/env bash
# Unpacking an ARJ archive of about 100 MB made by `arj` (text, compressible
# binary, random data; small and large files) through the archive engine and
# the unpacker library, against `arj x` on the same archive. Median of 5
# alternating runs; peak memory of both. An argument gives the megabytes of
# random data (default 60).
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-unarj-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config"
qv_make_packer_tree "$work/src" "${1:-60}"
(cd "$work/src" && arj a -r -y "$work/test.arj" >/dev/null)
ls -l "$work/test.arj" | awk '{printf "archive: %d MB\n", $5 / 1048576}'
cat "$work/test.arj" >/dev/null # both runs read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; "$QV_BENCH_BIN/unpack_bench" "$work/test.arj" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; (cd "$work/peer" && arj x -y "$work/test.arj"); }
export -f run_ours run_peer
export work QV_BENCH_BIN
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
diff -r "$work/ours" "$work/peer" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, arj x $(qv_peak_kb bash -c run_peer) KB"
qv_report unarj "$ours" "arj x" "$peer"
