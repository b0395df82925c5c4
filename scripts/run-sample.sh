#!/usr/bin/env bash
# zamo's main job: builds zamo, the stand-in client and the sample installation, then, on a
# private copy of the sample installation that the account running it may use, logs on as the
# sample super user and runs, in one session, a filtered and ordered query, a grouped join, a
# parameterised query executed twice, a UNION, an UPDATE and a query that shows it, a
# statement with a syntax error, and the dictionary's answers about a sample table; then logs
# on as the clerk and reads the customers his roles let him see. Each script line is printed
# ("> prepare 1 SELECT ...") with its answer under it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zamo zamo-client sample_installation msqlite >/dev/null
build=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/sample/qve" "$work/qve"
rm -f "$work/qve/log/"*
cp "$work/qve/lib/uxs_mbstore6.2.utft" "$work/qve/lib/uxs_mbstore6.2"
for user in "$work"/qve/lib/user/u/u*; do echo "unixuser: $(id -un)" >> "$user"; done
client() { QVE="$work/qve" QVE_USER="$1" "$build/peers/client/zamo-client" --echo --zamo "$build/zamo/cpp/zamo"; }

echo "== the super user (admin)"
printf '%s\n' version init 'start main' \
  'prepare 1 SELECT cusno, name, city FROM pxcus010 WHERE cusno > 1 ORDER BY name' 'describe 1' \
  'execute 1' 'fetch 1 all' 'close 1' \
  'prepare 1 SELECT c.name, COUNT(*) AS orders FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno GROUP BY c.name ORDER BY c.name' \
  'execute 2' 'fetch 2 all' 'close 2' \
  'prepare 1 SELECT cusno, name FROM pxcus010 WHERE city = ? ORDER BY cusno' \
  'execute 3 Amsterdam' 'fetch 3 all' 'break 3' 'execute 3 Rotterdam' 'fetch 3 all' 'close 3' \
  'prepare 1 SELECT name FROM pxcus010 WHERE city = '"'"'Amsterdam'"'"' UNION SELECT name FROM pxcus010 WHERE cusno < 3' \
  'execute 4' 'fetch 4 all' 'close 4' \
  'prepare 1 UPDATE pxcus010 SET city = '"'"'Haarlem'"'"' WHERE cusno = 2' 'execute 5' 'close 5' \
  'prepare 1 SELECT cusno, city FROM pxcus010 ORDER BY cusno' 'execute 6' 'fetch 6 all' 'close 6' \
  'prepare 1 SELECT cusno FROM pxcus010 WHERE' 'stop 1' \
  'columns pxcus010' 'children pxcus010 12' 'reference pxord400 4' exit | client admin

echo "== the clerk, whose roles show him the Amsterdam customers of company 001"
printf '%s\n' init 'start main' \
  'prepare 1 SELECT cusno, name, city FROM pxcus010 ORDER BY cusno' 'execute 1' 'fetch 1 all' 'close 1' \
  'stop 1' exit | client clerk
