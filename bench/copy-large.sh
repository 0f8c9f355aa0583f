#!/usr/bin/env bash
# Copying three 1 GB files through the copy engine against `cp -r --reflink=never`
# on the same data, with the peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-copy-large-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src"
for i in 1 2 3; do head -c 1073741824 /dev/urandom >"$work/src/big$i.bin"; done
cat "$work/src"/* >/dev/null # both sides read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; sync; "$QV_BENCH_BIN/copy_bench" "$work/src" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; sync; cp -r --reflink=never "$work/src/." "$work/peer/"; }
export -f run_ours run_peer
export work
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ours=$(qv_time bash -c run_ours)
peer=$(qv_time bash -c run_peer)
diff -r "$work/src" "$work/ours" >/dev/null
echo "peak memory: ours $(peak bash -c run_ours) KB, cp $(peak bash -c run_peer) KB"
qv_report copy-large "$ours" "cp -r --reflink=never" "$peer"
