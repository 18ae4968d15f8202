# Shared by the CUPS and the Wine print tests: an envelope job's settings, where its lines
# should come out, and the checks of a PDF read back (one page, the envelope's size in
# landscape, each line's character cell, height and characters). Sourced after
# printing/cupsd_lib.sh (say, die, $work).
# shellcheck shell=bash

# Liberation Sans, Arial's metric twin (what Wine takes for Arial): the character cell's top
# lies this far above the baseline, in ems (its ascender, usWinAscent, 1854 of 2048 units), for
# GDI and for Qt alike.
CELL_ASCENT=$(awk 'BEGIN { print 1854 / 2048 }')

dpi_of() { sed -n 's/^\*DefaultResolution: *\([0-9]*\)dpi.*/\1/p' "$1" | head -1; }

# JSON settings with one block; texts are JSON string contents (\n, \uXXXX).
write_settings() {  # FILE LABEL FROM_TEXT FROM_SIZE FROM_X FROM_Y TO_TEXT TO_SIZE TO_X TO_Y [FONT]
  cat >"$1" <<JSON
{
  "printer": "",
  "envelope": "$2",
  "blocks": {
    "$2": {
      "from_text": "$3", "from_size": $4, "from_x": $5, "from_y": $6,
      "to_text": "$7", "to_size": $8, "to_x": $9, "to_y": ${10},
      "font": "${11:-Arial}"
    }
  }
}
JSON
}

# Where each line's character cell should start, in points, its character height and text: the
# print layout's whole-pixel arithmetic at DPI (the physical offsets a Windows job subtracts
# are added back by the device). Also the bands each line owns, in device pixels (from its top
# to the next line's), appended to $work/NAME.bands.
expect_lines() {  # NAME DPI SIZE X Y LINE... -> "left<TAB>top<TAB>em<TAB>text" lines
  local name=$1 dpi=$2 pt=$3 x=$4 y=$5 i=0 line; shift 5
  for line in "$@"; do
    awk -v dpi="$dpi" -v pt="$pt" -v x="$x" -v y="$y" -v i="$i" -v t="$line" -v bands="$work/$name.bands" 'BEGIN {
      em = int(pt * dpi / 72); lh = int(pt * dpi / 72 * 1.25); top = int(y * dpi) + i * lh
      printf "%.3f\t%.3f\t%.3f\t%s\n", int(x * dpi) * 72 / dpi, top * 72 / dpi, em * 72 / dpi, t
      printf "%d %d\n", top, lh >> bands }'
    i=$((i + 1))
  done
}

# envelope_job NAME DPI LABEL FROM_TEXT FROM_SIZE FROM_X FROM_Y TO_TEXT TO_SIZE TO_X TO_Y:
# $work/NAME.json, and in $work/NAME.want (and NAME.bands) where its lines should come out at
# DPI. The texts are JSON string contents; their lines are what the page should show.
envelope_job() {
  local name=$1 dpi=$2 from to
  write_settings "$work/$name.json" "$3" "$4" "$5" "$6" "$7" "$8" "$9" "${10}" "${11}"
  rm -f "$work/$name.bands"
  from=$(printf '%b' "$4") to=$(printf '%b' "$8")
  local -a from_lines to_lines
  mapfile -t from_lines <<<"$from"
  mapfile -t to_lines <<<"$to"
  { expect_lines "$name" "$dpi" "$5" "$6" "$7" "${from_lines[@]}"
    expect_lines "$name" "$dpi" "$9" "${10}" "${11}" "${to_lines[@]}"; } >"$work/$name.want"
}

# The two envelopes every print test prints, with addresses beyond ASCII on the #10.
label10='#10 (9.5 x 4.125)'
label634='6-3/4 (6.5 x 3.625)'
settings_10() {  # NAME DPI
  envelope_job "$1" "$2" "$label10" \
    'Caf\u00e9 Zo\u00eb\n12 rue de l\u2019\u00c9glise\n75004 Paris' 10 0.25 0.57 \
    'J\u00fcrgen Ma\u00df\nGro\u00dfe Stra\u00dfe 5\n50667 K\u00f6ln' 12 3.9 1.8
}
settings_634() {  # NAME DPI
  envelope_job "$1" "$2" "$label634" \
    'Your Name\n123 Main St\nFernhollow, ST 00000' 9 0.2 0.2 \
    'Recipient Name\n456 Elm Street\nAnytown, ST 00000' 11 2.4 1.5
}

