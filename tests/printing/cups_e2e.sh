#!/usr/bin/env bash
# Prints envelopes through CUPS end to end: posquill-print (the window's own print command)
# against cups-pdf queues of a private cupsd, on PPDs written here. Each job's PDF is read
# back (one page, the envelope's size turned to landscape, every line's character cell where
# the print layout puts it, within one device pixel) with the job's attributes as CUPS keeps
# them, and every page is compared with the preview of the same settings. A class prints on
# its first ready member's offer; the hand-feed slot is found by its other names. Then the
# failures, each in its own words: a printer that offers neither the envelope nor custom
# sizes, a stopped queue, a rejecting queue, a printer that is gone, a settings file that
# cannot be read, a server that goes away mid-job (cups_stand_in.py cutting at Send-Document), one that stops
# answering and none at all.
#
# Usage: cups_e2e.sh --tool posquill-print --preview-check preview-print-check [--docs DIR] [--keep]
# --docs DIR writes each envelope's preview beside its printed page as PNGs there.
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=cups_e2e
# shellcheck source=cups_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cups_test_lib.sh"

tool="" preview_check="" docs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --preview-check) preview_check=$2; shift 2 ;;
    --docs) docs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -x "$tool" ] || die "no posquill-print given (--tool)"
[ -x "$preview_check" ] || die "no preview-print-check given (--preview-check)"
need convert /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf

cups_test_begin cups-e2e
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
start_cupsd --ipp

# ---- the printers ----
queue() {  # NAME LETTER DPI SIZES SLOTS CUSTOM [MARGINS]
  write_ppd "$work/$1.ppd" "$3" "$4" "$5" "$6" "${7:-}"
  make_queue "$1" "$2" "$work/$1.ppd"
}
env10=Env10:297:684 personal=EnvPersonal:261:468
queue PqBoth a 300 "Letter:612:792 $env10 $personal" "Auto Manual" no
queue PqCustom b 600 "Letter:612:792 A4:595:842" "Auto Manual" yes
queue PqNeither c 300 "Letter:612:792 A4:595:842" "Auto Manual" no
queue PqMargins d 300 "$env10 Letter:612:792" "Auto Manual" no "18 27 18 9"
queue PqNoManual e 300 "$env10 Letter:612:792" "Upper Lower" no
queue PqStopped f 300 "$env10" "Manual" no
queue PqRejecting g 300 "$env10" "Manual" no
queue PqGone h 300 "$env10" "Manual" no
queue PqBypass i 300 "$env10 Letter:612:792" "Auto MPTray" no
queue PqHpMan j 300 "$env10 Letter:612:792" "Auto Tray2 Tray1_Man" no
# A class whose first member is stopped: its offer is the next, ready member's (PqBoth).
lpadmin -p PqStopped -c PqEnvClass
lpadmin -p PqBoth -c PqEnvClass
cupsenable PqEnvClass
cupsaccept PqEnvClass
cupsdisable PqStopped
cupsreject PqRejecting
lpadmin -x PqGone

out="" rc=0
run_print() {  # SETTINGS PRINTER [TIMEOUT] -> $out, $rc, $took (seconds)
  local start=$SECONDS
  set +e
  out=$(timeout "${3:-60}" "$tool" "$1" "$2" 2>>"$work/log/tool.err")
  rc=$?
  set -e
  took=$((SECONDS - start))
  [ "$rc" -ne 124 ] || die "posquill-print did not end within ${3:-60} s on '$2'"
}

# The document Posquill handed CUPS for the newest job of QUEUE, as the spool keeps it.
sent_document() {  # QUEUE -> $sent
  local id
  id=$(lpstat -W all -o "$1" | awk '{ sub(/.*-/, "", $1); print $1 }' | sort -n | tail -1)
  sent=$(printf '%s/spool/d%05d-001' "$work" "$id")
  [ -f "$sent" ] || die "the spool kept no document for job $id of $1"
}

