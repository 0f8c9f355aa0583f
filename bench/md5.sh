#!/usr/bin/env bash
# MD5 of 1 GB through the TCR component, against md5sum.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 1073741824 /dev/urandom >"$tmp/data"
cat "$tmp/data" >/dev/null # both runs read from the page cache
ours=$(qv_time "$QV_BENCH_BIN/md5_bench" "$tmp/data")
peer=$(qv_time md5sum "$tmp/data")
qv_report md5 "$ours" md5sum "$peer"
