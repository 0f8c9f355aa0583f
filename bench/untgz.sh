#!/usr/bin/env bash
# Unpacking a 200 MB .tar.gz (text, compressible binary, random data; small
# and large files) through the archive engine, as a user does it: the .tar
# out of the GZIP file, then its members, against `tar xzf`. Median of 5
# alternating runs; peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-untgz-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src/big"
qv_make_small_files "$work/src/small" 1000
set +o pipefail # the generators below end on a closed pipe
seq 1 11000000 | sed 's/$/ a line of the text/' | head -c 80000000 >"$work/src/big/t.txt"
head -c 20000000 /dev/urandom | od -An -tx1 | head -c 40000000 >"$work/src/big/b.dat"
head -c 100000000 /dev/urandom >"$work/src/big/random.bin"
set -o pipefail
(cd "$work/src" && tar -cf - small big | gzip -6 >"$work/test.tar.gz")
ls -l "$work/test.tar.gz" | awk '{printf "archive: %d MB\n", $5 / 1048576}'
cat "$work/test.tar.gz" >/dev/null # both runs read from the page cache
run_ours() {
  rm -rf "$work/ours" "$work/mid"; mkdir "$work/ours" "$work/mid"
  "$QV_BENCH_BIN/unpack_bench" "$work/test.tar.gz" "$work/mid" >/dev/null
  "$QV_BENCH_BIN/unpack_bench" "$work/mid/test.tar" "$work/ours" >/dev/null
  rm -f "$work/mid/test.tar"
}
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; tar -xzf "$work/test.tar.gz" -C "$work/peer"; }
export -f run_ours run_peer
export work
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
diff -r "$work/ours" "$work/peer" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, tar xzf $(qv_peak_kb bash -c run_peer) KB"
qv_report untgz "$ours" "tar xzf" "$peer"
