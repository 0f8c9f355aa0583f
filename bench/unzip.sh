#!/usr/bin/env bash
# Unpacking a 500 MB deflated archive of mixed files (text, compressible
# binary, random data; small and large) through the archive engine, against
# Info-ZIP's `unzip -qq` on the same archive. Median of 3 alternating runs;
# peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-unzip-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src/small" "$work/src/text" "$work/src/big"
set +o pipefail # the generators below end on a closed pipe
# 2000 small files of text and random bytes (about 40 MB).
for i in $(seq 1 2000); do
  if ((i % 2)); then
    seq "$i" 3 $((i * 40 + 20000)) >"$work/src/small/f$i.txt"
  else
    head -c $((i * 7 % 16384 + 100)) /dev/urandom >"$work/src/small/f$i.bin"
  fi
done
# Large text (about 160 MB) and compressible binary (about 150 MB).
for i in 1 2; do seq 1 11000000 | sed 's/$/ a line of the text/' | head -c 80000000 >"$work/src/text/t$i.txt"; done
for i in 1 2 3; do head -c 25000000 /dev/urandom | od -An -tx1 | head -c 50000000 >"$work/src/big/b$i.dat"; done
# Random data that does not compress (about 350 MB).
head -c 350000000 /dev/urandom >"$work/src/big/random.bin"
set -o pipefail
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
