#!/usr/bin/env bash
# Builds the request-reader fuzz target with clang in build/fuzz and runs it for the
# given number of seconds (default 30) on a copy of the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZAMO_FUZZ=ON -DZAMO_BENCH=OFF >/dev/null
cmake --build build/fuzz --target zamo_request_fuzzer -j 6
corpus=build/fuzz/request-corpus
mkdir -p "$corpus"
cp -n zamo/cpp/fuzz/corpus/* "$corpus"/
log=build/fuzz/request-fuzzer.log
# zamo's own error lines for each broken request go to the log; on a finding show its end.
if ! ASAN_OPTIONS=detect_leaks=1 build/fuzz/zamo/cpp/zamo_request_fuzzer -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>"$log"; then
  tail -n 60 "$log"
  exit 1
fi
grep -a -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$log"
