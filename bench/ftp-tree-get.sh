#!/usr/bin/env bash
# Downloading a folder of 10,000 small files from a local vsftpd through the
# FTP transport against lftp's `mirror` of the same folder over one
# connection. Median of 3 alternating runs.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-ftp-tree-XXXXXX)
ftp_pid=
trap '[ -z "$ftp_pid" ] || { kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
chmod 755 "$work"
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv/tree" "$work/out"
(cd "$work/srv/tree" && for i in $(seq 1 10000); do printf 'small file %05d\n' "$i" >"f$i.txt"; done)
chmod -R a+rX "$work/srv"
qv_start_vsftpd "$work/srv" "$work/vsftpd.conf"
run_ours() { rm -rf "$work/out/ours"; "$QV_BENCH_BIN/ftptree_bench" "127.0.0.1:$ftp_port" tree "$work/out/ours" >/dev/null; }
run_peer() {
  rm -rf "$work/out/peer"
  lftp -c "set net:connection-limit 1; open -u anonymous,bench@ -p $ftp_port 127.0.0.1; mirror --parallel=1 tree $work/out/peer" >/dev/null
}
export -f run_ours run_peer
export work ftp_port QV_BENCH_BIN
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
# What the last runs left is checked: every file, whole.
diff -r "$work/srv/tree" "$work/out/ours"
diff -r "$work/srv/tree" "$work/out/peer"
qv_report ftp-tree-get "$ours" lftp "$peer"
