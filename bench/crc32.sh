#!/usr/bin/env bash
# CRC-32 of 1 GB, against zlib's crc32 driven from Python over the same file.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 1073741824 /dev/urandom >"$tmp/data"
cat "$tmp/data" >/dev/null # both runs read from the page cache
ours=$(qv_time "$QV_BENCH_BIN/crc32_bench" "$tmp/data")
peer=$(qv_time python3 -c '
import sys, zlib
c = 0
with open(sys.argv[1], "rb") as f:
    while True:
        b = f.read(1 << 20)
        if not b:
            break
        c = zlib.crc32(b, c)
print("%08x" % c)' "$tmp/data")
qv_report crc32 "$ours" "python3 zlib.crc32" "$peer"
