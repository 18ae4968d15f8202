#!/usr/bin/env bash
# Prints envelopes through the real Windows print path: posquill-print (mingw-w64) under Wine,
# whose spooler hands the job to cups-pdf queues of a private cupsd; then reads the PDFs back
# and checks page size, landscape turn, every line's top-left corner and the characters.
#
# Usage: wine_e2e.sh [--source DIR] [--exe posquill-print.exe] [--keep]
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
umask 022  # cupsd's filters run as lp and must read what the test writes

say() { echo "wine_e2e: $*"; }
die() { echo "wine_e2e: FAIL: $*" >&2; exit 1; }

src=$(cd "$(dirname "$0")/../.." && pwd)
exe=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --source) src=$(cd "$2" && pwd); shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done

# ---- the environment: fail loudly, never skip ----
[ "$(id -u)" -eq 0 ] || die "must run as root (cupsd and the cups-pdf backend run as root)"
missing=()
for c in lpadmin lpstat install wine wineserver pdfinfo pdftotext gs timeout awk; do
  command -v "$c" >/dev/null 2>&1 || missing+=("$c")
done
if [ -z "$exe" ]; then
  for c in cmake x86_64-w64-mingw32-g++-posix; do
    command -v "$c" >/dev/null 2>&1 || missing+=("$c")
  done
fi
stock_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
for f in /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf /usr/lib/cups/daemon/cups-exec "$stock_ppd" \
         /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf; do
  [ -e "$f" ] || missing+=("$f")
done
[ -d /etc/cups ] || missing+=(/etc/cups)
[ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (run scripts/install-deps test)"
[ -z "$exe" ] || [ -f "$exe" ] || die "no such exe: $exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-e2e.XXXXXX")
chmod 755 "$work"  # cupsd's filters run as lp and read the spool below it
# cups-pdf reads its settings only from /etc/cups/cups-pdf-INSTANCE.conf, so each queue gets an
# instance of its own named after this run, removed again at the end.
inst="pqe2e$(basename "$work" | tr -dc 'A-Za-z0-9')"
cupsd_pid=""
wineserver_pid=""
server_dir=""
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export CUPS_SERVER="$work/cups.sock"
export HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY  # printing needs no display, and a dead one could stall Wine
mkdir -p "$HOME"

