#!/usr/bin/env bash
# Unpacking an LZH archive of about 100 MB made by `jlha` (-lh5-; text,
# compressible binary, random data; small and large files) through the
# archive engine and the unpacker library, against `lhasa x` on the same
# archive. Median of 3 alternating runs; peak memory of both. An argument
# gives the megabytes of random data (default 60).
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-unlzh-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config"
qv_make_packer_tree "$work/src" "${1:-60}"
# jlha takes files, not folders.
(cd "$work/src" && find . -type f | sed 's|^\./||' | sort | xargs -d '\n' jlha a "$work/test.lzh" >/dev/null)
ls -l "$work/test.lzh" | awk '{printf "archive: %d MB\n", $5 / 1048576}'
cat "$work/test.lzh" >/dev/null # both runs read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; "$QV_BENCH_BIN/unpack_bench" "$work/test.lzh" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; (cd "$work/peer" && lhasa xq "$work/test.lzh"); }
export -f run_ours run_peer
export work QV_BENCH_BIN
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
diff -r "$work/ours" "$work/peer" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, lhasa x $(qv_peak_kb bash -c run_peer) KB"
qv_report unlzh "$ours" "lhasa x" "$peer"
