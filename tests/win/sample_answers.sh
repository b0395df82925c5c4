#!/usr/bin/env bash
# zamo's main job on Windows: the statements of scripts/run-sample.sh (sample/jobs) run by
# zamo.exe under Wine against msqlite.exe over named pipes, and by the Linux zamo, each on a
# private copy of the sample installation in classic mode. The answers must be equal byte
# for byte but for the line ends and the version and platform strings. A last job sends and
# gets back the integer 2586 (bytes 00 00 0A 1A), which text-mode streams would change; an
# Init that asks for single sign-on is refused, with the reason that the build has none; in
# UTF-T mode, without ICU's DLLs, log-on ends the program with status 1 and says why. The main
# job runs once more with a root on a drive, and a statement's time-out ends the wait for a
# driver that answers too late as on Linux.
# The clerk's job runs once more with every table on the in-process library msqlib.dll, which
# zamo.exe loads and which binds to the program's exports, and answers the same.
#   sample_answers.sh LINUX_BUILD ZAMO_EXE MSQLITE_EXE UXSCONVERT_DLL MSQLIB_DLL
set -euo pipefail
linux=$1 zamo_exe=$2 msqlite_exe=$3 converter_dll=$4 msqlib_dll=$5
here=$(cd "$(dirname "$0")" && pwd)
jobs=$here/../../sample/jobs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# installation NAME: a private copy whose users the account running it may be.
installation() {
  cp -r "$linux/sample/qve-classic" "$work/$1"
  rm -f "$work/$1/log/"*
  for user in "$work/$1"/lib/user/u/u*; do echo "unixuser: $(id -un)" >> "$user"; done
}
# windows_installation NAME: such a copy with the Windows programs.
windows_installation() {
  installation "$1"
  rm -f "$work/$1/bin/msqlite" "$work/$1/shlib/"*
  cp "$msqlite_exe" "$work/$1/bin/"
  cp "$converter_dll" "$work/$1/shlib/"
  sed -i 's|${QVE}/bin/msqlite$|${QVE}/bin/msqlite.exe|' "$work/$1/lib/ipc_info"
}
installation linux
windows_installation windows

# answers SIDE USER JOB PROGRAM...: the job's answers, the version strings taken out; a failed
# run shows in them. Every wait of the client has a deadline. The root is the copy's
# directory, or ROOT when that is set. The Linux driver's own messages (with its pid) reach
# the client's standard error, the Windows driver's do not: they are left out.
answers() {
  local side=$1 user=$2 job=$3
  shift 3
  QVE="${ROOT:-$work/$side}" QVE_USER=$user USE_LOGFILE=1 "$linux/peers/client/zamo-client" --timeout 60000 \
    --zamo "$@" < "$job" 2>&1 | tr -d '\r' | sed -E -e 's/s"zamo [^"]*"/s"zamo"/g' -e '/^msqlite\[[0-9]+\]: /d' || true
}
# same_answers NAME SIDE: the Linux and Windows answers to NAME are equal, else SIDE's log.
same_answers() {
  diff -u "$work/$1.linux" "$work/$1.windows" && return 0
  echo "The Windows answers to $1 differ from the Linux ones (above)" >&2
  cat "$work/$2/log/"* >&2 2>/dev/null || true
  status=1
}
status=0
for run in "admin $jobs/admin.txt" "clerk $jobs/clerk.txt" "admin $here/binary_bytes.txt"; do
  read -r user job <<< "$run"
  name=$(basename "$job" .txt)
  answers linux "$user" "$job" "$linux/zamo/cpp/zamo" > "$work/$name.linux"
  answers windows "$user" "$job" "$(command -v wine)" -- "$zamo_exe" > "$work/$name.windows"
  if ! grep -q '^X !' "$work/$name.linux"; then
    echo "The Linux run of $name did not come to its end" >&2
    cat "$work/$name.linux" >&2
    status=1
  else
    same_answers "$name" windows
  fi
