#!/usr/bin/env bash
# MD5 of 1 GB through the TCR component, against md5sum (median of 5
# alternating runs).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 1073741824 /dev/urandom >"$tmp/data"
cat "$tmp/data" >/dev/null # both runs read from the page cache
read -r ours peer < <(qv_median_alternating 5 "'$QV_BENCH_BIN/md5_bench' '$tmp/data'" "md5sum '$tmp/data'")
qv_report md5 "$ours" md5sum "$peer"
