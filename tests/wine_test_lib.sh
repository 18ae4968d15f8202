# Shared by the Wine tests (printing/wine_e2e.sh, app/wine_window.sh,
# packaging/installer_wine.sh): a work folder with a Wine prefix of the test's own, a private
# wineserver, an X display (Xvfb, with a window manager where asked) and one clean-up that ends
# all of it by PID and removes what the test made; with printing/wine_print_lib.sh, a private
# cupsd with cups-pdf queues and the PDF checks. Sourced first; the caller sets test_name.
# A program the test starts itself keeps its PID in program_pid.
# shellcheck shell=bash

umask 022  # cupsd's filters run as lp and must read what the test writes
# shellcheck source=printing/wine_print_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/printing/wine_print_lib.sh"

say() { echo "$test_name: $*"; }
die() { echo "$test_name: FAIL: $*" >&2; exit 1; }

# Wine turns Windows file names into Unix ones in the locale's character set, and the tests
# use letters beyond ASCII; without a UTF-8 locale, C.UTF-8 (on every Debian) serves.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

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

# Set by wine_test_begin; keep=1 (--keep) leaves the whole work folder, prefix and all.
keep=0
bulky=()  # what goes with the prefix when a failed run's files are kept for a look

wine_test_begin() {  # WORK-NAME INSTANCE-PREFIX
  [ "$(id -u)" -eq 0 ] || die "must run as root (cupsd and the cups-pdf backend run as root)"
  work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-$1.XXXXXX")
  chmod 755 "$work"  # cupsd's filters run as lp and read the spool below it
  mkdir -p "$work/log"
  # cups-pdf reads its settings only from /etc/cups/cups-pdf-INSTANCE.conf, so each queue gets
  # an instance of its own named after this run, removed again at the end.
  inst="$2$(basename "$work" | tr -dc 'A-Za-z0-9')"
  cupsd_pid="" wineserver_pid="" server_dir="" xvfb_pid="" wm_pid="" program_pid=""
  export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
  export CUPS_SERVER="$work/cups.sock"
  export HOME="$work/home"
  unset WAYLAND_DISPLAY
  mkdir -p "$HOME"
  trap wine_test_cleanup EXIT
  trap 'exit 130' INT TERM
}

wine_test_cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_pid "$program_pid" TERM
  stop_wine
  stop_pid "$wm_pid" TERM
  stop_pid "$xvfb_pid" TERM
  stop_pid "$cupsd_pid" TERM
  rm -f /etc/cups/cups-pdf-"$inst".conf /etc/cups/cups-pdf-"$inst"?.conf
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    # Logs, settings, PDFs and screenshots stay for a look; the 700 MB prefix does not.
    [ "$keep" -eq 1 ] || rm -rf "$WINEPREFIX" "${bulky[@]}"
    echo "$test_name: files kept in $work" >&2
  fi
  exit "$rc"
}

stop_pid() {  # PID SIGNAL: ends a process this script started, waiting up to 10 s before SIGKILL
  local pid=$1 sig=$2
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -"$sig" "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

start_x() {  # WIDTHxHEIGHT [--wm]: a private Xvfb, with openbox as window manager; sets DISPLAY
  local fd
  exec {fd}>"$work/display"
  Xvfb -displayfd "$fd" -screen 0 "${1}x24" -nolisten tcp >"$work/log/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {fd}>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || die "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
  say "Xvfb on $DISPLAY (PID $xvfb_pid)"
  if [ "${2:-}" = --wm ]; then
    openbox --sm-disable >"$work/log/openbox.log" 2>&1 &
    wm_pid=$!
  fi
}

start_wine() {  # a persistent wineserver of our own (one known PID from start to end), a fresh prefix
  mkdir -p "$WINEPREFIX"
  wineserver -f -p >"$work/log/wineserver.log" 2>&1 &
  wineserver_pid=$!
  # The server works in a folder of its own under /tmp, which it leaves behind with its lock file;
  # it is ready once the socket that clients look for is there.
  for _ in $(seq 100); do
    server_dir=$(readlink "/proc/$wineserver_pid/cwd" 2>/dev/null || true)
    [ -S "$server_dir/socket" ] && break
    kill -0 "$wineserver_pid" 2>/dev/null ||
      { cat "$work/log/wineserver.log" >&2; die "wineserver exited at start"; }
    sleep 0.1
  done
  [ -S "$server_dir/socket" ] || die "wineserver did not open its socket in 10 s"
  say "making the Wine prefix"
  timeout 180 wine wineboot -i >"$work/log/wineboot.log" 2>&1 ||
    { tail -20 "$work/log/wineboot.log" >&2; die "wineboot failed or timed out"; }
}

stop_wine() {
  # SIGINT makes wineserver end every Wine process of this prefix and save the registry.
  stop_pid "$wineserver_pid" INT
  wineserver_pid=""
  case "$server_dir" in
    /tmp/*/server-*) rm -rf "$server_dir"; rmdir "$(dirname "$server_dir")" 2>/dev/null || true ;;
  esac
  server_dir=""
}

replace_font() {  # WINDOWS-NAME LOCAL-NAME: Wine draws the Windows font with the local one
  timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$1" /t REG_SZ /d "$2" /f \
    >>"$work/log/reg.log" 2>&1 || die "could not map the font $1 to $2"
}

win_path() { printf 'Z:%s' "${1//\//\\}"; }

wine_left() {  # the PIDs of Wine processes still running in this run's prefix
  local env_file p
  for env_file in /proc/[0-9]*/environ; do
    p=${env_file#/proc/}; p=${p%/environ}
    case "$(readlink "/proc/$p/exe" 2>/dev/null)" in /usr/lib/wine/*) ;; *) continue ;; esac
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$env_file" 2>/dev/null && printf ' %s' "$p"
  done
  return 0
}
