#!/usr/bin/env bash
# zamo's main job: builds zamo, the stand-in client and the sample installation, then starts
# zamo against the sample installation through the client and shows its version.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zamo zamo-client sample_installation >/dev/null
build=build/default
printf 'version\nexit\n' | QVE="$PWD/$build/sample/qve" "$build/peers/client/zamo-client" --zamo "$build/zamo/cpp/zamo"
