# Reading a folder of 100,000 entries into a sorted panel list, against
# "ls -f -l | sort" on the same folder (goal: within 2x), with the peak memory
# per entry. Each side runs once untimed first so both read a warm cache.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-panel-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$QUORVANE_CONFIG_DIR" "$work/dir"
( cd "$work/dir" && seq -f "file%06g.dat" 0 99999 | xargs touch )
"$QV_BENCH_BIN/panel_bench" "$work/dir" >/dev/null
( cd "$work/dir" && ls -f -l | sort >/dev/null )
ours=$(qv_time "$QV_BENCH_BIN/panel_bench" "$work/dir")
peer=$(qv_time bash -c "cd '$work/dir' && ls -f -l | sort")
"$QV_BENCH_BIN/panel_bench" "$work/dir" --memory
qv_report panel "$ours" "ls -f -l | sort" "$peer"
