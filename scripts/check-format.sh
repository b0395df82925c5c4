#!/usr/bin/env bash
# Checks that the C and C++ sources keep the project's layout (.clang-format at the root, and
# the converter library's own dialect in lib/mb/utft). Generated tables are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v -E '^lib/mb/utft/RuntimeRepertoire/(.*_Data\.cpp|RepertoireData\.h)$')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/zamo-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/zamo-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/zamo-format.$$
  echo "run: clang-format -i <file> (the settings are in .clang-format)" >&2
  exit 1
fi
rm -f /tmp/zamo-format.$$
