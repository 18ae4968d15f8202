#!/usr/bin/env bash
# The real window on Windows: posquill.exe under Wine on a private Xvfb, with its settings in the
# Wine user's AppData\Local\Brindlewick\Posquill, driven by real X input (xdotool). Wine's
# printers are cups-pdf queues of a private cupsd. Checks that the printer box lists them in
# the spooler's order and starts on the default-printer rule, that PRINT ENVELOPE prints the
# envelope where the layout asks (the console print test's PDF check), and that Save Settings
# writes the expected bytes. Leaves a screenshot of the window.
#
# Usage: wine_window.sh --exe posquill.exe [--dll-dir DIR]... [--shot FILE.png] [--keep]
#   --dll-dir: a folder holding DLLs the program needs (Qt's, the compiler's runtime)
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=wine_window
# shellcheck source=../wine_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wine_test_lib.sh"

exe=""
dll_path=""
shot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --dll-dir) dll_path="${dll_path:+$dll_path;}Z:${2//\//\\}"; shift 2 ;;
    --shot) shot=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done

# ---- the environment: fail loudly, never skip ----
[ -f "$exe" ] || die "no such program: $exe"
stock_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
need lpadmin lpstat wine wineserver winepath pdfinfo pdftotext timeout awk Xvfb xdotool \
     import convert tesseract /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf "$stock_ppd" \
     /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf

wine_test_begin window pqwin
export WINEPATH="$dll_path"

# ---- CUPS queues: names in an order of their own, one admitted by each default-printer test ----
start_cupsd
make_queue HL-L2370DW-Lab a "$stock_ppd"
make_queue AlphaOffice b "$stock_ppd"
make_queue BrotherColour c "$stock_ppd"

# ---- an X display of our own (no window manager) ----
start_x 1400x900

# ---- the Wine prefix, with the program's fonts drawn as Liberation fonts ----
start_wine
for font in Arial Helvetica "Segoe UI" Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
  replace_font "$font" "Liberation Sans"
done
replace_font "Times New Roman" "Liberation Serif"
replace_font "Courier New" "Liberation Mono"

# ---- the settings file in the Wine user's profile ----
profile=$(wine_call --silent-is-failure "" "$work/log/wine-calls.log" 60 wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r') ||
  die "Wine could not say the user's profile folder"
profile_unix=$(wine_call --silent-is-failure "" "$work/log/wine-calls.log" 60 winepath -u "$profile" 2>/dev/null) ||
  die "winepath could not turn '$profile' into a Unix path"
[ -d "$profile_unix" ] || die "no profile folder for '$profile'"
settings_dir="$profile_unix/AppData/Local/Brindlewick/Posquill"
mkdir -p "$settings_dir"
settings="$settings_dir/settings.json"
settings_text() {  # PRINTER: the file as the program writes it (CR LF, no final line break)
  printf '%s' '{
  "printer": "'"$1"'",
  "envelope": "#10 (9.5 x 4.125)",
  "blocks": {
    "#10 (9.5 x 4.125)": {
      "from_text": "Jos\u00e9 Zo\u00eb\n123 Main St\nFernhollow, ST 00000",
      "from_size": 10,
      "from_x": 0.5,
      "from_y": 0.4,
      "to_text": "Recipient Name\n456 \u00c9lm Street\nAnytown, ST 00000",
      "to_size": 14,
      "to_x": 4.2,
      "to_y": 2.0,
      "font": "Arial"
    },
    "6-3/4 (6.5 x 3.625)": {
      "from_text": "Your Name\n123 Main St\nFernhollow, ST 00000",
      "from_size": 9,
      "from_x": 0.2,
      "from_y": 0.2,
      "to_text": "Recipient Name\n456 Elm Street\nAnytown, ST 00000",
      "to_size": 11,
      "to_x": 2.4,
      "to_y": 1.5,
      "font": "Arial"
    }
  }
}' | sed 's/$/\r/' | head -c -1
}
settings_text "" >"$settings"

# ---- the program ----
say "starting $(basename "$exe")"
start_window_program "$work/log/program.out" 60 Posquill wine "$exe"
say "window $win: $(xdotool getwindowname "$win")"

# The spooler's order: Wine's printers as its spooler keeps and enumerates them.
spooler=()
while IFS= read -r line; do
  spooler+=("${line##*\\}")
