# Shared by the Wine tests (printing/wine_e2e.sh, app/wine_window.sh,
# packaging/installer_wine.sh) and by the build's wine-run: a work folder with a Wine prefix of
# the test's own, a private wineserver, an X display (Xvfb, with a window manager where asked)
# and one clean-up that ends all of it by PID and removes what the test made; the one place
# where Wine's own hiccups are retried (wine_call, find_window, start_window_program); the one
# colour finder for screenshots; closing a window as a user does. With printing/cupsd_lib.sh (a
# private cupsd with cups-pdf queues) and printing/pdf_checks.sh (the PDF checks), which the
# CUPS tests share. Sourced first; the caller sets test_name.
# A program the test starts itself keeps its PID in program_pid.
# shellcheck shell=bash

# shellcheck source=printing/cupsd_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/printing/cupsd_lib.sh"
# shellcheck source=printing/pdf_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/printing/pdf_checks.sh"

# Under set -e a failing command ends the script; this says which one, so no test stops
# without a word. (Command substitutions run without -e, so what fails inside them is not
# taken for the script's end.)
said_where() {  # LINE COMMAND STATUS
  case $- in *e*) echo "$test_name: FAIL: stopped at line $1: '$2' ended with $3" >&2 ;; esac
}

# Set by wine_test_begin; keep=1 (--keep) leaves the whole work folder, prefix and all.
keep=0
bulky=()  # what goes with the prefix when a failed run's files are kept for a look

wine_test_begin() {  # WORK-NAME INSTANCE-PREFIX
  cupsd_work "$1" "$2"
  wineserver_pid="" server_dir="" xvfb_pid="" wm_pid="" program_pid=""
  export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
  unset WAYLAND_DISPLAY
  trap wine_test_cleanup EXIT
  trap 'exit 130' INT TERM
  set -E
  trap 'said_where "$LINENO" "$BASH_COMMAND" "$?"' ERR
}

wine_test_cleanup() {
  local rc=$?
  trap - EXIT INT TERM ERR
  stop_pid "$program_pid" TERM
  stop_wine
  stop_pid "$wm_pid" TERM
  stop_pid "$xvfb_pid" TERM
  cupsd_cleanup
  if [ -s "$work/log/retries.log" ]; then
    echo "$test_name: retried in this run (Wine's own failures, vanished windows, closes):" \
         "$(wc -l <"$work/log/retries.log")" >&2
    sed 's/^/  /' "$work/log/retries.log" >&2
  fi
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    # Logs, settings, PDFs and screenshots stay for a look; the 700 MB prefix does not.
    [ "$keep" -eq 1 ] || rm -rf "$WINEPREFIX" "${bulky[@]}"
    echo "$test_name: files kept in $work" >&2
  fi
  exit "$rc"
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
  wine_call --any-failure "$work/log/wineboot.log" 180 wine wineboot -i >>"$work/log/wineboot.log" 2>&1 ||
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
  local rc=0
  wine_call --silent-is-failure "" "$work/log/reg.log" 60 \
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$1" /t REG_SZ /d "$2" /f \
    >>"$work/log/reg.log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { tail -5 "$work/log/reg.log" >&2; die "could not map the font $1 to $2 (exit $rc)"; }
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

# ---- Wine's own hiccups: retried here and nowhere else ----
# Now and then Wine fails a call before the program in it has run: `wine reg add` answers
# "Application could not be started ... ShellExecuteEx failed: Internal error.", wineboot ends
# with an error, a program ends at once without a word. Such a call is run again, up to
# WINE_TRIES times in all, the later tries with Wine's errors shown; the output of every try
# that is run again stays in the log, and each retry is said on stderr (RETRY) so that a
# test's report shows how often it was needed. A call that times out is not retried.
WINE_TRIES=3
said_retry() {  # WORDS...: on stderr at once, and again in the test's closing lines
  echo "${test_name:-wine}: RETRY: $*" >&2
  [ -z "${work:-}" ] || echo "$*" >>"$work/log/retries.log"
}
wine_failed_itself() {  # MODE STATUS SECONDS OUT ERR [REPORT]
  local mode=$1 rc=$2 took=$3
  [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || return 1
  [ "$mode" = any ] && return 0
  # Words of Wine's loader and shell, never of a program that ran.
  grep -qaE 'ShellExecuteEx failed|Application could not be started|wine client error|^wine: could not load' \
    "$4" "$5" 2>/dev/null && return 0
  # A program that ran says something (and a test program writes its report); one that
  # ended at once having said nothing never ran.
  [ "$mode" = silent ] && [ "$took" -lt 10 ] && [ ! -s "$4" ] && [ ! -s "$5" ] &&
    { [ -z "${6:-}" ] || [ ! -s "$6" ]; }
}

# wine_call [--any-failure | --silent-is-failure [REPORT]] LOG SECONDS COMMAND...
#   Runs COMMAND (a wine, wineboot or winepath call) under `timeout SECONDS`; its last try's
#   stdout and stderr come out as the command's own, its status is returned. Wine's own failure
#   is told by its words; --any-failure takes every failure for Wine's (wineboot has no other);
#   --silent-is-failure, for a program that always says something when it runs (reg, cmd,
#   winepath, a test program), also a failure within 10 s without a word (nor a line in REPORT,
#   "" for none).
wine_call() {
  local mode=words report=""
  case "$1" in
    --any-failure) mode=any; shift ;;
    --silent-is-failure) mode=silent; report=$2; shift 2 ;;
  esac
  local log=$1 secs=$2 try rc t0 took dir
  shift 2
  dir=${work:-${TMPDIR:-/tmp}}
  local out err
  out=$(mktemp "$dir/.wine-call-out.XXXXXX")
  err=$(mktemp "$dir/.wine-call-err.XXXXXX")
  for try in $(seq "$WINE_TRIES"); do
    rc=0
    t0=$SECONDS
    [ -z "$report" ] || : >"$report"
    if [ "$try" -eq 1 ]; then
      timeout "$secs" "$@" >"$out" 2>"$err" || rc=$?
    else
      WINEDEBUG=err+all timeout "$secs" "$@" >"$out" 2>"$err" || rc=$?
    fi
    took=$((SECONDS - t0))
    [ "$try" -lt "$WINE_TRIES" ] && wine_failed_itself "$mode" "$rc" "$took" "$out" "$err" "$report" ||
      break
    { echo "== ${test_name:-wine}: try $try of '$*' ended with $rc after $took s; run again:"
      cat "$out" "$err"
      [ -z "$report" ] || cat "$report"; } >>"$log"
    said_retry "Wine failed '$*' itself (exit $rc after $took s, try $try):" \
               "$(cat "$out" "$err" | tr -d '\r' | tr -s '\n' ' ' | cut -c1-300)"
  done
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return "$rc"
}

