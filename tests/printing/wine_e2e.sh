#!/usr/bin/env bash
# Prints envelopes through the real Windows print path: posquill-print (mingw-w64) under Wine,
# whose spooler hands the job to cups-pdf queues of a private cupsd; then reads the PDFs back
# and checks page size, landscape turn, every line's top-left corner and the characters.
# Wine's PostScript driver reads each queue's PPD: on PPDs whose input slots carry real code
# (two written here, and two real laser printers' PPDs from Debian's driver packages, HP
# LaserJet P2055 with its "Tray1_Man" and Lexmark T640, taken by scripts/driver-ppds) it also
# reads the PostScript the driver made, as the private cupsd keeps it, for the hand-feed slot's
# own code and one page size request of the envelope's size; on PPDs without a manual slot the
# status line must say that the envelope comes from the default source.
#
# With --preview-check it also renders each printed page at 90 pixels to the inch and compares
# every line's ink with the preview of the same settings (preview-print-check; a .exe runs
# through this build's wine-run, given as --wine-run, whose prefix `wine-run --start` made;
# Qt's offscreen platform there knows the font Wine prints Arial in only as Liberation Sans).
#
# Usage: wine_e2e.sh [--source DIR] [--exe posquill-print.exe] [--keep]
#                    [--preview-check PROGRAM [--wine-run WINE_RUN]]
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=wine_e2e
# shellcheck source=../wine_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wine_test_lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
exe=""
preview_check=""
wine_run=""
while [ $# -gt 0 ]; do
  case "$1" in
    --source) src=$(cd "$2" && pwd); shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --preview-check) preview_check=$2; shift 2 ;;
    --wine-run) wine_run=$2; shift 2 ;;
    *) die "unknown argument: $1" ;;
  esac
done

# ---- the environment: fail loudly, never skip ----
stock_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
need lpadmin lpstat cupstestppd install wine wineserver pdfinfo pdftotext pdftoppm gs timeout awk \
     /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf /usr/lib/cups/daemon/cups-exec "$stock_ppd" \
     /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf /etc/cups
[ -n "$exe" ] || need cmake x86_64-w64-mingw32-g++-posix
[ -z "$exe" ] || [ -f "$exe" ] || die "no such exe: $exe"
[ -z "$preview_check" ] || [ -f "$preview_check" ] || die "no such program: $preview_check"
case "$preview_check" in *.exe) [ -x "$wine_run" ] || die "a Windows preview-print-check needs --wine-run" ;; esac

# The real drivers' PPDs, kept in the user's cache across runs (the test's own HOME is fresh).
driver_ppds=${POSQUILL_CACHE:-${HOME:-/root}/.cache/posquill}/driver-ppds
"$src/scripts/driver-ppds" "$driver_ppds" >/dev/null || die "could not get the drivers' PPDs"
hp_ppd=$driver_ppds/hp-laserjet_p2055_series-ps.ppd
lexmark_ppd=$driver_ppds/Lexmark-T640-Postscript.ppd

wine_test_begin e2e pqe2e
bulky=("$work/build-win")
unset DISPLAY  # printing needs no display, and a dead one could stall Wine

# ---- the Windows program ----
if [ -z "$exe" ]; then
  say "cross-compiling posquill-print"
  gen=(); command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  cmake -S "$src" -B "$work/build-win" "${gen[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.toolchain.cmake" \
        -DPOSQUILL_PRINT_TOOL_ONLY=ON -DPOSQUILL_WERROR=ON >"$work/cmake.log" 2>&1 ||
    { tail -20 "$work/cmake.log" >&2; die "configuring the cross build failed"; }
  cmake --build "$work/build-win" --target posquill-print -j 2 >>"$work/cmake.log" 2>&1 ||
    { tail -30 "$work/cmake.log" >&2; die "cross-compiling posquill-print failed"; }
  exe="$work/build-win/printing/posquill-print.exe"
fi

# ---- a private cupsd, started before any Wine process so Wine sees its queues ----
start_cupsd

