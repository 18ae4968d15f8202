#!/usr/bin/env bash
# Print servers that go wrong: posquill-print against a stand-in (cups_stand_in.py) in front of
# a private cupsd, which injects one fault at a chosen IPP operation and forwards the rest.
# Every fault row must end in exit 1 with its own words (never "Sent to printer"), within the
# job's deadline, and leave no job not completed in cupsd: a job created before the fault is
# cancelled. The 401 rows run on a terminal (script), where libcups would ask for a password.
# Each row is reported (words, seconds, jobs left); the test fails if any row failed.
#
# Usage: cups_faults.sh --tool posquill-print [--rows REGEX] [--keep]
# --rows runs only the rows whose names match REGEX.
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=cups_faults
# shellcheck source=cups_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cups_test_lib.sh"

tool="" only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --rows) only=$2; shift 2 ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -x "$tool" ] || die "no posquill-print given (--tool)"
need script timeout cancel

# Connect (5 s) and all answers (20 s), with room to start and to cancel; a run that is still
# going at LIMIT is ended and fails.
DEADLINE=30 LIMIT=45

cups_test_begin cups-faults
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_cupsd
write_ppd "$work/fault.ppd" 300 "Letter:612:792 Env10:297:684" "Auto Manual" no
make_queue PqFault a "$work/fault.ppd"
settings_10 env10 300
cupsd_socket=$CUPS_SERVER server="$work/stand-in.sock"
# The terminal's input never ends and never types anything, as a user who walked away.
mkfifo "$work/tty-in"
exec {tty_in}<>"$work/tty-in"

words_of() {  # KEY: the description posquill-print gives after "Print failed:"
  case "$1" in
    silent) echo "The CUPS print server $server stopped answering." ;;
    lost) echo "The connection to the CUPS print server $server was lost." ;;
    password) echo "The CUPS print server $server asks for a password, which Posquill cannot give." ;;
    forbidden) echo "The CUPS print server $server refused the request (forbidden)." ;;
    failed) echo "The CUPS print server $server failed while handling the request." ;;
    garbage) echo "The answer from $server was not from a print server." ;;
    redirect) echo "The CUPS print server $server kept redirecting the request." ;;
  esac
}

# What a print asks before Create-Job: the printer's attributes (or the server's list).
lookups=Get-Printer-Attributes,CUPS-Get-Printers,CUPS-Get-Default
# NAME;FAULT;OPERATIONS;RUNS;TERMINAL;JOB (cupsd creates one before the fault);WORDS (keys, |: or)
# The first row proves the stand-in a faithful go-between: without a fault the envelope prints.
rows=(
  "no fault;pass;any;1;no;yes;sent"
  "stall mid-document;stall;Send-Document;1;no;yes;silent"
  "cut at Send-Document;cut;Send-Document;20;no;yes;lost"
  "Create-Job answer held back;hold-answer;Create-Job;1;no;yes;silent"
  "Create-Job answer lost;lose-answer;Create-Job;1;no;yes;lost"
  "301 to itself;redirect;any;1;no;no;redirect|silent"
  "401 at the printer lookup;401;$lookups;1;yes;no;password"
  "401 at Create-Job;401;Create-Job;1;yes;no;password"
  "403 at Create-Job;403;Create-Job;1;no;no;forbidden"
  "500 at the printer lookup;500;$lookups;1;no;no;failed"
  "500 at Create-Job;500;Create-Job;1;no;no;failed"
  "garbage at the printer lookup;garbage;$lookups;1;no;no;garbage"
  "garbage at Create-Job;garbage;Create-Job;1;no;no;garbage"
)

not_completed() { lpstat -W not-completed -o 2>/dev/null | wc -l; }
all_jobs() { lpstat -W all -o 2>/dev/null | wc -l; }