# Ink of the band [TOP, TOP+H) device pixels of a page image: "left top right bottom", or "none".
band_ink() {  # IMAGE TOP H
  local box
  box=$(convert "$1" -crop "x$3+0+$2" +repage -threshold 50% -trim -format '%@' info: 2>/dev/null)
  case "$box" in
    ''|0x0*|1x1+0+0) echo none ;;
    *) echo "$box" | awk -F'[x+]' -v t="$2" '{ print $3, $4 + t, $3 + $1 - 1, $4 + t + $2 - 1 }' ;;
  esac
}

# NAME PRINTED SENT DPI BANDS: the printed page and the document sent, both at the device's
# resolution, have each line's ink within one device pixel of each other.
check_printed() {
  local name=$1 dpi=$4 top h a b worst=0
  pdftoppm -r "$dpi" -gray -png -singlefile "$2" "$work/$name-printed" || die "$name: pdftoppm failed"
  pdftoppm -r "$dpi" -gray -png -singlefile "$3" "$work/$name-sent" || die "$name: pdftoppm failed"
  while read -r top h; do
    a=$(band_ink "$work/$name-printed.png" "$top" "$h")
    b=$(band_ink "$work/$name-sent.png" "$top" "$h")
    [ "$a" != none ] && [ "$b" != none ] || die "$name: no ink in the band from $top px (printed: $a, sent: $b)"
    worst=$(echo "$a $b $worst" | awk '{ w = $9; for (i = 1; i <= 4; i++) { d = $i - $(i + 4); if (d < 0) d = -d; if (d > w) w = d } print w }')
  done <"$5"
  [ "$worst" -le 1 ] || die "$name: the printed lines lie up to $worst device pixels from what was sent"
  say "$name: printed ink within $worst device pixel of what was sent"
}
# NAME QUEUE MEDIA SOURCE: the job's own attributes, read back from CUPS. The source is also
# named inside media (MEDIA,SOURCE), where a PPD queue reads it.
check_job() {
  local name=$1 attrs media=$3
  attrs=$(job_attributes "$2")
  echo "$attrs" | grep -q "job-name (nameWithoutLanguage) = $5\$" ||
    die "$name: job name is not '$5': $(echo "$attrs" | grep job-name)"
  [ -z "$4" ] || media="$3,$4"
  echo "$attrs" | grep -Eq "^ *media \((1setOf )?keyword\) = $media\$" ||
    die "$name: media is not $media: $(echo "$attrs" | grep -E '^ *media ')"
  if [ -n "$4" ]; then
    echo "$attrs" | grep -q "media-source (keyword) = $4\$" ||
      die "$name: source is not $4: $(echo "$attrs" | grep media-source || echo none)"
  else
    ! echo "$attrs" | grep -q "media-source (keyword)" ||
      die "$name: a source was asked of a printer without a manual feed: $(echo "$attrs" | grep media-source)"
  fi
  echo "$attrs" | grep -q "orientation-requested (enum) = landscape" ||
    die "$name: not landscape: $(echo "$attrs" | grep orientation || echo none)"
  say "$name: job $(echo "$attrs" | grep -E "^ *(media|media-source|orientation-requested) " | tr -s ' ' | tr '\n' ';')"
}

# NAME PDF DPI: the page at 90 pixels to the inch beside the preview of NAME.json.
compare_preview() {
  local name=$1 page="$work/$1-page" result check_rc
  pdftoppm -r 90 -png -singlefile "$2" "$page" || die "$name: pdftoppm failed"
  set +e
  result=$("$preview_check" "$work/$name.json" "$page.png" "$3" "$work/$name-preview.png" 2>&1)
  check_rc=$?
  set -e
  echo "$result" | grep -v QStandardPaths | sed "s/^/$test_name: $name preview: /"
  [ "$check_rc" -eq 0 ] || die "$name: the preview and the printed page differ (pictures in $work)"
  if [ -n "$docs" ] && [[ " env10 personal world " == *" $name "* ]]; then
    convert "$work/$name-preview.png" \( "$page.png" -background '#202020' -gravity north \
            -splice 0x10 -gravity south -splice 0x10 \) -append "$docs/preview-vs-cups-$name.png" ||
      die "$name: cannot write $docs/preview-vs-cups-$name.png"
  fi
}

