#!/usr/bin/env bash
# The real window on Linux printing through CUPS: cups_window_test (Qt Test, offscreen) against
# a private cupsd's cups-pdf queues, then the job it printed read back.
# Usage: cups_window.sh --test PROGRAM [--keep]. Needs root (cupsd and cups-pdf).
set -euo pipefail
test_name=cups_window
# shellcheck source=cups_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cups_test_lib.sh"
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --test) program=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -x "$program" ] || die "no test program given (--test)"

cups_test_begin cups-window
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
start_cupsd --ipp
write_ppd "$work/env.ppd" 300 "Letter:612:792 Env10:297:684 EnvPersonal:261:468" "Auto Manual" no
# CUPS lists its destinations by name; the default-printer rule picks the Brother one, not
# the first.
make_queue Aardvark-Laser a "$work/env.ppd"
make_queue Brother-Envelope b "$work/env.ppd"
make_queue Zebra-Office c "$work/env.ppd"
# A class is a destination too, listed among the printers.
lpadmin -p Zebra-Office -c Office-Class || die "cannot make the class Office-Class"

POSQUILL_TEST_QUEUES="Aardvark-Laser Brother-Envelope Office-Class Zebra-Office" \
POSQUILL_TEST_DEFAULT=Brother-Envelope POSQUILL_TEST_PICK=Zebra-Office \
POSQUILL_TEST_REMOVE=Aardvark-Laser \
  timeout 120 "$program" printsOnThePickedQueue || die "the window test failed"

wait_pdf Zebra-Office
info=$(pdfinfo "$pdf")
echo "$info" | grep -q "^Pages: *1$" || die "not one page: $info"
echo "$info" | grep -Eq "^Page size: *297 x 684 pts" && echo "$info" | grep -Eq "^Page rot: *(90|270)" ||
  die "the page is not a #10 envelope in landscape: $(echo "$info" | grep Page)"
attrs=$(job_attributes Zebra-Office)
echo "$attrs" | grep -q "job-name (nameWithoutLanguage) = Envelope - #10 (9.5 x 4.125)$" &&
  echo "$attrs" | grep -Eq "media \((1setOf )?keyword\) = na_number-10_4.125x9.5in[^,]*,manual$" &&
  echo "$attrs" | grep -q "media-source (keyword) = manual" &&
  echo "$attrs" | grep -q "orientation-requested (enum) = landscape" ||
  die "the job's attributes are not the envelope's: $attrs"
pdftotext "$pdf" - 2>/dev/null >/dev/null || die "pdftotext cannot read the page"
[ "$(lpstat -W all -o | wc -l)" -eq 1 ] || die "other jobs than the one printed: $(lpstat -W all -o)"
say "the window printed one #10 envelope on Zebra-Office"

# No Brother queue left: the server's default, then the user's lpoptions default (an instance
# of a queue is not listed twice).
lpadmin -x Brother-Envelope
lpadmin -d Zebra-Office || die "cannot make Zebra-Office the server's default"
POSQUILL_TEST_QUEUES="Office-Class Zebra-Office" POSQUILL_TEST_DEFAULT=Zebra-Office \
  timeout 120 "$program" startsOnTheDefaultDestination || die "the server's default was not taken"
lpoptions -d Office-Class >/dev/null || die "cannot set the user's default"
lpoptions -p Zebra-Office/thick -o media=na_letter_8.5x11in >/dev/null || die "cannot add an instance"
POSQUILL_TEST_QUEUES="Office-Class Zebra-Office" POSQUILL_TEST_DEFAULT=Office-Class \
  timeout 120 "$program" startsOnTheDefaultDestination || die "the user's default was not taken"
say "the box starts on the server's default, then on the user's"

# A server that accepts and never answers.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/silent.port" 2>"$work/log/silent.err" &
program_pid=$!
for _ in $(seq 50); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
[ -s "$work/silent.port" ] || die "the silent server did not start"
CUPS_SERVER="127.0.0.1:$(cat "$work/silent.port")" timeout 120 "$program" aSilentServerDoesNotHoldTheWindowBack ||
  die "the window test with a silent server failed"
stop_pid "$program_pid" TERM; program_pid=""

stop_cupsd
CUPS_SERVER="$work/no-server.sock" timeout 120 "$program" withoutAServerPrintingIsNotAvailable ||
  die "the window test without a server failed"
say "all checks passed"