# FAULT OPERATIONS TERMINAL -> $out (stdout, without carriage returns), $rc, $took, $injected
run_once() {
  local start
  rm -f "$server"
  python3 "$(dirname "${BASH_SOURCE[0]}")/cups_stand_in.py" "$server" "$cupsd_socket" "$1" "$2" \
    >"$work/log/stand-in.out" 2>&1 &
  program_pid=$!  # ended by the clean-up too
  for _ in $(seq 50); do [ -S "$server" ] && break; sleep 0.1; done
  [ -S "$server" ] || die "the stand-in did not start: $(cat "$work/log/stand-in.out")"
  start=$(date +%s.%N)
  set +e
  if [ "$3" = yes ]; then
    out=$(CUPS_SERVER=$server script -qec "$(printf '%q ' timeout --foreground -k 5 "$LIMIT" \
          "$tool" "$work/env10.json" PqFault) 2>>$(printf %q "$work/log/tool.err")" /dev/null \
          <&"$tty_in" | tr -d '\r')
  else
    out=$(CUPS_SERVER=$server timeout -k 5 "$LIMIT" "$tool" "$work/env10.json" PqFault \
          2>>"$work/log/tool.err")
  fi
  rc=$?
  set -e
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  stop_pid "$program_pid" TERM; program_pid=""
  injected=$(grep -c "^fault " "$work/log/stand-in.out" || true)
  cat "$work/log/stand-in.out" >>"$work/log/stand-in.all"
}

failed_rows=() ran=0
for row in "${rows[@]}"; do
  IFS=';' read -r name fault ops runs terminal job keys <<<"$row"
  [[ "$name" =~ $only ]] || continue
  ran=$((ran + 1))
  wanted=() want_rc=1
  IFS='|' read -ra wanted_keys <<<"$keys"
  for key in "${wanted_keys[@]}"; do wanted+=("Print failed:"$'\n'"$(words_of "$key")"); done
  [ "$keys" != sent ] || wanted=("Sent to printer: PqFault") want_rc=0
  declare -A seen=() why=()  # outputs with their counts; the ways the row failed
  worst=0 left=0
  for _ in $(seq "$runs"); do
    jobs_before=$(all_jobs)
    run_once "$fault" "$ops" "$terminal"
    # A cancelled job is done when the tool ends; a printed one within cups-pdf's 30 s.
    for _ in $(seq "$([ "$fault" = pass ] && echo 150 || echo 15)"); do
      [ "$(not_completed)" -eq 0 ] && break; sleep 0.2
    done
    now_left=$(not_completed) created=$(($(all_jobs) - jobs_before))
    [ "$rc" -ne 124 ] || out="(still running after $LIMIT s)${out:+, having said: $out}"
    seen["exit $rc: ${out//$'\n'/ }"]=$((${seen["exit $rc: ${out//$'\n'/ }"]:-0} + 1))
    worst=$(awk -v a="$worst" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
    left=$((left + now_left))
    ok=0
    for w in "${wanted[@]}"; do [ "$out" = "$w" ] && ok=1; done
    [ "$rc" -eq "$want_rc" ] && [ "$ok" -eq 1 ] || why["words"]=1
    awk -v t="$took" -v d="$DEADLINE" 'BEGIN { exit !(t <= d) }' || why["over $DEADLINE s"]=1
    [ "$now_left" -eq 0 ] || why["jobs left"]=1
    [ "$injected" -gt 0 ] || [ "$fault" = pass ] || why["the stand-in never injected the fault"]=1
    [ "$fault" != pass ] || compgen -G "$work/pdf/PqFault/*.pdf" >/dev/null || why["no PDF came out"]=1
    if [ "$job" = yes ]; then
      [ "$created" -ge 1 ] || why["cupsd never created the job the fault should come after"]=1
    else
      [ "$created" -eq 0 ] || why["a job was created"]=1
    fi
    cancel -a >/dev/null 2>&1 || true  # the next row starts with an empty queue
  done
  say "$name: at most $worst s, $left job(s) left"
  for o in "${!seen[@]}"; do say "  ${seen[$o]}x $o"; done
  if [ ${#why[@]} -gt 0 ]; then
    say "  FAILED: $(printf '%s; ' "${!why[@]}")"
    say "  wanted exit $want_rc and: $(printf '%s / ' "${wanted[@]//$'\n'/ }" | sed 's| / $||')"
    failed_rows+=("$name")
  fi
  unset seen why
done
[ ${#failed_rows[@]} -eq 0 ] || die "${#failed_rows[@]} of $ran rows failed: $(printf '%s; ' "${failed_rows[@]}")"
say "all $ran rows passed"