stop_pid() {  # PID SIGNAL: ends a process this script started, waiting up to 10 s before SIGKILL
  local pid=$1 sig=$2
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -"$sig" "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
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

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_wine
  stop_pid "$cupsd_pid" TERM
  rm -f /etc/cups/cups-pdf-"$inst"?.conf
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    # Logs, settings, PDFs and word boxes stay for a look; the 700 MB prefix does not.
    [ "$keep" -eq 1 ] || rm -rf "$WINEPREFIX" "$work/build-win"
    echo "wine_e2e: files kept in $work" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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
mkdir -p "$work/etc" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/pdf" \
         "$work/bin/backend"
chmod 755 "$work/spool" && chmod 1777 "$work/spool/tmp"
# AppArmor profiles attach to /usr/sbin/cupsd and the cups-pdf backend by path and would keep
# them out of these folders, so both run from copies; the other helpers are used in place.
cp /usr/sbin/cupsd "$work/bin/cupsd"
for d in /usr/lib/cups/*; do
  [ "$(basename "$d")" = backend ] || ln -s "$d" "$work/bin/$(basename "$d")"
done
install -m 700 /usr/lib/cups/backend/cups-pdf "$work/bin/backend/cups-pdf"  # 0700: runs as root
cat >"$work/etc/cups-files.conf" <<EOF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
ServerBin $work/bin
DataDir /usr/share/cups
EOF
cat >"$work/etc/cupsd.conf" <<EOF
Listen $CUPS_SERVER
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
"$work/bin/cupsd" -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
cupsd_pid=$!
for _ in $(seq 100); do
  lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
  kill -0 "$cupsd_pid" 2>/dev/null || { cat "$work/log/cupsd.out" "$work/log/error_log" >&2 || true
                                         die "cupsd exited at start"; }
  sleep 0.2
done
lpstat -r 2>/dev/null | grep -q "scheduler is running" || die "cupsd did not come up in 20 s"
say "cupsd running (PID $cupsd_pid)"

# ---- three queues: stock PPD, one that knows the 6-3/4 envelope, one with margins ----
sed '/^\*\(PageSize\|PageRegion\|ImageableArea\|PaperDimension\) Env10\//{p
     s/Env10\/Envelope #10/EnvPersonal\/Envelope 6-3|4/
     s/297 684/261 468/}' "$stock_ppd" >"$work/personal.ppd"
sed 's/^\*ImageableArea Env10\/\(.*\): "0 0 297 684"/*ImageableArea Env10\/\1: "9 27 279 666"/' \
    "$stock_ppd" >"$work/margins.ppd"
grep -q 'EnvPersonal.*261 468' "$work/personal.ppd" || die "could not make the 6-3/4 PPD"
grep -q 'Env10.*"9 27 279 666"' "$work/margins.ppd" || die "could not make the margins PPD"

make_queue() {  # NAME INSTANCE-LETTER PPD
  local name=$1 letter=$2 ppd=$3
  mkdir -p "$work/pdf/$name"
  printf 'Out %s\nAnonDirName %s\nLabel 1\nLog %s\n' \
         "$work/pdf/$name" "$work/pdf/$name" "$work/log" >"/etc/cups/cups-pdf-$inst$letter.conf"
  lpadmin -p "$name" -E -v "cups-pdf:/$inst$letter" -P "$ppd" \
          -o printer-error-policy=abort-job 2>>"$work/log/lpadmin.err" ||
    die "lpadmin could not create $name"
}
make_queue PosquillEnv10 a "$stock_ppd"
make_queue PosquillPersonal b "$work/personal.ppd"
make_queue PosquillMargins c "$work/margins.ppd"
make_queue PosquillStock634 d "$stock_ppd"  # lists no 6-3/4 code; Wine has no user size

# ---- Wine: a persistent wineserver of our own, so it is one known PID from start to end ----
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

# ---- running a job the way the button does ----
win_path() { printf 'Z:%s' "${1//\//\\}"; }

out=""
rc=0
run_print() {  # SETTINGS PRINTER -> $out (CRs dropped), $rc
  set +e
  out=$(timeout 90 wine "$exe" "$(win_path "$1")" "$2" 2>>"$work/log/wine.err")
  rc=$?
  set -e
  out=${out//$'\r'/}
  [ "$rc" -ne 124 ] || die "posquill-print timed out for printer '$2'"
}

wait_pdf() {  # QUEUE -> $pdf
  local q=$1
  for _ in $(seq 150); do
    if [ -z "$(lpstat -W not-completed -o "$q" 2>/dev/null)" ]; then
      pdf=$(find "$work/pdf/$q" -name '*.pdf' | head -1)
      [ -n "$pdf" ] && return 0
    fi
    sleep 0.2
  done
  lpstat -W all -l -o "$q" >&2 || true
  tail -20 "$work/log/error_log" >&2 || true
  die "no PDF from queue $q within 30 s"
}

# JSON settings with one block; texts are given as JSON string contents (\n, \uXXXX).
write_settings() {  # FILE LABEL FROM_TEXT FROM_SIZE FROM_X FROM_Y TO_TEXT TO_SIZE TO_X TO_Y
  cat >"$1" <<EOF
{
  "printer": "",
  "envelope": "$2",
  "blocks": {
    "$2": {
      "from_text": "$3", "from_size": $4, "from_x": $5, "from_y": $6,
      "to_text": "$7", "to_size": $8, "to_x": $9, "to_y": ${10},
      "font": "Arial"
    }
  }
}
EOF
}

# Where each line's character cell should start, in PDF points: the job's own arithmetic at the
# driver's resolution; the physical offsets it subtracts are added back by the device. The font's
# em is the job's font height, whole device pixels.
expect_lines() {  # DPI SIZE X Y LINE... -> tab-separated "left top text em" lines
  local dpi=$1 size=$2 x=$3 y=$4; shift 4
  local i=0 line
  for line in "$@"; do
    awk -v dpi="$dpi" -v pt="$size" -v x="$x" -v y="$y" -v i="$i" -v t="$line" 'BEGIN {
      lh = int(pt * dpi / 72 * 1.25)
      printf "%.3f\t%.3f\t%s\t%.3f\n", int(x * dpi) * 72 / dpi, (int(y * dpi) + i * lh) * 72 / dpi,
             t, int(pt * dpi / 72) * 72 / dpi }'
    i=$((i + 1))
  done
}

# Liberation Sans (what Wine takes for Arial): GDI puts the cell top usWinAscent above the baseline.
CELL_ASCENT=$(awk 'BEGIN { print 1854 / 2048 }')
report=()

check_pdf() {  # NAME PDF PAGE_W PAGE_H TITLE EXPECTED_FILE
  local name=$1 pdf=$2 w=$3 h=$4 title=$5 expected=$6 info
  info=$(pdfinfo "$pdf") || die "$name: pdfinfo cannot read $pdf"
  echo "$info" | grep -q "^Pages: *1$" || die "$name: not one page: $(echo "$info" | grep Pages)"
  echo "$info" | awk -v w="$w" -v h="$h" '/^Page size:/ { ok = ($3 - w < 1 && w - $3 < 1 &&
      $5 - h < 1 && h - $5 < 1) } END { exit !ok }' ||
    die "$name: page is not ${w} x ${h} pt: $(echo "$info" | grep 'Page size')"
  echo "$info" | grep -Eq "^Page rot: *(90|270)$" ||
    die "$name: page not turned to landscape: $(echo "$info" | grep 'Page rot' || echo 'no rotation')"
  [ "$(echo "$info" | sed -n 's/^Title: *//p')" = "$title" ] ||
    die "$name: document name is not '$title': $(echo "$info" | grep Title)"

  # The font's ascent and descent as poppler measures word boxes with them.
  local metrics
  metrics=$(grep -a -o -E '/FontName */[A-Z]+\+[A-Za-z-]+|/Ascent +-?[0-9]+|/Descent +-?[0-9]+' "$pdf" |
            tr -s ' ' | awk '{ print }' | sort -u)
  echo "$metrics" | grep -q LiberationSans ||
    die "$name: Arial did not come out as Liberation Sans (fonts-liberation installed?): $metrics"
  [ "$(echo "$metrics" | grep -c Ascent)" -eq 1 ] && [ "$(echo "$metrics" | grep -c Descent)" -eq 1 ] ||
    die "$name: expected one embedded font, found: $metrics"
  local asc desc
  asc=$(echo "$metrics" | awk '/Ascent/ { print $2 }')
  desc=$(echo "$metrics" | awk '/Descent/ { print $2 }')

  pdftotext -bbox "$pdf" "$work/$name.bbox.html" || die "$name: pdftotext failed"
  local result status=0
  result=$(awk -F'\t' -v asc="$asc" -v desc="$desc" -v cell="$CELL_ASCENT" '
    FNR == NR { want_x[$3] = $1; want_y[$3] = $2; want_em[$3] = $4; order[++n] = $3; next }
    /<word / {
      match($0, /xMin="[^"]*"/); x0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /yMin="[^"]*"/); y0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /yMax="[^"]*"/); y1 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      t = $0; sub(/^.*">/, "", t); sub(/<\/word>.*$/, "", t)
      gsub(/&amp;/, "\\&", t); gsub(/&lt;/, "<", t); gsub(/&gt;/, ">", t); gsub(/&quot;/, "\"", t)
      key = sprintf("%.2f", y0)
      if (key != last) { m++; lx[m] = x0; ly0[m] = y0; ly1[m] = y1; lt[m] = t; last = key }
      else lt[m] = lt[m] " " t
    }
    END {
      bad = 0
      for (i = 1; i <= n; i++) {
        found = 0
        for (j = 1; j <= m; j++) if (lt[j] == order[i]) { found = j; break }
        if (!found) { printf "MISSING\t%s\n", order[i]; bad = 1; continue }
        fs = (ly1[found] - ly0[found]) / ((asc - desc) / 1000)
        top = ly0[found] + asc / 1000 * fs - cell * fs
        dx = lx[found] - want_x[order[i]]; dy = top - want_y[order[i]]; dem = fs - want_em[order[i]]
        ok = (dx < 1 && dx > -1 && dy < 1 && dy > -1 && dem < 0.25 && dem > -0.25)
        if (!ok) bad = 1
        printf "%s\tasked (%.2f, %.2f) em %.2f got (%.2f, %.2f) em %.2f off (%+.2f, %+.2f)\t%s\n",
               ok ? "ok" : "OFF", want_x[order[i]], want_y[order[i]], want_em[order[i]],
               lx[found], top, fs, dx, dy, order[i]
      }
      if (m != n) { printf "LINES\tasked %d, found %d\n", n, m; bad = 1 }
      exit bad
    }' "$expected" "$work/$name.bbox.html") || status=$?
  echo "$result" | sed "s/^/wine_e2e: $name: /"
  report+=("$name"$'\n'"$result")
  [ "$status" -eq 0 ] || die "$name: text not where or as large as asked, or not the same characters"
}

