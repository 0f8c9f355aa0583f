#!/usr/bin/env bash
# A 200 MB text file searched for a text it does not hold, against grep -c -F
# (median of 5 alternating runs).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QUORVANE_CONFIG_DIR="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$QUORVANE_CONFIG_DIR" "$XDG_CACHE_HOME"
python3 - "$tmp/text" <<'PY'
import random, sys
random.seed(2)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "file", "manager", "panel",
         "copy", "move", "archive", "viewer", "Quorvane", "search", "text"]
line = []
chunk = []
size = 0
with open(sys.argv[1], "w") as f:
    while size < 200 * 1024 * 1024:
        s = " ".join(random.choice(words) for _ in range(12)) + "\n"
        chunk.append(s)
        size += len(s)
        if len(chunk) >= 10000:
            f.write("".join(chunk))
            chunk = []
    f.write("".join(chunk))
PY
cat "$tmp/text" >/dev/null # both runs read from the page cache
read -r ours peer < <(qv_median_alternating 5 \
  "'$QV_BENCH_BIN/textsearch_bench' '$tmp/text' 'needle in a haystack'" \
  "LC_ALL=C grep -c -F 'needle in a haystack' '$tmp/text' || true")
qv_report textsearch "$ours" "grep -c -F" "$peer"
