#!/usr/bin/env bash
# UUE encoding and decoding of 200 MB, against sharutils uuencode and
# uudecode over the same file (both read from the page cache and write into
# the same temporary folder). The ratio is over the sum of both directions.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/ours" "$tmp/peer"
head -c 209715200 /dev/urandom >"$tmp/data.bin"
cat "$tmp/data.bin" >/dev/null
enc=$(qv_median_alternating 5 \
  "rm -f '$tmp/ours/data.uue'; '$QV_BENCH_BIN/uuencode_bench' encode '$tmp/data.bin' '$tmp/ours'" \
  "uuencode '$tmp/data.bin' data.bin > '$tmp/peer/data.uue'")
dec=$(qv_median_alternating 5 \
  "rm -rf '$tmp/ours/out'; mkdir '$tmp/ours/out'; '$QV_BENCH_BIN/uuencode_bench' decode '$tmp/ours/data.uue' '$tmp/ours/out'" \
  "rm -f '$tmp/peer/back.bin'; uudecode -o '$tmp/peer/back.bin' '$tmp/peer/data.uue'")
cmp -s "$tmp/data.bin" "$tmp/ours/out/data.bin" || { echo "our decoding differs" >&2; exit 1; }
cmp -s "$tmp/data.bin" "$tmp/peer/back.bin" || { echo "uudecode's result differs" >&2; exit 1; }
read -r eo ep <<<"$enc"
read -r do dp <<<"$dec"
echo "encode: ours $eo s, uuencode $ep s; decode: ours $do s, uudecode $dp s"
ours=$(awk -v a="$eo" -v b="$do" 'BEGIN{printf "%.3f", a + b}')
peer=$(awk -v a="$ep" -v b="$dp" 'BEGIN{printf "%.3f", a + b}')
qv_report uuencode "$ours" "uuencode+uudecode" "$peer"
