#!/usr/bin/env bash
# The viewer's engine opens a 2 GB file (sparse, with text lines at its start,
# more than one file window of them so that it reads as text, and at its end),
# detects it and lays out its last page, against `tail -c 4096`
# on the same file.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
f="$tmp/big.log"
for i in $(seq 1 2000); do printf 'header line %d of the log\n' "$i"; done >"$tmp/head"
for i in $(seq 1 2000); do printf '2026-12-17 08:00:%02d entry %d written at the end\n' $((i % 60)) "$i"; done >"$tmp/tail"
cp "$tmp/head" "$f"
truncate -s $((2 * 1024 * 1024 * 1024 - $(stat -c %s "$tmp/tail"))) "$f"
cat "$tmp/tail" >>"$f"
"$QV_BENCH_BIN/viewopen_bench" "$f"
echo "tail: peak memory $(qv_peak_kb tail -c 4096 "$f") KB; ours: peak memory $(qv_peak_kb "$QV_BENCH_BIN/viewopen_bench" "$f") KB"
read -r ours peer < <(qv_median_alternating 11 "\"$QV_BENCH_BIN/viewopen_bench\" \"$f\"" "tail -c 4096 \"$f\"")
qv_report view-open "$ours" "tail -c 4096" "$peer"
