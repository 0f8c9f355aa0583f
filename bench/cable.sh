#!/usr/bin/env bash
# 20 MB downloaded over the virtual cable (client and cable server in two
# processes, frames with check sums, a handshake per nibble) against the
# same bytes through a pipe (cat | cat). Reports both rates; the ratio says
# what the cable protocol costs over moving the bytes at all.
set -euo pipefail
work=$(mktemp -d /tmp/qv-bench-cable-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUORVANE_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/config" "$work/srv" "$work/out"
size=${CABLE_BENCH_BYTES:-20971520} # 20 MB; smaller for a quick look
head -c "$size" /dev/urandom >"$work/srv/big.bin"
ours=$("$QV_BENCH_BIN/cable_bench" "$work/srv" big.bin "$work/out/ours.bin" "$work/cable")
cmp "$work/srv/big.bin" "$work/out/ours.bin"
peer=$(qv_time bash -c "cat '$work/srv/big.bin' | cat > '$work/out/peer.bin'")
awk -v s="$size" -v o="$ours" -v p="$peer" \
  'BEGIN { printf "bytes per second: cable %.0f, pipe %.0f\n", s / o, s / p }'
qv_report cable "$ours" cat "$peer"
