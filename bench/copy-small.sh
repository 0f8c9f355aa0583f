#!/usr/bin/env bash
# Copying a tree of 20,000 small files (200 folders of 100 files of 1-16 KB)
# through the copy engine against `cp -r --reflink=never`, with peak memory.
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
run_peer() { rm -rf "$work/peer"; mkdir "$work/peer"; sync; cp -r --reflink=never "$work/src/." "$work/peer/"; }
export -f run_ours run_peer
export work
run_ours; run_peer # warm the caches for both alike
best() { # best of three runs
  local b="" t
  for _ in 1 2 3; do
    t=$(qv_time bash -c "$1")
    if [ -z "$b" ] || awk -v a="$t" -v c="$b" 'BEGIN{exit !(a < c)}'; then b=$t; fi
  done
  echo "$b"
}
peak() { /usr/bin/time -f %M bash -c "$1" 2>&1 >/dev/null | tail -1; }
ours=$(best run_ours)
peer=$(best run_peer)
diff -r "$work/src" "$work/ours" >/dev/null
echo "peak memory: ours $(peak run_ours) KB, cp $(peak run_peer) KB"
qv_report copy-small "$ours" "cp -r --reflink=never" "$peer"
