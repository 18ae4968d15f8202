# Shared by the CUPS and the Wine print tests (printing/cups_test_lib.sh, wine_test_lib.sh):
# what every such test needs (its messages, its requirements, ending its own processes by PID)
# and a private cupsd: its own configuration, spool and socket, clients pointed at it through
# CUPS_SERVER, cups-pdf queues each with an instance of its own, the newest PDF of a queue,
# and its clean-up. Sourced first; the caller sets test_name.
# shellcheck shell=bash

umask 022  # cupsd's filters run as lp and must read what the test writes

say() { echo "$test_name: $*"; }
die() { echo "$test_name: FAIL: $*" >&2; exit 1; }

need() {  # COMMAND-OR-/PATH...: fails naming every one that is missing; the tests never skip
  local missing=() x
  for x in "$@"; do
    case "$x" in
      /*) [ -e "$x" ] || missing+=("$x") ;;
      *) command -v "$x" >/dev/null 2>&1 || missing+=("$x") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (run scripts/install-deps test)"
}

# The tests use letters beyond ASCII (and Wine turns Windows file names into Unix ones in the
# locale's character set); without a UTF-8 locale, C.UTF-8 (on every Debian) serves.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

stop_pid() {  # PID SIGNAL: ends a process this script started, waiting up to 10 s before SIGKILL
  local pid=$1 sig=$2
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -"$sig" "$pid" 2>/dev/null || true
  kill -CONT "$pid" 2>/dev/null || true  # a test may have stopped it
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cupsd_work() {  # WORK-NAME INSTANCE-PREFIX: sets work, inst, CUPS_SERVER and HOME
  [ "$(id -u)" -eq 0 ] || die "must run as root (cupsd and the cups-pdf backend run as root)"
  work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-$1.XXXXXX")
  chmod 755 "$work"  # cupsd's filters run as lp and read the spool below it
  mkdir -p "$work/log" "$work/home"
  # cups-pdf reads its settings only from /etc/cups/cups-pdf-INSTANCE.conf, so each queue gets
  # an instance of its own named after this run, removed again at the end.
  inst="$2$(basename "$work" | tr -dc 'A-Za-z0-9')"
  cupsd_pid="" ipp_port="" cupsd_datadir=/usr/share/cups
  export CUPS_SERVER="$work/cups.sock"
  export HOME="$work/home"
}

# start_cupsd [--ipp]: a private cupsd on $CUPS_SERVER; with --ipp also on a loopback port
# ($ipp_port), for ipptool, which reaches a server by its URI only. Its data (drivers' .drv
# files among them) come from $cupsd_datadir, the machine's own unless a test sets another. Started before any Wine
# process, so that Wine sees its queues.
start_cupsd() {
  mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/pdf" \
           "$work/bin/backend"
  chmod 755 "$work/spool" && chmod 1777 "$work/spool/tmp"
  # AppArmor profiles attach to /usr/sbin/cupsd and the cups-pdf backend by path and would keep
  # them out of these folders, so both run from copies; the other helpers are used in place.
  [ -x "$work/bin/cupsd" ] || {
    cp /usr/sbin/cupsd "$work/bin/cupsd"
    for d in /usr/lib/cups/*; do
      [ "$(basename "$d")" = backend ] || ln -s "$d" "$work/bin/$(basename "$d")"
    done
    install -m 700 /usr/lib/cups/backend/cups-pdf "$work/bin/backend/cups-pdf"  # runs as root
  }
  cat >"$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
ServerBin $work/bin
DataDir $cupsd_datadir
CONF
  local listen="Listen $CUPS_SERVER"
  if [ "${1:-}" = --ipp ]; then
    [ -n "$ipp_port" ] || ipp_port=$(python3 -c 'import socket; s = socket.socket()
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    listen+=$'\n'"Listen 127.0.0.1:$ipp_port"
  fi
  cat >"$work/etc/cupsd.conf" <<CONF
$listen
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  "$work/bin/cupsd" -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" \
    >>"$work/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
    kill -0 "$cupsd_pid" 2>/dev/null || { cat "$work/log/cupsd.out" "$work/log/error_log" >&2 || true
                                           die "cupsd exited at start"; }
    sleep 0.2
  done
  lpstat -r 2>/dev/null | grep -q "scheduler is running" || die "cupsd did not come up in 20 s"
  say "cupsd running (PID $cupsd_pid)"
}

stop_cupsd() {
  stop_pid "$cupsd_pid" TERM
  cupsd_pid=""
}

cupsd_cleanup() {  # ends cupsd and removes the queues' cups-pdf instances
  stop_cupsd
  [ -z "${inst:-}" ] || rm -f /etc/cups/cups-pdf-"$inst".conf /etc/cups/cups-pdf-"$inst"?.conf
}

# More lpadmin options for every queue, as a test wants them.
queue_options=()

make_queue() {  # NAME INSTANCE-LETTER PPD: a cups-pdf queue writing its PDFs to $work/pdf/NAME
  local name=$1 letter=$2 ppd=$3
  mkdir -p "$work/pdf/$name"
  printf 'Out %s\nAnonDirName %s\nLabel 1\nLog %s\n' \
         "$work/pdf/$name" "$work/pdf/$name" "$work/log" >"/etc/cups/cups-pdf-$inst$letter.conf"
  lpadmin -p "$name" -E -v "cups-pdf:/$inst$letter" -P "$ppd" \
          -o printer-error-policy=abort-job "${queue_options[@]}" 2>>"$work/log/lpadmin.err" ||
    die "lpadmin could not create $name: $(cat "$work/log/lpadmin.err")"
}

queued() {  # QUEUE: the jobs not completed, one a line
  lpstat -W not-completed -o "$1" 2>/dev/null || true
}

wait_pdf() {  # QUEUE -> $pdf (the newest PDF of the queue)
  local q=$1
  for _ in $(seq 150); do
    if [ -z "$(queued "$q")" ]; then
      pdf=$(ls -t "$work/pdf/$q"/*.pdf 2>/dev/null | head -1 || true)
      [ -n "$pdf" ] && return 0
    fi
    sleep 0.2
  done
  lpstat -W all -l -o "$q" >&2 || true
  tail -20 "$work/log/error_log" >&2 || true
  die "no PDF from queue $q within 30 s"
}