# QUEUE NAME WIDTH HEIGHT LABEL: prints NAME.json on QUEUE and checks the PDF against NAME.want.
print_and_check() {
  local queue=$1 name=$2
  run_print "$work/$name.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $queue" ] ||
    die "printing on $queue: exit $rc, said: $out"
  wait_pdf "$queue"
  check_pdf "$name" "$pdf" "$3" "$4" "Envelope - $5" "$work/$name.want"
}

dpi_of() { sed -n 's/^\*DefaultResolution: *\([0-9]*\)dpi.*/\1/p' "$1" | head -1; }

# ---- 1: #10 on the stock PPD (paper code 20), non-ASCII addresses ----
label10='#10 (9.5 x 4.125)'
write_settings "$work/env10.json" "$label10" \
  'Caf\u00e9 Zo\u00eb\n12 rue de l\u2019\u00c9glise\n75004 Paris' 10 0.25 0.57 \
  'J\u00fcrgen Ma\u00df\nGro\u00dfe Stra\u00dfe 5\n50667 K\u00f6ln' 12 3.9 1.8
dpi=$(dpi_of "$stock_ppd"); dpi=${dpi:-300}
{ expect_lines "$dpi" 10 0.25 0.57 "Café Zoë" "12 rue de l’Église" "75004 Paris"
  expect_lines "$dpi" 12 3.9 1.8 "Jürgen Maß" "Große Straße 5" "50667 Köln"; } >"$work/env10.want"
