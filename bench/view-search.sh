#!/usr/bin/env bash
# The viewer's search finds a text at the end of a 1 GB file of log lines,
# against `grep -b -m1 -F` on the same file. Both print the same offset.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
f="$tmp/big.log"
set +o pipefail # yes ends on a closed pipe
yes '2026-12-17 08:00:00 entry of the log, written while nothing happened' | head -c $((1024 * 1024 * 1024)) >"$f"
set -o pipefail
printf '\nthe needle at the end\n' >>"$f"
needle='needle at the end'
ours_hit=$("$QV_BENCH_BIN/viewsearch_bench" "$f" "$needle" | head -1)
peer_hit=$(LC_ALL=C grep -b -o -m1 -F "$needle" "$f")
echo "ours: $ours_hit; grep: $peer_hit"
[ "$ours_hit" = "$peer_hit" ] || { echo "the offsets differ" >&2; exit 1; }
read -r ours peer < <(qv_median_alternating 7 "\"$QV_BENCH_BIN/viewsearch_bench\" \"$f\" \"$needle\"" "LC_ALL=C grep -b -m1 -F \"$needle\" \"$f\"")
qv_report view-search "$ours" "grep -b -m1 -F" "$peer"
