#!/usr/bin/env bash
# Installs what is missing, checks the source layout, then builds and runs every test: the release build, short fuzz runs, the sanitizer build, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
scripts/check-format.sh
jobs=$(nproc)
for preset in default fuzz asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
scripts/windows-tests.sh "$jobs"
