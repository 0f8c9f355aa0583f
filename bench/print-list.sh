#!/usr/bin/env bash
# A 100,000-entry file list laid out and written to PDF, against enscript
# turning the same lines into PostScript and ps2pdf making the PDF (paps
# when enscript is missing).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/list" "$tmp/text" <<'PY'
import random, sys
random.seed(1)
letters = "abcdefghijklmnopqrstuvwxyz0123456789_-"
with open(sys.argv[1], "w") as f, open(sys.argv[2], "w") as t:
    for i in range(100000):
        name = "".join(random.choice(letters) for _ in range(random.randint(4, 24))) + ".txt"
        size = random.randint(0, 10**9)
        y, mo, d, h, mi = random.randint(1995, 2024), random.randint(1, 12), random.randint(1, 28), random.randint(0, 23), random.randint(0, 59)
        stamp = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5)
        f.write(f"{name} {size} {stamp}\n")
        t.write(f"{name:<40} {size:>15,} {mo:02}/{d:02}/{y} {h:02}:{mi:02} -a--\n")
PY
export QT_QPA_PLATFORM=offscreen
ours=$(qv_time "$QV_BENCH_BIN/print_list_bench" "$tmp/list" "$tmp/ours.pdf")
if command -v enscript >/dev/null && command -v ps2pdf >/dev/null; then
  peer_name="enscript | ps2pdf"
  peer=$(qv_time bash -c "enscript -q -p - '$tmp/text' | ps2pdf - '$tmp/peer.pdf'")
else
  peer_name="paps | ps2pdf"
  peer=$(qv_time bash -c "paps '$tmp/text' | ps2pdf - '$tmp/peer.pdf'")
fi
qv_report print-list "$ours" "$peer_name" "$peer"