print_and_check PosquillEnv10 env10 297 684 "$label10"

# ---- 2: 6-3/4 on a PPD that lists EnvPersonal (paper code 38) ----
label634='6-3/4 (6.5 x 3.625)'
write_settings "$work/personal.json" "$label634" \
  'Your Name\n123 Main St\nFernhollow, ST 00000' 9 0.2 0.2 \
  'Recipient Name\n456 Elm Street\nAnytown, ST 00000' 11 2.4 1.5
dpi=$(dpi_of "$work/personal.ppd"); dpi=${dpi:-300}
{ expect_lines "$dpi" 9 0.2 0.2 "Your Name" "123 Main St" "Fernhollow, ST 00000"
  expect_lines "$dpi" 11 2.4 1.5 "Recipient Name" "456 Elm Street" "Anytown, ST 00000"; } \
  >"$work/personal.want"
print_and_check PosquillPersonal personal 261 468 "$label634"

# ---- 3: #10 on a printer with margins: non-zero physical offsets are subtracted ----
write_settings "$work/margins.json" "$label10" \
  'Margin Sender\n1 Edge Road' 10 0.5 0.4 \
  'Margin Recipient\n2 Offset Lane\nPrintable Area' 14 4.2 2.0
dpi=$(dpi_of "$work/margins.ppd"); dpi=${dpi:-300}
{ expect_lines "$dpi" 10 0.5 0.4 "Margin Sender" "1 Edge Road"
  expect_lines "$dpi" 14 4.2 2.0 "Margin Recipient" "2 Offset Lane" "Printable Area"; } \
  >"$work/margins.want"
print_and_check PosquillMargins margins 297 684 "$label10"

# ---- 3b: 6-3/4 on the stock PPD: the driver swaps the user size for another page ----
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
sleep 1
[ -z "$(lpstat -W all -o 2>/dev/null | sed -n 4p)" ] || die "more jobs than the three prints: $(lpstat -W all -o)"
pdfs=$(find "$work/pdf" -name '*.pdf' | wc -l)
[ "$pdfs" -eq 3 ] || die "expected exactly 3 PDFs, found $pdfs"

# ---- nothing of the run may outlive it ----
stop_wine
stop_pid "$cupsd_pid" TERM
cupsd_pid=""
wine_left() {  # the PIDs of Wine processes still running in this run's prefix
  local env_file p
  for env_file in /proc/[0-9]*/environ; do
    p=${env_file#/proc/}; p=${p%/environ}
    case "$(readlink "/proc/$p/exe" 2>/dev/null)" in /usr/lib/wine/*) ;; *) continue ;; esac
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$env_file" 2>/dev/null && printf ' %s' "$p"
  done
  return 0
}
for _ in $(seq 25); do [ -z "$(wine_left)" ] && break; sleep 0.2; done
[ -z "$(wine_left)" ] || die "Wine processes of this run outlived its wineserver:$(wine_left)"
say "all checks passed"
