#!/usr/bin/env bash
# zamo's main job on Windows: the statements of scripts/run-sample.sh (sample/jobs) run by
# zamo.exe under Wine against msqlite.exe over named pipes, and by the Linux zamo, each on a
# private copy of the sample installation in classic mode. The answers must be equal byte
# for byte but for the line ends and the version and platform strings.
#   sample_answers.sh LINUX_BUILD ZAMO_EXE MSQLITE_EXE UXSCONVERT_DLL
set -euo pipefail
linux=$1 zamo_exe=$2 msqlite_exe=$3 converter_dll=$4
jobs=$(cd "$(dirname "$0")/../../sample/jobs" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# installation NAME: a private copy whose users the account running it may be.
installation() {
  cp -r "$linux/sample/qve-classic" "$work/$1"
  rm -f "$work/$1/log/"*
  for user in "$work/$1"/lib/user/u/u*; do echo "unixuser: $(id -un)" >> "$user"; done
}
installation linux
installation windows
rm -f "$work/windows/bin/msqlite" "$work/windows/shlib/"*
cp "$msqlite_exe" "$work/windows/bin/"
cp "$converter_dll" "$work/windows/shlib/"
sed -i 's|${QVE}/bin/msqlite$|${QVE}/bin/msqlite.exe|' "$work/windows/lib/ipc_info"

# answers SIDE USER PROGRAM...: the job's answers, the version strings taken out. Every wait
# of the client has a deadline.
answers() {
  local side=$1 user=$2
  shift 2
  QVE="$work/$side" QVE_USER=$user USE_LOGFILE=1 "$linux/peers/client/zamo-client" --timeout 60000 --zamo "$@" \
    < "$jobs/$user.txt" 2>&1 | tr -d '\r' | sed -E 's/s"zamo [^"]*"/s"zamo"/g'
}
status=0
for user in admin clerk; do
  answers linux "$user" "$linux/zamo/cpp/zamo" > "$work/$user.linux"
  answers windows "$user" "$(command -v wine)" -- "$zamo_exe" > "$work/$user.windows"
  if ! diff -u "$work/$user.linux" "$work/$user.windows"; then
    echo "The Windows answers to $user's job differ from the Linux ones (above)" >&2
    cat "$work/windows/log/"* >&2 2>/dev/null || true
    status=1
  fi
done
grep -q '^X !' "$work/admin.linux" || { echo "The Linux job did not run to its end" >&2; cat "$work/admin.linux" >&2; status=1; }
exit $status
