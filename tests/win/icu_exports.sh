#!/usr/bin/env bash
# zamo.exe exports its 22 ICU wrappers by name, under the versioned names of the ICU its
# headers describe, and u_init, which only the binding calls, is not among them.
#   icu_exports.sh OBJDUMP ZAMO_EXE
set -euo pipefail
objdump=$1 zamo_exe=$2
wrappers="u_charType u_charName u_errorName u_getIntPropertyValue u_getCombiningClass u_hasBinaryProperty
  u_isdigit u_isWhitespace u_strToLower u_strToUpper u_strToUTF8 uiter_setString uiter_previous32 uiter_current32
  uiter_next32 unorm_normalize unorm_quickCheckWithOptions ucol_setStrength ucol_open ucol_strcoll
  ucol_strcollIter ucol_setAttribute"
# The export table's name lines: "[ordinal] name".
exports=$("$objdump" -p "$zamo_exe" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ {print $NF}')
status=0
for wrapper in $wrappers; do
  if ! grep -qE "^${wrapper}_[0-9]+$" <<< "$exports"; then
    echo "zamo.exe does not export $wrapper" >&2
    status=1
  fi
done
if grep -qE '^u_init_[0-9]+$' <<< "$exports"; then
  echo "zamo.exe exports u_init" >&2
  status=1
fi
exit $status
