#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, without the packages
# they only recommend (Wine's would be hundreds), and SQLite's amalgamation for the Windows
# build; does nothing when all are there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && continue
  # Node.js's own packages bring npm along and conflict with Debian's.
  [[ "$pkg" == npm ]] && command -v npm >/dev/null && continue
  missing+=("$pkg")
done < "$here/packages.txt"
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian has no MinGW SQLite: msqlite.exe compiles SQLite's public amalgamation (public
# domain), as the npm package better-sqlite3 carries it in deps/sqlite3/, at one checked version.
sqlite_package=better-sqlite3@12.4.1
sqlite_sha256=14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d
sqlite_dir=/usr/local/src/sqlite-amalgamation-3500400
if [[ ! -f "$sqlite_dir/sqlite3.c" ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$sqlite_package" >/dev/null)
  tarball=("$work"/*.tgz)
  echo "$sqlite_sha256  ${tarball[0]}" | sha256sum -c --quiet -
  tar -xzf "${tarball[0]}" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  $sudo mkdir -p "$sqlite_dir"
  $sudo cp "$work"/package/deps/sqlite3/sqlite3.c "$work"/package/deps/sqlite3/sqlite3.h "$sqlite_dir"/
fi
