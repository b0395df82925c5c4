#!/usr/bin/env bash
# zamo's main job: builds zamo and the stand-in client, starts zamo through the client and
# shows its version.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target zamo zamo-client UxsConvert >/dev/null
build=build/default
printf 'version\nexit\n' | LD_LIBRARY_PATH="$PWD/$build/lib/mb/utft${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$build/peers/client/zamo-client" --zamo "$build/zamo/cpp/zamo"