# ---- three queues: stock PPD, one that knows the 6-3/4 envelope, one with margins ----
sed '/^\*\(PageSize\|PageRegion\|ImageableArea\|PaperDimension\) Env10\//{p
     s/Env10\/Envelope #10/EnvPersonal\/Envelope 6-3|4/
     s/297 684/261 468/}' "$stock_ppd" >"$work/personal.ppd"
sed 's/^\*ImageableArea Env10\/\(.*\): "0 0 297 684"/*ImageableArea Env10\/\1: "9 27 279 666"/' \
    "$stock_ppd" >"$work/margins.ppd"
grep -q 'EnvPersonal.*261 468' "$work/personal.ppd" || die "could not make the 6-3/4 PPD"
grep -q 'Env10.*"9 27 279 666"' "$work/margins.ppd" || die "could not make the margins PPD"

# Two with input slots that carry code, as a laser printer's PPD has them (Wine numbers the
# slots from 256 and names them by their translation strings): one with a manual slot and a
# multipurpose tray, whose manual slot must be taken; one with only the multipurpose tray.
slots_ppd() {  # OUT SLOT-LINES: the stock PPD with an InputSlot choice, its first slot the default
  { sed '/^\*OpenUI \*Resolution/,$d' "$stock_ppd"
    printf '*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n'
    printf '*DefaultInputSlot: Tray1\n%s\n*CloseUI: *InputSlot\n\n' "$2"
    sed -n '/^\*OpenUI \*Resolution/,$p' "$stock_ppd"; } >"$1"
}
tray1='*InputSlot Tray1/Tray 1: "<</ManualFeed false /MediaPosition 1>> setpagedevice"'
multi='*InputSlot MultiPurpose/Multipurpose Tray: "<</ManualFeed false /MediaPosition 2>> setpagedevice"'
manual='*InputSlot Manual/Manual Feed: "<</ManualFeed true /MediaPosition 3>> setpagedevice"'
slots_ppd "$work/manual.ppd" "$tray1"$'\n'"$multi"$'\n'"$manual"
slots_ppd "$work/multi.ppd" "$tray1"$'\n'"$multi"
for ppd in manual multi; do
  [ "$(grep -c '^\*InputSlot ' "$work/$ppd.ppd")" -ge 2 ] && cupstestppd "$work/$ppd.ppd" \
    >"$work/log/cupstestppd-$ppd.log" 2>&1 || die "could not make the $ppd PPD: $(cat "$work/log/cupstestppd-$ppd.log")"
done

make_queue PosquillEnv10 a "$stock_ppd"
make_queue PosquillPersonal b "$work/personal.ppd"
make_queue PosquillMargins c "$work/margins.ppd"
make_queue PosquillStock634 d "$stock_ppd"  # lists no 6-3/4 code; Wine has no user size
make_queue PosquillManualSlot e "$work/manual.ppd"
make_queue PosquillMultiSlot f "$work/multi.ppd"
# The real printers' queues stay stopped: what Wine hands them is only kept, never filtered.
for q in PosquillHP:"$hp_ppd" PosquillLexmark:"$lexmark_ppd"; do
  lpadmin -p "${q%%:*}" -E -v "cups-pdf:/$inst-unused" -P "${q#*:}" 2>>"$work/log/lpadmin.err" &&
    cupsdisable "${q%%:*}" || die "could not make the stopped queue ${q%%:*}: $(cat "$work/log/lpadmin.err")"
done

# ---- Wine: a persistent wineserver of our own, so it is one known PID from start to end ----
start_wine

# ---- running a job the way the button does ----

out=""
rc=0
run_print() {  # SETTINGS PRINTER -> $out (CRs dropped), $rc
  set +e
  out=$(wine_call --silent-is-failure "" "$work/log/wine.err" 90 wine "$exe" "$(win_path "$1")" "$2" \
        2>>"$work/log/wine.err")
  rc=$?
  set -e
  out=${out//$'\r'/}
  [ "$rc" -ne 124 ] || die "posquill-print timed out for printer '$2'"
}

# What the status line adds for a printer without a manual feed.
no_manual=" (it has no manual feed; the envelope is taken from its default source)"

# QUEUE NAME WIDTH HEIGHT LABEL [NOTE]: prints NAME.json on QUEUE, which must answer
# "Sent to printer: QUEUE" and NOTE, and checks the PDF against NAME.want.
print_and_check() {
  local queue=$1 name=$2
  run_print "$work/$name.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $queue${6:-}" ] ||
    die "printing on $queue: exit $rc, said: $out (expected: Sent to printer: $queue${6:-})"
  wait_pdf "$queue"
  check_pdf "$name" "$pdf" "$3" "$4" "Envelope - $5" "$work/$name.want"
  [ -z "$preview_check" ] || compare_preview "$name" "$pdf"
}

