#!/usr/bin/env bash
# Listing and parsing a folder of 20,000 files on a local vsftpd through the
# FTP transport against lftp's `cls -l` of the same folder. Median of 5
# alternating runs.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-ftp-list-XXXXXX)
ftp_pid=
trap '[ -z "$ftp_pid" ] || { kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
chmod 755 "$work"
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv/many"
(cd "$work/srv/many" && seq -f 'file name %05g.txt' 1 20000 | xargs -d '\n' touch)
chmod -R a+rX "$work/srv"
qv_start_vsftpd "$work/srv" "$work/vsftpd.conf"
run_ours() { "$QV_BENCH_BIN/ftplist_bench" "127.0.0.1:$ftp_port" /many; }
run_peer() { lftp -c "open -u anonymous,bench@ -p $ftp_port 127.0.0.1; cd /many; cls -l"; }
export -f run_ours run_peer
export work ftp_port QV_BENCH_BIN
ours_count=$(run_ours)
peer_count=$(run_peer | wc -l)
[ "$ours_count" -eq 20001 ] || { echo "ours listed $ours_count entries" >&2; exit 1; }
[ "$peer_count" -eq 20000 ] || { echo "lftp listed $peer_count entries" >&2; exit 1; }
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
qv_report ftp-list "$ours" lftp "$peer"
