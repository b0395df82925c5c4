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
client admin < sample/jobs/admin.txt

echo "== the clerk, whose roles show him the Amsterdam customers of company 001"
client clerk < sample/jobs/clerk.txt
