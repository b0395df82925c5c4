#!/usr/bin/env bash
# Times 64-byte and 4 KB round trips to an echoing driver: the Linux build over POSIX pipes,
# the Windows build over a named pipe under Wine (in a Wine prefix of its own), and prints
# the ratio. Wine is not Windows: the figures are for comparison only.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=build/default/bench/pipe_roundtrip
windows=build/windows/bench/win_pipe_roundtrip.exe
cmake --build --preset default --target pipe_roundtrip >/dev/null
cmake --build --preset windows --target win_pipe_roundtrip >/dev/null

prefix=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

declare -A posix named
while read -r size us; do posix[$size]=$us; done < <("$linux")
while read -r size us; do named[$size]=${us%$'\r'}; done < <(wine "$windows" </dev/null 2>/dev/null)
for size in 64 4096; do
  awk -v s="$size" -v p="${posix[$size]}" -v w="${named[$size]}" \
    'BEGIN { printf "%5d bytes: POSIX pipe %8.2f us, named pipe under Wine %8.2f us, ratio %.1f\n", s, p, w, w / p }'
done