# NAME: the printed page and the preview, both at 90 pixels to the inch, show the same glyphs
# in the same places: the ink of each, grown by one pixel, covers nearly all ink of the other.
# Lines drawn in another order, or glyphs missing or boxed, leave much uncovered.
compare_glyphs() {
  local name=$1 w h a b uncovered total worst=0
  w=$(identify -format %w "$work/$name-page.png") h=$(identify -format %h "$work/$name-page.png")
  # Inside the envelope's outline, which only the preview draws.
  convert "$work/$name-preview.png" -crop "${w}x${h}+10+10" +repage -shave 3x3 -colorspace Gray \
          -threshold 50% -negate "$work/$name-shown-ink.png"
  convert "$work/$name-page.png" -shave 3x3 -colorspace Gray -threshold 50% -negate "$work/$name-page-ink.png"
  for pair in "shown page" "page shown"; do
    read -r a b <<<"$pair"
    uncovered=$(convert "$work/$name-$a-ink.png" \( "$work/$name-$b-ink.png" -morphology Dilate Square:1 -negate \) \
                -compose Multiply -composite -format '%[fx:round(mean*w*h)]' info:)
    total=$(convert "$work/$name-$a-ink.png" -format '%[fx:round(mean*w*h)]' info:)
    [ "$total" -gt 0 ] || die "$name: no ink on the $a picture"
    worst=$(awk -v u="$uncovered" -v t="$total" -v w="$worst" 'BEGIN { p = 100 * u / t; print (p > w ? p : w) }')
    say "$name: $uncovered of $total ink pixels of the $a picture lie off the other's"
  done
  awk -v w="$worst" 'BEGIN { exit !(w <= 5) }' || die "$name: the printed glyphs are not the preview's (up to $worst% apart)"
}

# QUEUE NAME DPI PAGE_W PAGE_H LABEL MEDIA SOURCE FROM_LINES TO_LINES: prints NAME.json and checks.
print_and_check() {
  local queue=$1 name=$2 dpi=$3 said="Sent to printer: $1"
  [ -n "$8" ] || said="$said (it has no manual feed; the envelope is taken from its default source)"
  run_print "$work/$name.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "$said" ] ||
    die "printing $name on $queue: exit $rc, said: $out"
  wait_pdf "$queue"
  sent_document "$queue"
  check_sheet "$name" "$pdf" "$4" "$5"
  # In the document Posquill sent, each line where the layout puts it, within one device pixel.
  check_lines "$name" "$sent" "$work/$name.want" in-order "$dpi"
  check_printed "$name" "$pdf" "$sent" "$dpi" "$work/$name.bands"
  check_job "$name" "$queue" "$7" "$8" "Envelope - $6"
  compare_preview "$name" "$pdf" "$dpi"
  compare_glyphs "$name"
}

env10_media='na_number-10_4\.125x9\.5in[^,]*'
custom_media='custom_envelope_[0-9.]+x[0-9.]+mm'

# ---- 1: both envelopes on a printer that lists them and a manual slot ----
settings_10 env10 300
print_and_check PqBoth env10 300 684 297 "$label10" "$env10_media" manual
settings_634 personal 300
print_and_check PqBoth personal 300 468 261 "$label634" 'na_personal_3\.625x6\.5in[^,]*' manual

# ---- 2: a printer with neither envelope but custom sizes, at its own 600 dpi ----
settings_10 custom10 600
print_and_check PqCustom custom10 600 684 297 "$label10" "$custom_media" manual
settings_634 custom634 600
print_and_check PqCustom custom634 600 468 261 "$label634" "$custom_media" manual