# font_metrics NAME PDF -> $asc, $desc: the ascent and descent of the one font in PDF, as
# poppler measures word boxes with them; $fonts: the names and metrics found.
font_metrics() {
  fonts=$(grep -a -o -E '/FontName */[A-Z]+\+[A-Za-z-]+|/Ascent +-?[0-9]+|/Descent +-?[0-9]+' "$2" |
          tr -s ' ' | sort -u)
  asc=$(echo "$fonts" | awk '/Ascent/ { print $2 }')
  desc=$(echo "$fonts" | awk '/Descent/ { print $2 }')
  [ "$(echo "$asc" | wc -l)" -eq 1 ] && [ -n "$asc" ] && [ "$(echo "$desc" | wc -l)" -eq 1 ] &&
    [ -n "$desc" ] || die "$1: expected one embedded font, found: $fonts"
}

# check_lines NAME PDF EXPECTED MATCH [DPI]: each line of the page (its words on one baseline)
# starts where EXPECTED (expect_lines) puts it, at its character height (within 0.25 pt), with
# the characters asked for, and there are no other lines. MATCH: in-order (the page's lines in
# the order asked) or by-text (each asked line found by its characters). Within one device
# pixel at DPI, or without DPI under 1 pt.
check_lines() {
  local name=$1 pdf=$2 expected=$3 match=$4 dpi=${5:-} result status=0
  font_metrics "$name" "$pdf"
  pdftotext -bbox "$pdf" "$work/$name.bbox.html" 2>/dev/null || die "$name: pdftotext failed"
  result=$(awk -F'\t' -v asc="$asc" -v desc="$desc" -v cell="$CELL_ASCENT" -v match_by="$match" \
                -v px="$(awk -v d="$dpi" 'BEGIN { print d ? 72 / d : 1 }')" -v strict="$([ -n "$dpi" ] || echo 1)" '
    function near(d) { return strict ? (d < px && d > -px) : (d <= px && d >= -px) }
    FNR == NR { want_x[++n] = $1; want_y[n] = $2; want_em[n] = $3; want_t[n] = $4; next }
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
      bad = (m != n)
      if (m != n) printf "LINES\tasked %d, found %d\n", n, m
      for (i = 1; i <= n; i++) {
        j = 0
        if (match_by == "in-order") { if (i <= m) j = i }
        else for (k = 1; k <= m; k++) if (!used[k] && lt[k] == want_t[i]) { j = k; break }
        if (!j) { printf "MISSING\t%s\n", want_t[i]; bad = 1; continue }
        used[j] = 1
        fs = (ly1[j] - ly0[j]) / ((asc - desc) / 1000)
        top = ly0[j] + asc / 1000 * fs - cell * fs
        dx = lx[j] - want_x[i]; dy = top - want_y[i]; dem = fs - want_em[i]
        ok = (near(dx) && near(dy) && dem < 0.25 && dem > -0.25 && lt[j] == want_t[i])
        if (!ok) bad = 1
        printf "%s\t%s: asked (%.2f, %.2f) em %.2f, got (%.2f, %.2f) em %.2f, off (%+.2f, %+.2f) pt%s\n",
               ok ? "ok" : "OFF", lt[j], want_x[i], want_y[i], want_em[i], lx[j], top, fs, dx, dy,
               lt[j] == want_t[i] ? "" : "; asked for \"" want_t[i] "\""
      }
      exit bad
    }' "$expected" "$work/$name.bbox.html") || status=$?
  echo "$result" | sed "s/^/$test_name: $name: /"
  [ "$status" -eq 0 ] || die "$name: text not where, as large or as written as asked"
}

# NAME PDF W H: one page, an envelope of W x H points in landscape as seen (a portrait sheet
# turned by 90 degrees, or a landscape one), in Liberation Sans.
check_sheet() {
  local name=$1 info
  info=$(pdfinfo "$2") || die "$name: pdfinfo cannot read $2"
  echo "$info" | grep -q "^Pages: *1$" || die "$name: not one page: $(echo "$info" | grep Pages)"
  echo "$info" | awk -v w="$3" -v h="$4" '
    /^Page size:/ { pw = $3; ph = $5 } /^Page rot:/ { rot = $3 }
    END { if (rot == 90 || rot == 270) { t = pw; pw = ph; ph = t }
          exit !(pw - w < 1 && w - pw < 1 && ph - h < 1 && h - ph < 1) }' ||
    die "$name: the page is not ${3} x ${4} pt in landscape: $(echo "$info" | grep -E 'Page (size|rot)' | tr '\n' ' ')"
  pdffonts "$2" | grep -q LiberationSans || die "$name: Arial did not come out as Liberation Sans"
}

# NAME PDF PAGE_W PAGE_H TITLE EXPECTED: a page Wine printed: one portrait page of PAGE_W x
# PAGE_H points turned to landscape, the document's name, Arial as Liberation Sans, and every
# line of EXPECTED (found by its characters) within 1 pt of where it is asked.
check_pdf() {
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
  font_metrics "$name" "$pdf"
  echo "$fonts" | grep -q LiberationSans ||
    die "$name: Arial did not come out as Liberation Sans (fonts-liberation installed?): $fonts"
  check_lines "$name" "$pdf" "$expected" by-text
}
