#!/usr/bin/env bash
# Builds the Windows preset and runs its tests under Wine, in a Wine prefix of its own that
# is removed afterwards. Wine's services start before the tests and outlive them: started
# from ctest they would keep its output pipe open and ctest would wait for them forever.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

prefix=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap stop_wine EXIT

wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
# The hidden windows need no display; a crashing test program shows no dialog.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1

# The remote-start tests reach the Linux stand-ins of a remote installation
# (scripts/remote-site.sh), built here from the same tree.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target rexecd kelologind ipc_boot fs_server msqlite zamo zamo-client sample_installation
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
