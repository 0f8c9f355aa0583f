#!/usr/bin/env bash
# Copying a tree of 20,000 small files (200 folders of 100 files of 1-16 KB)
# through the copy engine against `cp -a`, which keeps the same metadata
# (mode, times, extended attributes, ACLs) and copies with copy_file_range.
# Median of 5 alternating runs; peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-copy-small-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/src"
python3 - "$work/src" <<'PY'
import os, sys, random
root = sys.argv[1]
rnd = random.Random(8)
for d in range(200):
    sub = os.path.join(root, "dir%03d" % d)
    os.mkdir(sub)
    for f in range(100):
        with open(os.path.join(sub, "file%03d.dat" % f), "wb") as out:
            out.write(os.urandom(rnd.randint(1024, 16384)))
PY
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; sync; "$QV_BENCH_BIN/copy_bench" "$work/src" "$work/ours"; }
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; sync; cp -a "$work/src/." "$work/peer/"; }
export -f run_ours run_peer
export work
run_ours; run_peer # warm the caches for both alike
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
diff -r "$work/src" "$work/ours" >/dev/null
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, cp -a $(qv_peak_kb bash -c run_peer) KB"
qv_report copy-small "$ours" "cp -a" "$peer"
