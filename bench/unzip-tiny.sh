#!/usr/bin/env bash
# Unpacking a ZIP archive of 65,535 tiny files (the most one archive holds
# without Zip64) through the unpack command's run over all entries, against
# Info-ZIP's `unzip -q` on the same archive. The files lie in 64 folders of
# 1024. Median of 3 alternating runs.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-unzip-tiny-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src"
python3 - "$work/src" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for d in range(64):
    folder = os.path.join(root, "d%02d" % d)
    os.mkdir(folder)
    for i in range(1024):
        if n == 65535 - 64:  # the folders are entries too
            break
        with open(os.path.join(folder, "f%04d.txt" % i), "w") as f:
            f.write("file %d\n" % n)
        n += 1
PY
(cd "$work/src" && zip -q -r "$work/tiny.zip" .)
echo "entries: $(unzip -Z1 "$work/tiny.zip" | wc -l)"
cat "$work/tiny.zip" >/dev/null # both runs read from the page cache
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; "$QV_BENCH_BIN/unpackall_bench" "$work/tiny.zip" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; unzip -q "$work/tiny.zip" -d "$work/peer"; }
export -f run_ours run_peer
export work
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
diff -r "$work/ours" "$work/peer" >/dev/null
qv_report unzip-tiny "$ours" "unzip -q" "$peer"
