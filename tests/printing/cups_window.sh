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
  echo "$attrs" | grep -Eq "media \(keyword\) = na_number-10_4.125x9.5in" &&
  echo "$attrs" | grep -q "media-source (keyword) = manual" &&
  echo "$attrs" | grep -q "orientation-requested (enum) = landscape" ||
  die "the job's attributes are not the envelope's: $attrs"
pdftotext "$pdf" - 2>/dev/null >/dev/null || die "pdftotext cannot read the page"
[ "$(lpstat -W all -o | wc -l)" -eq 1 ] || die "other jobs than the one printed: $(lpstat -W all -o)"
say "the window printed one #10 envelope on Zebra-Office"

stop_cupsd
CUPS_SERVER="$work/no-server.sock" timeout 120 "$program" withoutAServerPrintingIsNotAvailable ||
  die "the window test without a server failed"
say "all checks passed"
