#!/usr/bin/env bash
# Reading a folder of 100,000 entries through the file system layer (with
# attributes and times) against `ls -f -l` on the same folder.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-dirlist-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config"
mkdir -p "$work/config" "$work/d"
(cd "$work/d" && seq -f 'file%06g.txt' 1 100000 | xargs touch)
# Warm the caches for both sides alike.
"$QV_BENCH_BIN/dirlist_bench" "$work/d" >/dev/null
ls -f -l "$work/d" >/dev/null
best() { # best of three runs
  local b="" t
  for _ in 1 2 3; do
    t=$(qv_time "$@")
    if [ -z "$b" ] || awk -v a="$t" -v c="$b" 'BEGIN{exit !(a < c)}'; then b=$t; fi
  done
  echo "$b"
}
ours=$(best "$QV_BENCH_BIN/dirlist_bench" "$work/d")
peer=$(best ls -f -l "$work/d")
qv_report dirlist "$ours" "ls -f -l" "$peer"
