#!/usr/bin/env bash
# tools/check-libs: the build's own libraries pass; a library that needs a
# name of the program fails with that name; the sanitizers' names pass only
# in a build configured with QV_SANITIZE=ON.
# usage: checklibs_test.sh SOURCE_DIR BUILD_DIR CXX
set -uo pipefail
src=$1 build=$2 cxx=$3
check=$src/tools/check-libs
work=$(mktemp -d /tmp/qv-checklibs-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The libraries the build ships, each one there and the lot passing.
for lib in libqvarjlzh.so libqvrzip16.so libqvscut32.so; do
  [ -f "$build/bin/$lib" ] || fail "$lib was not built"
done
out=$("$check" "$build" 2>&1) || fail "the build's libraries: $out"

# A library needing a member function of the program's.
mkdir -p "$work/program/bin"
cat >"$work/needs.cpp" <<'CPP'
struct UnpackOutput { bool Write(const void *data, unsigned long n); };
extern "C" int UseOutput(UnpackOutput *o) { return o->Write(nullptr, 0) ? 1 : 0; }
CPP
"$cxx" -shared -fPIC -o "$work/program/bin/libneeds.so" "$work/needs.cpp" || fail "compiling"
cp "$build/bin/libqvrzip16.so" "$work/program/bin/"
# The copied library is of this build's kind (a sanitizer build's needs the
# sanitizers' names).
grep -s '^QV_SANITIZE:' "$build/CMakeCache.txt" >"$work/program/CMakeCache.txt"
out=$("$check" "$work/program" 2>&1) && fail "a library needing the program's name passed"
grep -q 'libneeds.so: needs UnpackOutput::Write(void const\*, unsigned long)' <<<"$out" ||
  fail "the program's name is not named: $out"
grep -q libqvrzip16 <<<"$out" && fail "a library that stands alone was named: $out"

# A name of the address sanitizer's runtime: allowed only where the build
# says it uses the sanitizers.
mkdir -p "$work/plain/bin" "$work/sanitized/bin"
cat >"$work/asan.c" <<'C'
void __asan_report_load8(unsigned long);
void Touch(unsigned long a) { __asan_report_load8(a); }
C
"$cxx" -x c -shared -fPIC -o "$work/plain/bin/libasan-user.so" "$work/asan.c" || fail "compiling"
cp "$work/plain/bin/libasan-user.so" "$work/sanitized/bin/"
echo 'QV_SANITIZE:BOOL=ON' >"$work/sanitized/CMakeCache.txt"
echo 'QV_SANITIZE:BOOL=OFF' >"$work/plain/CMakeCache.txt"
out=$("$check" "$work/sanitized" 2>&1) || fail "a sanitizer name in a sanitizer build: $out"
out=$("$check" "$work/plain" 2>&1) && fail "a sanitizer name passed in a plain build"
grep -q '__asan_report_load8' <<<"$out" || fail "the sanitizer name is not named: $out"

[ $failed -eq 0 ] && echo "check-libs: all cases passed"
exit $failed
