#!/usr/bin/env bash
# Comparing two trees of 50,000 files (50 folders of 1,000) by date and size
# against `rsync -n -a -i` on the same trees; the right tree is a copy with
# a few hundred files changed, added and removed.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config"
mkdir -p "$work/config" "$work/L"
for d in $(seq -f 'dir%02g' 1 50); do
  mkdir -p "$work/L/$d"
  (cd "$work/L/$d" && seq -f 'file%04g.txt' 1 1000 | xargs touch -d @1577836800)
done
cp -a "$work/L" "$work/R"
for d in $(seq -f 'dir%02g' 1 50 | head -10); do
  (cd "$work/R/$d" && seq -f 'file%04g.txt' 1 20 | xargs touch -d @1577840000)
  (cd "$work/R/$d" && seq -f 'extra%04g.txt' 1 20 | xargs touch && rm -f file09*.txt)
done
# Warm the caches for both sides alike.
"$QV_BENCH_BIN/compare_bench" "$work/L" "$work/R" >/dev/null
rsync -n -a -i "$work/L/" "$work/R/" >/dev/null
read -r ours peer < <(qv_median_alternating 5 \
  "'$QV_BENCH_BIN/compare_bench' '$work/L' '$work/R'" \
  "rsync -n -a -i '$work/L/' '$work/R/'")
qv_report compare "$ours" "rsync -n -a -i" "$peer"
