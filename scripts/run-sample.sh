#!/usr/bin/env bash
# zamo's main job: builds zamo, the stand-in client and the sample installation, then, on a
# private copy of the sample installation that the account running it may use, logs on as
# the sample user, starts a session, prepares and describes two statements over the sample
# dictionary (one of them a grouped join) and closes them, shows a syntax error, stops the
# session, asks the dictionary about a sample table (its columns, the children of its
# combined column, the reference of an order's customer) and exits, printing each answer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zamo zamo-client sample_installation >/dev/null
build=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/sample/qve" "$work/qve"
rm -f "$work/qve/log/"*
cp "$work/qve/lib/uxs_mbstore6.2.utft" "$work/qve/lib/uxs_mbstore6.2"
echo "unixuser: $(id -un)" >> "$work/qve/lib/user/u/uclerk"
printf '%s\n' version init 'start main' \
  'prepare 1 SELECT cusno, name FROM pxcus010 AS SET WITH :rows ROWS' 'describe 1' 'close 1' \
  'prepare 1 SELECT c.name, COUNT(*) AS orders FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno GROUP BY c.name' \
  'describe 2' 'close 2' \
  'prepare 1 SELECT cusno FROM pxcus010 WHERE' 'stop 1' \
  'columns pxcus010' 'children pxcus010 12' 'reference pxord400 4' exit |
  QVE="$work/qve" QVE_USER=clerk "$build/peers/client/zamo-client" --zamo "$build/zamo/cpp/zamo"