# NAME PDF: the page at 90 pixels to the inch beside the preview of NAME.json.
compare_preview() {
  local name=$1 page="$work/$1-page" result
  pdftoppm -r 90 -png -singlefile "$2" "$page" || die "$name: pdftoppm failed"
  set +e
  case "$preview_check" in
    *.exe) result=$("$wine_run" "$preview_check" -platform offscreen "$(win_path "$work/$name.json")" \
                      "$(win_path "$page.png")" "$dpi" "$(win_path "$work/$name-preview.png")" \
                      "Liberation Sans" 2>&1) ;;
    *) result=$(QT_QPA_PLATFORM=offscreen "$preview_check" "$work/$name.json" "$page.png" "$dpi" \
                  "$work/$name-preview.png" 2>&1) ;;
  esac
  local check_rc=$?
  set -e
  echo "${result//$'\r'/}" | sed "s/^/wine_e2e: $name preview: /"
  [ "$check_rc" -eq 0 ] || die "$name: the preview and the printed page differ (pictures in $work)"
}

ppd_dpi() { dpi=$(dpi_of "$1"); dpi=${dpi:-300}; }  # PPD -> $dpi, the job's resolution

# QUEUE -> $ps: the document of the queue's newest job as Wine handed it to CUPS, which the
# private cupsd keeps (PreserveJobFiles): the PostScript Wine's driver made, what a printer
# driven from Windows would receive.
spooled_ps() {
  local id
  id=$(lpstat -W all -o "$1" 2>/dev/null | sed -n "s/^$1-\([0-9]*\) .*/\1/p" | sort -n | tail -1)
  [ -n "$id" ] || die "no job of $1 in the queue"
  ps=$(printf '%s/spool/d%05d-001' "$work" "$id")
  [ -s "$ps" ] || die "the document of job $id on $1 was not kept ($ps)"
  head -c 11 "$ps" | grep -q '^%!PS-Adobe' || die "job $id on $1 is not PostScript: $(head -c 40 "$ps" | tr -cd '[:print:]')"
}

# PS SLOT CODE: the driver asks for SLOT with the PPD's CODE, and for no other slot; and for one
# page size, the #10 envelope's.
check_ps() {
  local ps=$1 slot=$2 code=$3 slots sizes
  slots=$(grep -a '^%%BeginFeature: \*InputSlot' "$ps" | tr -d '\r' | sort -u)
  [ "$slots" = "%%BeginFeature: *InputSlot $slot" ] ||
    die "$ps: expected the InputSlot $slot, the driver asked: ${slots:-no slot}"
  grep -aqF "$code" "$ps" || die "$ps: the $slot slot's code '$code' is missing"
  [ "$(grep -acF 'setpagedevice' "$ps")" -ge 1 ] || die "$ps: no setpagedevice at all"
  sizes=$(grep -ao '/PageSize *\[[^]]*\]' "$ps" | sed 's/ *\[ */[/; s/ *\]/]/' | tr -s ' ')
  [ "$sizes" = "/PageSize[297 684]" ] ||
    die "$ps: expected one page size request of 297 x 684 pt, found: ${sizes:-none}"
  say "$(basename "$ps"): InputSlot $slot with its code, one page size request $sizes"
}

# ---- 1: #10 on the stock PPD (paper code 20), non-ASCII addresses ----
ppd_dpi "$stock_ppd"
settings_10 env10 "$dpi"
print_and_check PosquillEnv10 env10 297 684 "$label10" "$no_manual"

# ---- 2: 6-3/4 on a PPD that lists EnvPersonal (paper code 38) ----
ppd_dpi "$work/personal.ppd"
settings_634 personal "$dpi"
print_and_check PosquillPersonal personal 261 468 "$label634" "$no_manual"

