#!/usr/bin/env bash
# "*.txt" holding a word in 50,000 files, against find ... -exec grep -l {} +.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QUORVANE_CONFIG_DIR="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$QUORVANE_CONFIG_DIR" "$XDG_CACHE_HOME"
python3 - "$tmp/tree" <<'PY'
import os, random, sys
random.seed(3)
words = ["alpha", "beta", "gamma", "delta", "panel", "copy", "archive", "viewer"]
root = sys.argv[1]
for i in range(50000):
    d = os.path.join(root, "d%d" % (i % 100), "e%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    ext = ".txt" if i % 2 else ".log"
    text = " ".join(random.choice(words) for _ in range(random.randint(20, 400)))
    if i % 13 == 0:
        text += " needle"
    with open(os.path.join(d, "f%d%s" % (i, ext)), "w") as f:
        f.write(text + "\n")
PY
find "$tmp/tree" -type f -exec cat {} + >/dev/null # both runs read from the page cache
read -r ours peer < <(qv_median_alternating 5 \
  "'$QV_BENCH_BIN/find_bench' '$tmp/tree' '*.txt' needle" \
  "LC_ALL=C find '$tmp/tree' -type f -name '*.txt' -exec grep -l -F needle {} +")
qv_report find "$ours" "find -exec grep -l" "$peer"
