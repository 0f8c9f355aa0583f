#!/usr/bin/env bash
# Uploading a folder of 10,000 small files to a local vsftpd through the FTP
# transport against lftp's `mirror -R` of the same folder over one
# connection. Median of 3 alternating runs.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-ftp-tree-put-XXXXXX)
ftp_pid=
trap '[ -z "$ftp_pid" ] || { kill "$ftp_pid" 2>/dev/null; wait "$ftp_pid" 2>/dev/null; } || true; rm -rf "$work"' EXIT
chmod 755 "$work"
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv/up" "$work/tree"
chown ftp "$work/srv/up"
(cd "$work/tree" && for i in $(seq 1 "${QV_TREE_FILES:-10000}"); do printf 'small file %05d\n' "$i" >"f$i.txt"; done)
qv_start_vsftpd "$work/srv" "$work/vsftpd.conf"
# Both uploads make their folder: the server is started again allowing that.
kill "$ftp_pid"
wait "$ftp_pid" 2>/dev/null || true
echo "anon_mkdir_write_enable=YES" >>"$work/vsftpd.conf"
/usr/sbin/vsftpd "$work/vsftpd.conf" &
ftp_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$ftp_port") 2>/dev/null && break
  sleep 0.05
done
run_ours() { rm -rf "$work/srv/up/ours"; "$QV_BENCH_BIN/ftptreeput_bench" "127.0.0.1:$ftp_port" up/ours "$work/tree"; }
run_peer() {
  rm -rf "$work/srv/up/peer"
  lftp -c "set net:connection-limit 1; open -u anonymous,bench@ -p $ftp_port 127.0.0.1; mirror -R --parallel=1 $work/tree up/peer" >/dev/null
}
export -f run_ours run_peer
export work ftp_port QV_BENCH_BIN
read -r ours peer < <(qv_median_alternating 3 run_ours run_peer)
# What the last runs left is checked: every file, whole.
diff -r "$work/tree" "$work/srv/up/ours"
diff -r "$work/tree" "$work/srv/up/peer"
qv_report ftp-tree-put "$ours" lftp "$peer"
