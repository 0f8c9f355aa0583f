#!/usr/bin/env bash
# Duplicates by contents among 20,000 files, against fdupes -rH.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QUORVANE_CONFIG_DIR="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$QUORVANE_CONFIG_DIR" "$XDG_CACHE_HOME"
python3 - "$tmp/tree" <<'PY'
import os, random, sys
random.seed(4)
root = sys.argv[1]
blobs = [os.urandom(random.randint(100, 60000)) for _ in range(500)]
for i in range(20000):
    d = os.path.join(root, "d%d" % (i % 50))
    os.makedirs(d, exist_ok=True)
    if i % 4 == 0:
        data = random.choice(blobs)  # a copy of one of 500 contents
    else:
        size = random.choice([len(random.choice(blobs)), random.randint(100, 60000)])
        data = os.urandom(size)      # many share a size with a copy, not its bytes
    with open(os.path.join(d, "f%d" % i), "wb") as f:
        f.write(data)
PY
find "$tmp/tree" -type f -exec cat {} + >/dev/null # both runs read from the page cache
read -r ours peer < <(qv_median_alternating 5 \
  "'$QV_BENCH_BIN/find_bench' --dupes '$tmp/tree'" \
  "fdupes -rHq '$tmp/tree'")
qv_report dupes "$ours" "fdupes -rH" "$peer"
