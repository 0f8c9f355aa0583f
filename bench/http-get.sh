#!/usr/bin/env bash
# Downloading a 500 MB file from a local lighttpd through the HTTP client
# against curl from the same server. Median of 5 alternating runs; peak
# memory of both.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-http-get-XXXXXX)
web_pid=
trap '[ -z "$web_pid" ] || { kill "$web_pid" 2>/dev/null; wait "$web_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/www" "$work/out"
head -c 524288000 /dev/urandom >"$work/www/big.bin"
web_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $web_port
server.errorlog = "$work/lighttpd.err"
CONF
/usr/sbin/lighttpd -D -f "$work/lighttpd.conf" &
web_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$web_port") 2>/dev/null && break
  sleep 0.1
done
cat "$work/www/big.bin" >/dev/null # the server reads from the page cache
run_ours() { rm -f "$work/out/ours.bin"; "$QV_BENCH_BIN/http_bench" "127.0.0.1:$web_port" /big.bin "$work/out/ours.bin"; }
run_peer() { rm -f "$work/out/peer.bin"; curl -s -o "$work/out/peer.bin" "http://127.0.0.1:$web_port/big.bin"; }
export -f run_ours run_peer
export work web_port
read -r ours peer < <(qv_median_alternating 5 run_ours run_peer)
cmp "$work/www/big.bin" "$work/out/ours.bin"
echo "peak memory: ours $(qv_peak_kb bash -c run_ours) KB, curl $(qv_peak_kb bash -c run_peer) KB"
qv_report http-get "$ours" curl "$peer"
