#!/usr/bin/env bash
# Uploading a 1 GB file to a local vsftpd through the FTP transport against
# curl to the same server. Median of 5 alternating runs; peak memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-ftp-put-XXXXXX)
ftp_pid=
trap '[ -z "$ftp_pid" ] || { kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
chmod 755 "$work"
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv/up"
chown ftp "$work/srv/up"
head -c 1073741824 /dev/urandom >"$work/big.bin"
qv_start_vsftpd "$work/srv" "$work/vsftpd.conf"
cat "$work/big.bin" >/dev/null # both sides read from the page cache
run_ours() { rm -f "$work/srv/up/ours.bin"; "$QV_BENCH_BIN/ftp_bench" put "127.0.0.1:$ftp_port" up/ours.bin "$work/big.bin"; }
run_peer() { rm -f "$work/srv/up/peer.bin"; curl -s -T "$work/big.bin" "ftp://127.0.0.1:$ftp_port/up/peer.bin"; }
export -f run_ours run_peer
export work ftp_port
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
cmp "$work/big.bin" "$work/srv/up/ours.bin"
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, curl $(qv_peak_kb bash -c run_peer) KB"
qv_report ftp-put "$ours" curl "$peer"
