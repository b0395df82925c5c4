#!/usr/bin/env bash
# A remote installation on 127.0.0.1 for the Windows build's remote-start tests: the Linux
# stand-ins rexecd and kelologind (from PEERS, a Linux build of this tree) serve a private
# root under SITE, a copy of the classic sample installation with ipc_boot, the file server
# and msqlite in its bin/, and the Wine prefix's services file names their ports as
# KeloRexec and KeloLogin until `stop` puts the saved file back.
#   remote-site.sh start SITE PEERS
#   remote-site.sh stop SITE
# The site's log-on is alice / s3cret, an installation user like the sample's admin.
set -euo pipefail

services=${WINEPREFIX:-$HOME/.wine}/drive_c/windows/system32/drivers/etc/services

# running PID: the process lives (an ended one may stay a zombie until init reaps it).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [[ -n $state && $state != Z ]]
}

# start_daemon NAME PROGRAM: runs it on a port the system picks and waits (10 s at most)
# for the port it prints. Its output goes to files: ctest would wait for an inherited pipe.
start_daemon() {
  local name=$1 program=$2
  env -u QVE_PORT "$program" -c "$site/credentials" -r "$site/qve" -p 0 </dev/null >"$site/$name.port" 2>"$site/$name.log" &
  echo $! >"$site/$name.pid"
  for _ in $(seq 100); do
    if grep -q '^[0-9][0-9]*$' "$site/$name.port"; then
      head -n 1 "$site/$name.port"
      return
    fi
    running "$(cat "$site/$name.pid")" || break
    sleep 0.1
  done
  echo "remote-site: $name did not start: $(cat "$site/$name.log")" >&2
  exit 1
}

start() {
  local missing=0 program
  for program in peers/remote/rexecd peers/remote/kelologind peers/remote/ipc_boot peers/remote/fs_server \
    peers/msqlite/msqlite; do
    if [[ ! -x $peers/$program ]]; then
      echo "remote-site: $peers/$program is missing (cmake --build --preset default --target ${program##*/})" >&2
      missing=1
    fi
  done
  [[ -d $peers/sample/qve-classic ]] || {
    echo "remote-site: $peers/sample/qve-classic is missing (cmake --build --preset default --target sample_installation)" >&2
    missing=1
  }
  ((missing == 0)) || exit 1
  [[ -f $services ]] || { echo "remote-site: no services file at $services" >&2; exit 1; }
  stop_site
  rm -rf "$site"
  mkdir -p "$site"
  cp -r "$peers/sample/qve-classic" "$site/qve"
  rm -f "$site/qve/log/"* "$site/qve/bin/msqlite"
  cp "$site/qve/lib/user/u/uadmin" "$site/qve/lib/user/u/ualice"
  echo "unixuser: $(id -un)" >>"$site/qve/lib/user/u/ualice"
  (umask 077 && echo "alice:s3cret" >"$site/credentials")
  ln -s "$peers/peers/remote/ipc_boot" "$site/qve/bin/ipc_boot"
  ln -s "$peers/peers/remote/ipc_boot" "$site/qve/bin/ipc_boot6.2"
  ln -s "$peers/peers/remote/fs_server" "$site/qve/bin/fs6.2"
  ln -s "$peers/peers/msqlite/msqlite" "$site/qve/bin/msqlite"
  cp -p "$services" "$site/services.saved"
  local rexec login
  rexec=$(start_daemon rexecd "$peers/peers/remote/rexecd")
  login=$(start_daemon kelologind "$peers/peers/remote/kelologind")
  # The first entry of a name counts: earlier ones of these two go.
  grep -v -E '^(KeloRexec|KeloLogin)[[:space:]]' "$site/services.saved" >"$site/services.new" || true
  printf 'KeloRexec %s/tcp\nKeloLogin %s/tcp\n' "$rexec" "$login" >>"$site/services.new"
  cat "$site/services.new" >"$services"
}

stop_site() {
  local pidfile pid command
  for pidfile in "$site"/*.pid; do
    [[ -f $pidfile ]] || continue
    pid=$(cat "$pidfile")
    # Only a daemon of this site: a pid left from an earlier run may name another process now.
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || command=
    if [[ $command != *" -c $site/credentials "* ]]; then
      rm -f "$pidfile"
      continue
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      running "$pid" || break
      sleep 0.1
    done
    rm -f "$pidfile"
  done
  if [[ -f $site/services.saved ]]; then
    cat "$site/services.saved" >"$services"
    rm -f "$site/services.saved"
  fi
}

usage() {
  echo "usage: remote-site.sh start SITE PEERS | stop SITE" >&2
  exit 2
}
site=${2:-}
peers=${3:-}
[[ -n $site ]] || usage
case ${1:-} in
  start)
    [[ -n $peers ]] || usage
    # The site's bin/ links to the programs: a relative name would not hold there.
    peers=$(cd "$peers" && pwd)
    start
    ;;
  stop) stop_site ;;
  *) usage ;;
esac
