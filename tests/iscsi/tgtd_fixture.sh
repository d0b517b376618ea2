#!/bin/sh
# A private iSCSI target for one test: tgtd on 127.0.0.1 with a port and a
# control port of its own, one file-backed logical unit, and a clean stop.
#
#   tgtd_fixture.sh start DIR [SIZE]   start it; the LUN's backing file is
#                                      DIR/lun.img (created sparse at SIZE
#                                      bytes, default 64 MiB, when missing)
#   tgtd_fixture.sh stop DIR           stop it again (any number of times)
#
# After start, DIR holds `url` (the LUN's iSCSI URL), `portal` (HOST:PORT),
# `ctl` (the control port), `pid` and `tgtd.log`. Exit 77 when tgtd is not
# installed or cannot run for this user (not root), 1 when it cannot be
# started.
#
# How tgt 1.0.85 keeps instances apart: `-C N` names the management socket
# /run/tgtd/socket.N with its lock file socket.N.lock; a second tgtd on the
# same N exits at once. A portal that cannot be bound does not stop tgtd: it
# runs on with its default portals instead, so the portal list is checked.
# tgtd ignores SIGTERM and SIGINT: it stops by its own command, then SIGKILL.
set -u

TGTD=${TGTD:-/usr/sbin/tgtd}
TGTADM=${TGTADM:-/usr/sbin/tgtadm}
IQN=iqn.2026-12.vyxdiag.test:lun

die() {
  echo "tgtd_fixture: $*" >&2
  exit 1
}

# A random number in [lo, lo + span).
pick() {
  n=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  echo $(($1 + n % $2))
}

adm() {
  "$TGTADM" -C "$ctl" "$@" >/dev/null 2>&1
}

alive() {
  [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null &&
    ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# Waits (bounded) until the pid is gone; true if it is.
gone() {
  i=0
  while [ $i -lt 100 ]; do
    alive "$1" || return 0
    sleep 0.02
    i=$((i + 1))
  done
  return 1
}

stop_instance() {
  ctl=$1 pid=$2
  adm --lld iscsi --op delete --mode target --tid 1 --force
  adm --op delete --mode system
  if ! gone "$pid"; then
    kill -KILL "$pid" 2>/dev/null
    gone "$pid"
  fi
  rm -f "/run/tgtd/socket.$ctl" "/run/tgtd/socket.$ctl.lock"
}

start() {
  dir=$1 size=${2:-67108864}
  [ -x "$TGTD" ] && [ -x "$TGTADM" ] || {
    echo "tgtd not installed: skipped"
    exit 77
  }
  mkdir -p "$dir" || die "cannot make $dir"
  # tgtd's management sockets live here; it makes the folder too, but a
  # fresh machine may not have it yet.
  mkdir -p /var/run/tgtd 2>/dev/null
  [ -w /var/run/tgtd ] || {
    echo "tgtd cannot run for this user (it needs to write /var/run/tgtd): skipped"
    exit 77
  }
  dir=$(cd "$dir" && pwd)
  [ -e "$dir/lun.img" ] || truncate -s "$size" "$dir/lun.img" || die "cannot make the LUN"
  tries=0
  while [ $tries -lt 20 ]; do
    tries=$((tries + 1))
    ctl=$(pick 20000 40000)
    port=$(pick 20000 40000)
    # From the folder itself: the daemon's relative files land there.
    (cd "$dir" && exec setsid "$TGTD" -f -C "$ctl" --iscsi "portal=127.0.0.1:$port" \
      </dev/null >"$dir/tgtd.log" 2>&1) &
    pid=$!
    ready=0
    i=0
    while [ $i -lt 250 ] && alive "$pid"; do
      if "$TGTADM" -C "$ctl" --op show --mode system 2>/dev/null | grep -q 'State: ready'; then
        ready=1
        break
      fi
      sleep 0.02
      i=$((i + 1))
    done
    if [ $ready = 1 ] && "$TGTADM" -C "$ctl" --lld iscsi --op show --mode portal 2>/dev/null |
      grep -qx "Portal: 127.0.0.1:$port,1"; then
      break
    fi
    # Control port or portal taken by someone else: another pair.
    alive "$pid" && stop_instance "$ctl" "$pid"
    wait "$pid" 2>/dev/null
    pid=
  done
  [ -n "$pid" ] || die "no free port pair after $tries tries; see $dir/tgtd.log"
  echo "$pid" >"$dir/pid"
  echo "$ctl" >"$dir/ctl"
  echo "127.0.0.1:$port" >"$dir/portal"
  echo "iscsi://127.0.0.1:$port/$IQN/1" >"$dir/url"
  adm --lld iscsi --op new --mode target --tid 1 --targetname "$IQN" &&
    adm --lld iscsi --op new --mode logicalunit --tid 1 --lun 1 --backing-store "$dir/lun.img" &&
    adm --lld iscsi --op bind --mode target --tid 1 --initiator-address ALL || {
    stop_instance "$ctl" "$pid"
    die "tgtadm could not set up the LUN; see $dir/tgtd.log"
  }
}

stop() {
  dir=$1
  [ -f "$dir/pid" ] && [ -f "$dir/ctl" ] || return 0
  stop_instance "$(cat "$dir/ctl")" "$(cat "$dir/pid")"
  rm -f "$dir/pid"
}

case "${1:-}" in
  start) [ $# -ge 2 ] || die "usage: $0 start DIR [SIZE]"; start "$2" "${3:-}" ;;
  stop) [ $# -ge 2 ] || die "usage: $0 stop DIR"; stop "$2" ;;
  *) die "usage: $0 start DIR [SIZE] | stop DIR" ;;
esac
