# Helpers shared by the benchmark scripts (sourced by bench/run and by each script).
# qv_time CMD... : prints the wall-clock seconds CMD took (stdout of CMD discarded).
qv_time() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b - a}'
}
# qv_report NAME OURS PEER_NAME PEER : prints the closing line.
qv_report() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$4" 'BEGIN{ if (b <= 0) b = 0.001; printf "%.2f", a / b }')
  echo "$1: ratio $ratio (ours $2 s, $3 $4 s)"
}
# qv_median_alternating N OURS_FN PEER_FN : runs both N times, alternating
# (ours, peer, ours, ...) so that both meet the same machine, and prints the
# two medians "OURS PEER".
qv_median_alternating() {
  local n=$1 ours=() peer=() i
  for ((i = 0; i < n; i++)); do
    ours+=("$(qv_time bash -c "$2")")
    peer+=("$(qv_time bash -c "$3")")
  done
  local mo mp
  mo=$(printf '%s\n' "${ours[@]}" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  mp=$(printf '%s\n' "${peer[@]}" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  echo "$mo $mp"
}
# qv_peak_kb CMD... : peak resident memory of CMD in KB.
qv_peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# qv_make_small_files DIR COUNT : makes DIR with COUNT small files, the odd
# ones text (f1.txt, f3.txt, ...) and the even ones random bytes (f2.bin, ...).
qv_make_small_files() {
  local dir=$1 i
  mkdir -p "$dir"
  set +o pipefail # the generators below end on a closed pipe
  for i in $(seq 1 "$2"); do
    if ((i % 2)); then
      seq "$i" 3 $((i * 40 + 20000)) >"$dir/f$i.txt"
    else
      head -c $((i * 7 % 16384 + 100)) /dev/urandom >"$dir/f$i.bin"
    fi
  done
  set -o pipefail
}
# qv_make_mixed_tree DIR RANDOM_BYTES : fills DIR with 2000 small files of
# text and random bytes (about 40 MB), large text (about 160 MB), compressible
# binary (about 150 MB) and RANDOM_BYTES of random data that does not compress.
qv_make_mixed_tree() {
  local dir=$1 i
  mkdir -p "$dir/text" "$dir/big"
  qv_make_small_files "$dir/small" 2000
  set +o pipefail # the generators below end on a closed pipe
  for i in 1 2; do seq 1 11000000 | sed 's/$/ a line of the text/' | head -c 80000000 >"$dir/text/t$i.txt"; done
  for i in 1 2 3; do head -c 25000000 /dev/urandom | od -An -tx1 | head -c 50000000 >"$dir/big/b$i.dat"; done
  head -c "$2" /dev/urandom >"$dir/big/random.bin"
  set -o pipefail
}
# Starts vsftpd for the FTP benchmarks on a free port of 127.0.0.1 with a
# private configuration (anonymous users; uploads into "up"); sets
# ftp_port and ftp_pid. Needs root.
qv_start_vsftpd() {
  local root=$1 conf=$2
  ftp_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$ftp_port
anonymous_enable=YES
local_enable=NO
anon_root=$root
no_anon_password=YES
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
background=NO
secure_chroot_dir=/var/run/vsftpd/empty
seccomp_sandbox=NO
xferlog_enable=NO
connect_from_port_20=NO
anon_umask=022
CONF
  /usr/sbin/vsftpd "$conf" &
  ftp_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$ftp_port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "vsftpd did not start" >&2
  return 1
}
export -f qv_make_small_files qv_make_mixed_tree qv_time qv_report qv_median_alternating qv_peak_kb qv_start_vsftpd
# qv_make_packer_tree DIR RANDOM_MB : fills DIR with 1000 small files of text
# and random bytes, 60 MB of text, 40 MB of compressible binary and
# RANDOM_MB megabytes of random data (60 makes an archive of about 100 MB).
qv_make_packer_tree() {
  local dir=$1
  mkdir -p "$dir/big"
  qv_make_small_files "$dir/small" 1000
  set +o pipefail # the generators below end on a closed pipe
  seq 1 11000000 | sed 's/$/ a line of the text/' | head -c 60000000 >"$dir/big/t.txt"
  head -c 20000000 /dev/urandom | od -An -tx1 | head -c 40000000 >"$dir/big/b.dat"
  head -c $(($2 * 1000000)) /dev/urandom >"$dir/big/random.bin"
  set -o pipefail
}
export -f qv_make_packer_tree
