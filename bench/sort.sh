#!/usr/bin/env bash
# 100,000 file names sorted by name like a panel, against sort -f (median of
# 5 alternating runs).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/names" <<'PY'
import random, sys
random.seed(1)
letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
exts = ["txt", "c", "h", "cpp", "doc", "TXT", "jpg", "tar.gz", ""]
with open(sys.argv[1], "w") as f:
    for i in range(100000):
        base = "".join(random.choice(letters) for _ in range(random.randint(3, 14)))
        ext = random.choice(exts)
        f.write(base + ("." + ext if ext else "") + "\n")
PY
read -r ours peer < <(qv_median_alternating 5 \
  "'$QV_BENCH_BIN/sort_bench' '$tmp/names'" \
  "LC_ALL=C.UTF-8 sort -f '$tmp/names'")
qv_report sort "$ours" "sort -f" "$peer"