# ---- 3: hardware margins change nothing: the text counts from the paper's edge ----
settings_10 margins 300
print_and_check PqMargins margins 300 684 297 "$label10" "$env10_media" manual

# ---- 4: no manual slot: the printer's own default source ----
settings_10 nomanual 300
print_and_check PqNoManual nomanual 300 684 297 "$label10" "$env10_media" ""

# ---- 5: beyond Latin: Hebrew and Arabic in their visual order, CJK and accented letters in
# the preview's fallback fonts, all as the preview shows them ----
write_settings "$work/world.json" "$label10" \
  '\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 12\n\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\nCaf\u00e9 \u00c6r\u00f8sk\u00f8bing' 12 0.3 0.3 \
  '\u6771\u4eac\u90fd\u5343\u4ee3\u7530\u533a 1-1\n\u5927\u962a\u5e9c \u3072\u3089\u304c\u306a\n\u0141\u00f3d\u017a \u00d1and\u00fa \u0160koda' 14 3.6 1.6
run_print "$work/world.json" PqBoth
[ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: PqBoth" ] || die "printing world on PqBoth: exit $rc, said: $out"
wait_pdf PqBoth
sent_document PqBoth
check_sheet world "$pdf" 684 297
rm -f "$work/world.bands"
expect_lines world 300 12 0.3 0.3 a b c >/dev/null
expect_lines world 300 14 3.6 1.6 a b c >/dev/null
check_printed world "$pdf" "$sent" 300 "$work/world.bands"
compare_preview world "$pdf" 300
compare_glyphs world

# ---- 6: a class prints on its first ready member's offer; the hand-feed slot by its other
# names (CUPS calls a PPD's MPTray by-pass-tray, HP's Tray1_Man tray-1-man) ----
print_lightly() {  # QUEUE OUTPUT-QUEUE MEDIA SOURCE
  local before
  before=$(find "$work/pdf/$2" -name '*.pdf' | wc -l)
  run_print "$work/env10.json" "$1"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $1" ] || die "printing on $1: exit $rc, said: $out"
  for _ in $(seq 150); do
    [ -z "$(queued "$1")" ] && [ "$(find "$work/pdf/$2" -name '*.pdf' | wc -l)" -gt "$before" ] && break
    sleep 0.2
  done
  [ "$(find "$work/pdf/$2" -name '*.pdf' | wc -l)" -gt "$before" ] || die "$1: no new PDF from $2"
  wait_pdf "$2"
  # One #10 sheet; a class's chain may turn the content on a portrait page rather than mark
  # the page turned, so the sheet's two sides are compared without its rotation.
  pdfinfo "$pdf" | awk '/^Pages:/ { n = $2 } /^Page size:/ { a = $3; b = $5 }
    END { if (a > b) { t = a; a = b; b = t } exit !(n == 1 && a > 296 && a < 298 && b > 683 && b < 685) }' ||
    die "$1: not one #10 sheet: $(pdfinfo "$pdf" | grep -E 'Pages|Page size')"
  check_job "$1" "$1" "$3" "$4" "Envelope - $label10"
}
print_lightly PqEnvClass PqBoth "$env10_media" manual
print_lightly PqBypass PqBypass "$env10_media" by-pass-tray
print_lightly PqHpMan PqHpMan "$env10_media" tray-1-man

jobs_before=$(lpstat -W all -o | wc -l)

# ---- 7: refusals and failures: one message in its own words, no "Sent to printer", nothing
# queued ----
expect_failure() {  # WHAT QUEUE WORDS [TIMEOUT [SETTINGS]]
  run_print "${5:-$work/env10.json}" "$2" "${4:-60}"
  [ "$rc" -eq 1 ] && [ "$out" = "$(printf 'Print failed:\n%s' "$3")" ] ||
    die "$1: expected 'Print failed:' and '$3', got exit $rc: $out"
  say "$1: $(echo "$out" | sed -n 2p) (${took} s)"
}
way_out="Print through the printer's driverless (IPP Everywhere) queue, or use a driver that takes this size."
# Sizes by the names libcups gives them in the user's language (in the C locale it has none
# and gives their dimensions).
LANG=en_US.UTF-8 expect_failure "neither envelope nor custom" PqNeither \
  "The printer takes no paper of the envelope size #10 (9.5 x 4.125): it offers A4, US Letter. $way_out"
expect_failure "stopped queue" PqStopped "The printer PqStopped is stopped: Paused."
expect_failure "rejecting queue" PqRejecting "The printer PqRejecting is not accepting jobs."
expect_failure "printer gone" PqGone \
  "The printer PqGone does not exist on the CUPS print server $CUPS_SERVER."
expect_failure "settings file missing" PqBoth \
  "The settings file $work/none.json cannot be read: it does not exist." 60 "$work/none.json"
expect_failure "settings path a folder" PqBoth \
  "The settings file $work cannot be read: it is a folder." 60 "$work"
[ "$(lpstat -W all -o | wc -l)" -eq "$jobs_before" ] ||
  die "a refused or failed job reached a queue: $(lpstat -W all -o)"

# A server that goes away after the job was created, as the document starts: the job is
# cancelled, so nothing half-sent stays queued.
python3 "$(dirname "${BASH_SOURCE[0]}")/cups_stand_in.py" "$work/cut.sock" "$CUPS_SERVER" \
  cut Send-Document >"$work/log/proxy.out" 2>&1 &
program_pid=$!  # ended by the clean-up too
for _ in $(seq 50); do [ -S "$work/cut.sock" ] && break; sleep 0.1; done
[ -S "$work/cut.sock" ] || die "the cutting proxy did not start"
CUPS_SERVER="$work/cut.sock" expect_failure "server gone mid-job" PqBoth \
  "The connection to the CUPS print server $work/cut.sock was lost."
stop_pid "$program_pid" TERM; program_pid=""
grep -q "fault cut at Send-Document" "$work/log/proxy.out" ||
  die "server gone mid-job: the proxy never cut the connection: $(cat "$work/log/proxy.out")"
[ "$(lpstat -W all -o | wc -l)" -eq $((jobs_before + 1)) ] ||
  die "server gone mid-job: expected the one job it created, found: $(lpstat -W all -o)"
job_attributes PqBoth | grep -q "job-state (enum) = canceled" ||
  die "server gone mid-job: the job it created was not cancelled: $(job_attributes PqBoth | grep job-state)"
[ -z "$(lpstat -W not-completed -o 2>/dev/null)" ] ||
  die "server gone mid-job: a job was left queued: $(lpstat -W not-completed -o)"

# A server that stops answering: the tool gives up within its bounded wait, and once the
# server answers again no job of it is left.
kill -STOP "$cupsd_pid"
expect_failure "server not answering" PqBoth \
  "The CUPS print server $CUPS_SERVER stopped answering." 60
kill -CONT "$cupsd_pid"
[ "$took" -le 30 ] || die "the wait on a silent server took $took s"
sleep 2
[ -z "$(lpstat -W not-completed -o 2>/dev/null)" ] ||
  die "a job was left queued after the server stopped answering: $(lpstat -W not-completed -o)"

# No server at all: printing is not available, in the button's own words.
stop_cupsd
run_print "$work/env10.json" PqBoth
[ "$rc" -eq 1 ] && echo "$out" | grep -q "^Printing is not available" ||
  die "no server: expected 'Printing is not available', got exit $rc: $out"
say "no server: $out"
run_print "$work/env10.json" ""
[ "$rc" -eq 1 ] && echo "$out" | grep -q "^Printing is not available" ||
  die "no server and no printer: expected the unavailability first, got exit $rc: $out"
say "all checks passed"