done
# The main job with a root on a drive, given with backslashes (Wine's Z: is /), from a working
# directory on another drive: the definitions files' directory lists keep the drive.
windows_installation drive
(cd "${WINEPREFIX:-$HOME/.wine}/drive_c" && ROOT="Z:${work//\//\\}\\drive" \
  answers drive admin "$jobs/admin.txt" "$(command -v wine)" -- "$zamo_exe") > "$work/drive.windows"
cp "$work/admin.linux" "$work/drive.linux"
same_answers drive drive
# A statement's time-out bounds the wait for a driver whose every SQL agent answer comes 8 s
# late: 3 s after the deadline the fetch answers 313 and zamo ends as for a lost driver. The
# two sides wait side by side.
installation linux_slow
windows_installation windows_slow
sed -i 's|sample.db)|sample.db,delay=10:8000)|' "$work/linux_slow/lib/tabledef6.2" "$work/windows_slow/lib/tabledef6.2"
answers linux_slow admin "$here/statement_timeout.txt" "$linux/zamo/cpp/zamo" > "$work/timeout.linux" &
answers windows_slow admin "$here/statement_timeout.txt" "$(command -v wine)" -- "$zamo_exe" > "$work/timeout.windows"
wait
grep -q '313 "Query time out error"' "$work/timeout.linux" ||
  { echo "The Linux zamo did not answer the time-out:" >&2; cat "$work/timeout.linux" >&2; status=1; }
same_answers timeout windows_slow
grep -q '2586' "$work/binary_bytes.windows" || { echo "2586 did not come back" >&2; status=1; }
answers windows admin "$here/single_sign_on.txt" "$(command -v wine)" -- "$zamo_exe" > "$work/sso.windows"
if ! grep -q '^I ? 08001 522 "Connection failure (login failed; single sign-on is not available in this build' \
  "$work/sso.windows"; then
  echo "An Init with single sign-on was not refused as it should be:" >&2
  cat "$work/sso.windows" >&2
  status=1
fi
cp -r "$work/windows" "$work/inproc"
rm -f "$work/inproc/log/"*
cp "$msqlib_dll" "$work/inproc/shlib/"
# The library first; its process entry follows, as the fallback.
printf 'msqlib d msqlib\nmsqlib p ${QVE}/bin/msqlite.exe\naudit p ${QVE}/bin/msqlite.exe\n' > "$work/inproc/lib/ipc_info"
echo '*:*:msqlib(db=${QVE}/data/sample.db,sqllog=${QVE}/log/msqlib.log)' > "$work/inproc/lib/tabledef6.2"
answers inproc clerk "$jobs/clerk.txt" "$(command -v wine)" -- "$zamo_exe" > "$work/inproc.windows"
if ! diff -u "$work/clerk.linux" "$work/inproc.windows" ||
  ! tr -d '\r' < "$work/inproc/log/msqlib.log" | grep -q '^msqlib: fetch pxcus010 company 1$'; then
  echo "The clerk's job on msqlib.dll did not answer as the Linux build does, from the library:" >&2
  cat "$work/inproc/log/"* >&2 2>/dev/null || true
  status=1
fi
cp -r "$work/windows" "$work/utft"
rm -f "$work/utft/log/"*
cp "$work/utft/lib/uxs_mbstore6.2.utft" "$work/utft/lib/uxs_mbstore6.2"
answers utft clerk "$jobs/clerk.txt" "$(command -v wine)" -- "$zamo_exe" > "$work/utft.windows"
if ! grep -q '^zamo exit status 1' "$work/utft.windows" ||
  ! grep -q 'Failed to open shared library icuuc' "$work/utft/log/"*; then
  echo "UTF-T mode without ICU did not end the log-on as it should:" >&2
  cat "$work/utft.windows" "$work/utft/log/"* >&2 2>/dev/null || true
  status=1
fi
exit $status
