#!/usr/bin/env bash
# Downloading a 1 GB file from a local vsftpd through the FTP transport
# against curl from the same server. Median of 5 alternating runs; peak
# memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-ftp-get-XXXXXX)
ftp_pid=
trap '[ -z "$ftp_pid" ] || { kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
chmod 755 "$work"
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv/up" "$work/out"
chown ftp "$work/srv/up"
head -c 1073741824 /dev/urandom >"$work/srv/big.bin"
chmod 644 "$work/srv/big.bin"
qv_start_vsftpd "$work/srv" "$work/vsftpd.conf"
cat "$work/srv/big.bin" >/dev/null # the server reads from the page cache
run_ours() { rm -f "$work/out/ours.bin"; "$QV_BENCH_BIN/ftp_bench" get "127.0.0.1:$ftp_port" big.bin "$work/out/ours.bin"; }
run_peer() { rm -f "$work/out/peer.bin"; curl -s -o "$work/out/peer.bin" "ftp://127.0.0.1:$ftp_port/big.bin"; }
export -f run_ours run_peer
export work ftp_port
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
cmp "$work/srv/big.bin" "$work/out/ours.bin"
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, curl $(qv_peak_kb bash -c run_peer) KB"
qv_report ftp-get "$ours" curl "$peer"