# ---- windows on the test's X display ----
# xdotool's search walks the window tree: a window that goes while it walks makes it die with
# X's BadWindow. Such a search is run again, its error kept in the log.
find_window() {  # XDOTOOL-SEARCH-ARGS...: prints the first window found, or nothing
  local try out rc err="$work/log/.xdotool.err"
  for try in 1 2 3; do
    rc=0
    out=$(xdotool search "$@" 2>"$err") || rc=$?
    grep -q BadWindow "$err" || break
    { echo "== xdotool search $* (try $try) died on a vanished window ($rc):"; cat "$err"; } \
      >>"$work/log/xdotool.log"
    said_retry "xdotool search $* died on a window that went while it looked:" \
               "$(tr -s '\n' ' ' <"$err" | cut -c1-200)"
  done
  cat "$err" >>"$work/log/xdotool.log"
  echo "$out" | head -1
}

visible_windows() {  # the names of the visible windows that have one, for a failure's message
  local w name names=""
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    [ -z "$name" ] || names="$names '$name'"
  done
  echo "${names:- none}"
}

# start_window_program LOG SECONDS TITLE-REGEX COMMAND...
#   Starts COMMAND in the background from $work (program_pid; output appended to LOG) and
#   polls for a visible window whose title matches, for up to SECONDS -> $win. A program that
#   ends with an error before showing it because Wine failed to start it (its words, or an end
#   within 10 s without a word) is started again; any other error, or no window in time, fails
#   the test.
start_window_program() {
  local log=$1 secs=$2 title=$3 try t0 from
  shift 3
  win=""
  for try in $(seq "$WINE_TRIES"); do
    from=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
    t0=$SECONDS
    (cd "$work" && exec "$@") >>"$log" 2>&1 &
    program_pid=$!
    local ended=0 rc=0
    while [ $((SECONDS - t0)) -lt "$secs" ]; do
      win=$(find_window --onlyvisible --name "$title")
      [ -n "$win" ] && return 0
      if [ "$ended" -eq 0 ] && ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" || rc=$?
        ended=1
        # A launcher (the shell's start with a shortcut) hands the program on and ends with 0:
        # the wait for the window goes on.
        [ "$rc" -eq 0 ] || break
      fi
      sleep 0.2
    done
    [ "$ended" -eq 1 ] && [ "$rc" -ne 0 ] ||
      die "no window titled '$title' within $secs s; '$*' $([ "$ended" -eq 1 ] && echo "ended with 0" ||
           echo "still runs"); visible windows:$(visible_windows)"
    program_pid=""
    tail -c +"$from" "$log" >"$work/log/.start.out"
    local took=$((SECONDS - t0))
    [ "$try" -lt "$WINE_TRIES" ] &&
      wine_failed_itself silent "$rc" "$took" "$work/log/.start.out" /dev/null || {
      cat "$work/log/.start.out" >&2
      die "'$*' ended with $rc after $took s without showing a window titled '$title'"
    }
    said_retry "Wine failed to start '$*' (exit $rc after $took s, try $try):" \
               "$(tr -d '\r' <"$work/log/.start.out" | tr -s '\n' ' ' | cut -c1-300)"
  done
}