# ---- 3: #10 on a printer with margins: non-zero physical offsets are subtracted ----
ppd_dpi "$work/margins.ppd"
envelope_job margins "$dpi" "$label10" \
  'Margin Sender\n1 Edge Road' 10 0.5 0.4 \
  'Margin Recipient\n2 Offset Lane\nPrintable Area' 14 4.2 2.0
print_and_check PosquillMargins margins 297 684 "$label10" "$no_manual"

# ---- 3a: PPDs whose slots carry code: the hand-feed slot reaches the printer ----
ppd_dpi "$work/manual.ppd"
settings_10 manual "$dpi"
print_and_check PosquillManualSlot manual 297 684 "$label10"
spooled_ps PosquillManualSlot
check_ps "$ps" Manual "<</ManualFeed true /MediaPosition 3>> setpagedevice"
settings_10 multi "$dpi"
print_and_check PosquillMultiSlot multi 297 684 "$label10"
spooled_ps PosquillMultiSlot
check_ps "$ps" MultiPurpose "<</ManualFeed false /MediaPosition 2>> setpagedevice"

# ---- 3b: real laser printers' PPDs: HP names its hand-feed slot Tray1_Man ("Tray 1 (Manual)"),
# Lexmark has a Manual and a Multipurpose slot ----
ppd_dpi "$hp_ppd"
settings_10 hp "$dpi"
for q in PosquillHP:Tray1_Man:"<</MediaPosition 3 /ManualFeed true>> setpagedevice" \
         PosquillLexmark:Manual:"<</ManualFeed true /MediaPosition 3>>setpagedevice"; do
  queue=${q%%:*} rest=${q#*:}
  run_print "$work/hp.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $queue" ] ||
    die "printing on $queue: exit $rc, said: $out (expected: Sent to printer: $queue)"
  spooled_ps "$queue"
  check_ps "$ps" "${rest%%:*}" "${rest#*:}"
done

# ---- 3c: 6-3/4 on the stock PPD: the driver swaps the user size for another page ----
run_print "$work/personal.json" PosquillStock634
[ "$rc" -eq 1 ] && [ "$(echo "$out" | sed -n 1p)" = "Print failed:" ] &&
  echo "$out" | sed -n 2p | grep -qF "envelope size $label634" ||
  die "6-3/4 on the stock PPD: expected 'Print failed:' naming the envelope, got exit $rc: $out"
say "6-3/4 on the stock PPD: $(echo "$out" | sed -n 2p)"
[ -z "$(lpstat -W all -o PosquillStock634 2>/dev/null)" ] ||
  die "6-3/4 on the stock PPD reached the queue: $(lpstat -W all -o PosquillStock634)"

# ---- 4: a printer that does not exist, and no printer at all ----
run_print "$work/env10.json" "Posquill No Such Printer"
first=$(echo "$out" | sed -n 1p)
second=$(echo "$out" | sed -n 2p)
[ "$rc" -eq 1 ] && [ "$first" = "Print failed:" ] && [ -n "$second" ] ||
  die "unknown printer: expected exit 1 with 'Print failed:' and a reason, got exit $rc: $out"
say "unknown printer: $first $second"
run_print "$work/env10.json" ""
[ "$rc" -eq 1 ] && [ "$out" = "No printer selected." ] ||
  die "empty printer name: expected 'No printer selected.', got exit $rc: $out"
# Nothing to wait for: Wine's spooler hands a job to cupsd before the program's last spooler
# call returns, and run_print waits for the program's end; so the refused prints are over.
[ -z "$(lpstat -W all -o 2>/dev/null | sed -n 8p)" ] || die "more jobs than the seven prints: $(lpstat -W all -o)"
pdfs=$(find "$work/pdf" -name '*.pdf' | wc -l)
[ "$pdfs" -eq 5 ] || die "expected exactly 5 PDFs, found $pdfs"

# ---- nothing of the run may outlive it ----
stop_wine
stop_cupsd
for _ in $(seq 25); do [ -z "$(wine_left)" ] && break; sleep 0.2; done
[ -z "$(wine_left)" ] || die "Wine processes of this run outlived its wineserver:$(wine_left)"
say "all checks passed"
