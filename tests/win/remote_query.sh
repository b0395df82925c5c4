#!/usr/bin/env bash
# A remote log-on from zamo.exe: through the login daemon of the Linux stand-ins' site
# (scripts/remote-site.sh, whose root holds the classic sample installation), whose boot
# program starts the file server and the Linux msqlite; a session runs a query there. The
# answers must equal the Linux zamo's to the same job but for line ends and version strings.
#   remote_query.sh LINUX_BUILD ZAMO_EXE UXSCONVERT_DLL LOGIN_PASSWORD_EXE SITE
set -euo pipefail
linux=$1 zamo_exe=$2 converter_dll=$3 login_password_exe=$4 site=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

port=$(head -n 1 "$site/kelologind.port")
password=$(wine "$login_password_exe" s3cret </dev/null | tr -d '\r')
cat > "$work/job.txt" <<JOB
init QVE=$site/qve;QVE_HOSTNAME=127.0.0.1;QVE_PROTOCOL=kelologin;QVE_PORT=$port;QVE_OSUSER=alice;QVE_OSPASSWORD='$password'
start main
prepare 1 SELECT cusno, name, city FROM pxcus010 WHERE city = 'Amsterdam' ORDER BY cusno
execute 1
fetch 1 all
close 1
stop 1
exit
JOB

# The local roots hold only what the program needs before Init: the installation is remote.
local_root() {
  cp -r "$linux/sample/qve-classic" "$work/$1"
  rm -rf "$work/$1/lib/user" "$work/$1/dd" "$work/$1/log/"*
}
local_root linux
local_root windows
rm -f "$work/windows/shlib/"*
cp "$converter_dll" "$work/windows/shlib/"

answers() {
  local side=$1
  shift
  QVE="$work/$side" QVE_USER=admin USE_LOGFILE=1 "$linux/peers/client/zamo-client" --timeout 60000 --zamo "$@" \
    < "$work/job.txt" 2>&1 | tr -d '\r' | sed -E 's/s"zamo [^"]*"/s"zamo"/g' || true
}
answers linux "$linux/zamo/cpp/zamo" > "$work/linux.answers"
answers windows "$(command -v wine)" -- "$zamo_exe" > "$work/windows.answers"
if ! grep -q '^X !' "$work/linux.answers" || ! grep -q 'Amsterdam' "$work/linux.answers"; then
  echo "The Linux run of the remote query did not come to its end" >&2
  cat "$work/linux.answers" >&2
  exit 1
fi
if ! diff -u "$work/linux.answers" "$work/windows.answers"; then
  echo "The Windows answers to the remote query differ from the Linux ones (above)" >&2
  cat "$work/windows/log/"* "$site"/*.log >&2 2>/dev/null || true
  exit 1
fi