window_shown() {  # TITLE-REGEX: a visible window of that title is on the display
  [ -n "$(find_window --onlyvisible --name "$1")" ]
}

# close_window WINDOW TITLE-REGEX: closes it as a user does, with Alt+F4 on the keyboard once
# the window is active (a window manager takes the keys and closes it; without one they reach
# the window); if it stays, Alt+F4 sent to the window itself, then the window manager's own
# close. Each gets 20 s, for a loaded machine. Done once no window of that title is shown and
# program_pid (if any) has ended; else the test fails saying what it saw, with a screenshot in
# the work folder. (Sent to the window alone, the keys at times went unheeded: that is now the
# second way, not the only one.)
close_window() {
  local w=$1 title=$2 how gone
  for how in "Alt+F4 on the keyboard" "Alt+F4 again, sent to the window" "the window manager's close"; do
    case "$how" in
      Alt+F4\ on*)
        xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
        xdotool key --clearmodifiers alt+F4 >/dev/null 2>&1 || true ;;
      Alt+F4\ again*)
        xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
        xdotool key --window "$w" alt+F4 >/dev/null 2>&1 || true ;;
      *)
        [ -n "$wm_pid" ] || continue
        wmctrl -i -c "$w" >>"$work/log/wmctrl.log" 2>&1 || true ;;
    esac
    gone=0
    for _ in $(seq 100); do
      if ! window_shown "$title" && { [ -z "$program_pid" ] || ! kill -0 "$program_pid" 2>/dev/null; }; then
        gone=1
        break
      fi
      sleep 0.2
    done
    if [ "$gone" -eq 1 ]; then
      [ "$how" = "Alt+F4 on the keyboard" ] || said_retry "the window '$title' closed only with $how"
      [ -z "$program_pid" ] || wait "$program_pid" 2>/dev/null || true
      program_pid=""
      return 0
    fi
    echo "$test_name: the window stayed after $how; visible windows:$(visible_windows)" >&2
  done
  import -window root "$work/not-closed.png" 2>/dev/null || true
  local running=no
  [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null && running="yes (PID $program_pid)"
  die "the window '$title' did not close; program still running: $running;" \
      "visible windows:$(visible_windows); the screen is in $work/not-closed.png"
}

# ---- the one colour finder ----
# The patches of exactly COLOUR (#rrggbb) in a picture, 8-connected, largest first: one line
# each, "LEFT TOP WIDTH HEIGHT AREA CENTRE-X CENTRE-Y" (the centre of its bounding box).
colour_patches() {  # PNG COLOUR
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
          -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF ~ /^(white|gray\(255\)|srgb\(255,255,255\)|#FFFFFF)$/ {
           split($2, g, /[x+]/)
           printf "%d %d %d %d %d %d %d\n", g[3], g[4], g[1], g[2], $4, g[3] + g[1] / 2, g[4] + g[2] / 2
         }' | sort -k5,5nr
}
largest_patch() {  # PNG COLOUR: the largest patch's line, or fails when the colour is absent
  local p
  p=$(colour_patches "$1" "$2" | head -1)
  [ -n "$p" ] && echo "$p"
}
