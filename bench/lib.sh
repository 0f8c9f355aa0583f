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
export -f qv_time qv_report