done < <(wine_call --silent-is-failure "" "$work/log/wine-calls.log" 60 \
           wine reg query 'HKLM\System\CurrentControlSet\Control\Print\Printers' 2>/dev/null |
         tr -d '\r' | grep -F 'Printers\')
say "spooler order: ${spooler[*]}"
[ ${#spooler[@]} -eq 3 ] || die "expected Wine to list the 3 queues, it lists: ${spooler[*]}"
# The default-printer rule: the first name holding "L2370" or "Brother", else the first.
default=""
for p in "${spooler[@]}"; do
  case "$p" in *L2370*|*Brother*) default=$p; break ;; esac
done
[ -n "$default" ] || default=${spooler[0]}

shot_png="$work/window.png"
grab() { import -window "$win" "$shot_png" 2>>"$work/log/import.log" || die "screenshot failed"; }
# Where a colour is painted, by the test library's colour finder: the largest patch's centre,
# or (first-row) a point inside the leftmost of the patches along the top rows, as "X Y".
find_colour() {  # COLOUR [first-row]
  if [ "${2:-}" = first-row ]; then
    # A focus ring may take a box's top edge, so patches whose tops are a few pixels apart
    # count as one row; specks inside letters are no box.
    colour_patches "$shot_png" "$1" |
      awk '$5 >= 100 && $2 < 60 { n++; l[n] = $1; t[n] = $2; cy[n] = $7; if (n == 1 || $2 < top) top = $2 }
           END { if (!n) exit 1
                 for (i = 1; i <= n; i++) if (t[i] <= top + 3 && (best == "" || l[i] < l[best])) best = i
                 printf "%d %d\n", l[best] + 20, cy[best] }'
  else
    largest_patch "$shot_png" "$1" | awk '{ print $6, $7 }'
  fi
}
colour_box() {  # COLOUR: "LEFT TOP WIDTH HEIGHT" of the largest patch painted in it
  largest_patch "$shot_png" "$1" | awk '{ print $1, $2, $3, $4 }'
}
# The status line's text, read off the screen: the line is cut out, enlarged and read by OCR.
status_text() {  # of the status line at $status_box
  convert "$shot_png" -crop "$status_box" +repage -colorspace Gray -negate \
          -resize 400% "$work/status.png" &&
    tesseract "$work/status.png" - --psm 7 2>>"$work/log/ocr.log" | tr -s ' \n' ' ' | sed 's/ *$//'
}
click_at() {  # X Y in window coordinates
  xdotool mousemove --window "$win" "$1" "$2" click 1
}
wait_settings() {  # EXPECTED-FILE: until the settings file has exactly those bytes
  for _ in $(seq 100); do cmp -s "$settings" "$1" && return 0; sleep 0.1; done
  return 1
}

wait_until_drawn() {  # the window is drawn once the PRINT button's colour shows
  for _ in $(seq 100); do
    grab
    find_colour '#2D6A2D' >/dev/null && return 0
    sleep 0.2
  done
  die "the window never showed its PRINT ENVELOPE button"
}
wait_until_drawn
read -r save_x save_y < <(find_colour '#404040') || die "no Save Settings button on screen"
read -r print_x print_y < <(find_colour '#2D6A2D')
read -r box_x box_y < <(find_colour '#303030' first-row) || die "no printer box on screen"
read -r sx sy sw sh < <(colour_box '#181818') || die "no status line on screen"
status_box="${sw}x${sh}+${sx}+${sy}"
say "Save Settings at ($save_x, $save_y), PRINT ENVELOPE at ($print_x, $print_y), printer box at ($box_x, $box_y)"
[ -n "$shot" ] && cp "$shot_png" "$shot"

# ---- the printer box starts on the default-printer rule: Save Settings writes it ----
settings_text "$default" >"$work/expected.json"
click_at "$save_x" "$save_y"
wait_settings "$work/expected.json" ||
  { od -c "$settings" | head -5 >&2; die "Save Settings did not write the expected bytes with printer $default"; }
say "Save Settings wrote the expected $(wc -c <"$settings") bytes (CR LF, printer $default)"

# ---- PRINT ENVELOPE prints the layout on that printer ----
click_at "$print_x" "$print_y"
wait_pdf "$default"
dpi=$(dpi_of "$stock_ppd"); dpi=${dpi:-300}
{ expect_lines env10 "$dpi" 10 0.5 0.4 "José Zoë" "123 Main St" "Fernhollow, ST 00000"
  expect_lines env10 "$dpi" 14 4.2 2.0 "Recipient Name" "456 Élm Street" "Anytown, ST 00000"; } >"$work/env10.want"
check_pdf env10 "$pdf" 297 684 "Envelope - $label10" "$work/env10.want"
# The stock cups-pdf PPD lists no input slot, so the job says it feeds from the default source.
want_status="Sent to printer: $default (it has no manual feed; the envelope is taken from its default source)"
status=""
for _ in $(seq 20); do
  grab
  status=$(status_text || true)
  # OCR may split a word at a narrow letter pair, so spaces do not count.
  [ "${status// /}" = "${want_status// /}" ] && break
  sleep 0.2
done
[ "${status// /}" = "${want_status// /}" ] || die "the status line reads '$status', not '$want_status'"
say "status line: $status"
[ -n "$shot" ] && cp "$shot_png" "$shot"

# ---- the box's list, by keyboard in the box: its items in the spooler's order ----
# The rule only sets the box's text, so the keys start from its first item: Down, Down, Up,
# Up show items 2, 3, 2 and 1, each checked by what Save Settings writes.
# Keys go through XTEST to the window with the X input focus; with no window manager the
# test gives it that focus itself.
focus_box() { xdotool windowfocus --sync "$win" 2>/dev/null || true; click_at "$box_x" "$box_y"; }
step=0
for move in Down:1 Down:2 Up:1 Up:0; do
  key=${move%%:*} i=${move#*:}
  step=$((step + 1))
  focus_box
  xdotool key "$key"
  settings_text "${spooler[$i]}" >"$work/expected.json"
  click_at "$save_x" "$save_y"
  wait_settings "$work/expected.json" ||
    die "after key $step ($key) the printer box does not show item $((i + 1)) '${spooler[$i]}': $(grep -a '"printer"' "$settings")"
  say "key $step ($key): printer box shows item $((i + 1)), ${spooler[$i]}"
done

stop_pid "$program_pid" TERM
program_pid=""
say "all checks passed"
