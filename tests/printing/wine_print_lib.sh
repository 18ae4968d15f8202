# Shared by the Wine print tests: a private cupsd with cups-pdf queues and reading a printed PDF
# back. Sourced by tests/wine_test_lib.sh, whose wine_test_begin sets work, inst and
# CUPS_SERVER and whose clean-up ends cupsd_pid.
# shellcheck shell=bash

start_cupsd() {  # a private cupsd, to be started before any Wine process so Wine sees its queues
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
}

make_queue() {  # NAME INSTANCE-LETTER PPD
  local name=$1 letter=$2 ppd=$3
  mkdir -p "$work/pdf/$name"
  printf 'Out %s\nAnonDirName %s\nLabel 1\nLog %s\n' \
         "$work/pdf/$name" "$work/pdf/$name" "$work/log" >"/etc/cups/cups-pdf-$inst$letter.conf"
  lpadmin -p "$name" -E -v "cups-pdf:/$inst$letter" -P "$ppd" \
          -o printer-error-policy=abort-job 2>>"$work/log/lpadmin.err" ||
    die "lpadmin could not create $name"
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
  echo "$result" | sed "s/^/${test_name:-wine_e2e}: $name: /"
  report+=("$name"$'\n'"$result")
  [ "$status" -eq 0 ] || die "$name: text not where or as large as asked, or not the same characters"
}

dpi_of() { sed -n 's/^\*DefaultResolution: *\([0-9]*\)dpi.*/\1/p' "$1" | head -1; }
