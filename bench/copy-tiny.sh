#!/usr/bin/env bash
# Copying 20,000 empty files (200 folders of 100) the way a user's F5 does:
# through the copy engine with the program's real progress window (on Qt's
# offscreen platform), against `cp -a`. What the engine costs per file beyond
# the data. Median of 5 alternating runs; peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-copy-tiny-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/config" "$work/src"
(cd "$work/src" && for d in $(seq -w 0 199); do mkdir "dir$d" && (cd "dir$d" && touch $(seq -f 'e%03g' 0 99)); done)
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; sync; "$QV_BENCH_BIN/copy_window_bench" "$work/src" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; sync; cp -a "$work/src/." "$work/peer/"; }
export -f run_ours run_peer
export work
run_ours; run_peer
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
diff -r "$work/src" "$work/ours" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, cp -a $(qv_peak_kb bash -c run_peer) KB"
qv_report copy-tiny "$ours" "cp -a" "$peer"
