#!/usr/bin/env bash
# zamo.exe's smoke test of in-process libraries under Wine: dummy_combo.dll, linked to the
# program's import library, allocates with zamo.exe's allocator, reports the program's
# mal_strsave as its own, and throws the engine's exceptions, which zamo.exe catches by type;
# the failing variant, with a mal_strsave of its own, ends the smoke test at that step.
#   dummy_combo_smoke.sh ZAMO_EXE UXSCONVERT_DLL DUMMY_COMBO_DLL FAILING_DUMMY_COMBO_DLL
set -euo pipefail
zamo_exe=$1 converter_dll=$2 library=$3 failing=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# smoke LIBRARY: zamo.exe -v's output with the library as dummy_combo.dll, then its status.
smoke() {
  rm -rf "$work/qve"
  mkdir -p "$work/qve/log" "$work/qve/shlib"
  cp "$converter_dll" "$work/qve/shlib/"
  cp "$1" "$work/qve/shlib/dummy_combo.dll"
  local status=0
  (cd "$work" && QVE="$work/qve" QVE_SHLIB="$work/qve/shlib" KELO_LOADDUMMYCOMBO=1 \
    timeout 60 wine "$zamo_exe" -v </dev/null 2>&1) | tr -d '\r' > "$work/out" || status=$?
  echo "status $status" >> "$work/out"
}
status=0
smoke "$library"
if grep -q ': FAIL' "$work/out" || ! grep -q '^throw all SQL exceptions *: PASS' "$work/out" ||
  ! grep -q '^status 0$' "$work/out"; then
  echo "The smoke test of dummy_combo.dll did not pass:" >&2
  cat "$work/out" >&2
  status=1
fi
smoke "$failing"
if ! grep -q '^compare symbol mal_strsave with the shared library *: FAIL' "$work/out" ||
  grep -q '^status 0$' "$work/out"; then
  echo "The smoke test took the failing dummy_combo.dll's own mal_strsave for the program's:" >&2
  cat "$work/out" >&2
  status=1
fi
exit $status
