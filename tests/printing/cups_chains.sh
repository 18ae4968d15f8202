#!/usr/bin/env bash
# Prints envelopes through real print chains end to end, with posquill-print against a private
# cupsd, and reads what the printer itself would get:
#  - a driverless IPP Everywhere queue (lpadmin -m everywhere) in front of CUPS's own
#    ippeveprinter, made as an HL-L2370DW, on a private D-Bus system bus with an Avahi daemon of
#    the test's own (loopback only): the PWG raster it keeps is decoded and its header (page
#    size, the manual source's MediaPosition, resolution) and the ink of every line checked;
#  - real PostScript printer PPDs from Debian's driver packages (Lexmark T640 through
#    foomatic-rip, HP LaserJet P2055 through CUPS's PostScript filters), each queue ending in a
#    socket listener that keeps the bytes: one page-size request of the envelope's size, the
#    manual slot's own code from the PPD, the text in place once Ghostscript renders it;
#  - the free Brother driver's HL-L2340D queue, which lists neither envelope: refused in words
#    that name the envelope, what the printer offers and the way out.
# Each line's ink on what arrived lies within one device pixel of the same line in the
# document Posquill sent, whose lines in turn lie within one device pixel of the layout.
# The driver files come from scripts/driver-ppds (downloaded and unpacked, not installed).
#
# Usage: cups_chains.sh --tool posquill-print [--drivers DIR] [--keep]
# Needs root (cupsd, avahi-daemon) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=cups_chains
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=cups_test_lib.sh
source "$here/cups_test_lib.sh"

tool="" drivers=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --drivers) drivers=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -x "$tool" ] || die "no posquill-print given (--tool)"
need dbus-daemon avahi-daemon ippeveprinter gs convert identify /usr/lib/cups/backend/ipp \
     /usr/lib/cups/backend/socket /usr/lib/cups/filter/foomatic-rip \
     /usr/lib/cups/filter/gstoraster /usr/lib/cups/filter/pstops \
     /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
if [ -z "$drivers" ]; then
  drivers=$("$here/../../scripts/driver-ppds") || die "the driver files could not be had (scripts/driver-ppds)"
fi
lexmark_ppd=$drivers/Lexmark-T640-Postscript.ppd
hp_ppd=$drivers/hp-laserjet_p2055_series-ps.ppd
[ -s "$lexmark_ppd" ] && [ -s "$hp_ppd" ] && [ -s "$drivers/drv/brlaser.drv" ] ||
  die "driver files missing in $drivers"

cups_test_begin cups-chains
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
dbus_pid="" avahi_pid="" listen_pid=""
trap chains_cleanup EXIT
chains_cleanup() {
  local rc=$?
  set +e  # everything below must run, the failure's status handed on
  stop_pid "$listen_pid" TERM
  for pid in "${eve_pids[@]}"; do stop_pid "$pid" TERM; done
  stop_pid "$avahi_pid" TERM
  stop_pid "$dbus_pid" TERM
  (exit "$rc")
  cups_test_cleanup
}

# ---- the private cupsd: the network backends beside cups-pdf, the Brother driver's .drv among
# the machine's own and its filter among the machine's ----
cupsd_datadir=$work/data cupsd_loglevel=debug  # the debug log names each filter run
mkdir -p "$cupsd_datadir/drv" "$work/bin/backend"
for d in /usr/share/cups/*; do
  [ "$(basename "$d")" = drv ] || ln -s "$d" "$cupsd_datadir/$(basename "$d")"
done
for d in /usr/share/cups/drv/*; do [ -e "$d" ] && ln -s "$d" "$cupsd_datadir/drv/"; done
# Copies: cups-driverd and the filters run as lp, which cannot read a cache under root's home.
install -m 644 "$drivers/drv/brlaser.drv" "$cupsd_datadir/drv/brlaser.drv"
install -m 700 /usr/lib/cups/backend/ipp "$work/bin/backend/ipp"  # runs as root, like CUPS's own
install -m 755 /usr/lib/cups/backend/socket "$work/bin/backend/socket"
start_cupsd --ipp
rm "$work/bin/filter"
mkdir "$work/bin/filter"
for f in /usr/lib/cups/filter/*; do ln -s "$f" "$work/bin/filter/"; done
install -m 755 "$drivers/filter/rastertobrlaser" "$work/bin/filter/rastertobrlaser"

free_port() { python3 -c 'import socket; s = socket.socket()
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# ---- a driverless printer: ippeveprinter needs an Avahi daemon on the system D-Bus; both run
# here on a bus of the test's own, loopback only ----
start_driverless() {
  mkdir -p "$work/dbus"
  cat >"$work/dbus/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
CONF
  dbus-daemon --config-file="$work/dbus/system.conf" --nofork --nopidfile \
    >"$work/log/dbus.out" 2>&1 &
  dbus_pid=$!
  for _ in $(seq 50); do [ -S "$work/dbus/system_bus_socket" ] && break; sleep 0.1; done
  [ -S "$work/dbus/system_bus_socket" ] || die "the private D-Bus did not start: $(cat "$work/log/dbus.out")"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/dbus/system_bus_socket"

  cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
CONF
  # The daemon keeps its PID file there; one left by a killed run would stop it.
  mkdir -p /run/avahi-daemon
  if [ -f /run/avahi-daemon/pid ] && ! kill -0 "$(cat /run/avahi-daemon/pid)" 2>/dev/null; then
    rm -f /run/avahi-daemon/pid
  fi
  avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$work/avahi.conf" \
    >"$work/log/avahi.out" 2>&1 &
  avahi_pid=$!
  for _ in $(seq 50); do
    grep -q "Server startup complete" "$work/log/avahi.out" && break
    kill -0 "$avahi_pid" 2>/dev/null || die "avahi-daemon exited: $(cat "$work/log/avahi.out")"
    sleep 0.2
  done

}

# QUEUE [ippeveprinter options]: an IPP Everywhere printer keeping what it gets in
# $work/eve/QUEUE, and a driverless queue QUEUE made from its own answers; PID in eve_pids.
eve_pids=()
eve_gap=0  # 1: no driverless queue could be made (a known gap, said where found)
start_eve() {
  local queue=$1 port pid; shift
  port=$(free_port)
  mkdir -p "$work/eve/$queue"
  ippeveprinter -p "$port" -d "$work/eve/$queue" -k "$@" \
    "Posquill $queue $$" >"$work/log/eve-$queue.out" 2>&1 &
  pid=$!
  eve_pids+=("$pid")
  for _ in $(seq 100); do
    ipptool -q "ipp://127.0.0.1:$port/ipp/print" get-printer-attributes.test 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || die "ippeveprinter exited: $(cat "$work/log/eve-$queue.out")"
    sleep 0.2
  done
  if ! lpadmin -p "$queue" -E -v "ipp://127.0.0.1:$port/ipp/print" -m everywhere 2>"$work/log/lpadmin.err"; then
    # Known gap, Debian 13 only: its lpadmin refuses to make a queue from this ippeveprinter
    # although the printer lists PWG raster with its resolutions and types. Said loudly; the
    # other chains still run. Anywhere else it fails the test.
    if [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 13 ] &&
       grep -q "Unable to create PPD" "$work/log/lpadmin.err"; then
      say "KNOWN GAP on Debian 13: no driverless queue $queue: $(cat "$work/log/lpadmin.err"); the driverless chain is NOT checked"
      eve_gap=1
      return 0
    fi
    die "lpadmin -m everywhere failed: $(cat "$work/log/lpadmin.err")"
  fi
  for _ in $(seq 100); do [ -s "$work/etc/ppd/$queue.ppd" ] && break; sleep 0.1; done  # written after the answer
  [ -s "$work/etc/ppd/$queue.ppd" ] || die "driverless: cupsd made no PPD for $queue"
  say "driverless: ippeveprinter on port $port, queue $queue"
}

out="" rc=0
run_print() {  # SETTINGS PRINTER -> $out, $rc
  set +e
  out=$(timeout 60 "$tool" "$1" "$2" 2>>"$work/log/tool.err")
  rc=$?
  set -e
  [ "$rc" -ne 124 ] || die "posquill-print did not end within 60 s on '$2'"
}

# The queue's newest job has completed; its id in $job_id.
wait_completed() {  # QUEUE
  job_id=$(lpstat -W all -o "$1" | awk '{ sub(/.*-/, "", $1); print $1 }' | sort -n | tail -1)
  [ -n "$job_id" ] || die "no job on $1"
  for _ in $(seq 300); do
    [ -z "$(queued "$1")" ] && break
    sleep 0.2
  done
  [ -z "$(queued "$1")" ] || { tail -30 "$work/log/error_log" >&2; die "job $job_id on $1 not done in 60 s"; }
  job_attributes "$1" | grep -q "job-state (enum) = completed" ||
    { tail -30 "$work/log/error_log" >&2; die "job $job_id on $1 did not complete: $(job_attributes "$1" | grep job-state)"; }
}

# The document Posquill handed CUPS for job $job_id, as the spool keeps it.
sent_document() {
  sent=$(printf '%s/spool/d%05d-001' "$work" "$job_id")
  [ -f "$sent" ] || die "the spool kept no document for job $job_id"
}

# The filters CUPS ran for job $job_id, as its debug log names them (cupsd starts a new log
# at 1 MB, keeping the last as error_log.O).
filters_run() {
  { [ ! -f "$work/log/error_log.O" ] || cat "$work/log/error_log.O"; cat "$work/log/error_log"; } |
    grep -E "\[Job $job_id\] (Started filter|Started backend)" |
    sed -E 's/.*Started (filter|backend) ([^ ]*).*/\2/' | xargs -n1 basename | paste -sd' '
}

# NAME QUEUE TITLE DOC: the job keeps its title in the queue and its one-word document name.
check_names() {
  local attrs
  attrs=$(job_attributes "$2")
  echo "$attrs" | grep -q "job-name (nameWithoutLanguage) = $3\$" ||
    die "$1: the queue's title is not '$3': $(echo "$attrs" | grep job-name)"
  echo "$attrs" | grep -q "document-name-supplied (nameWithoutLanguage) = $4\$" ||
    die "$1: the document's name is not '$4': $(echo "$attrs" | grep document-name || echo none)"
}

# NAME ARRIVED DPI: the page the printer got (a portrait picture at DPI, the envelope turned a
# quarter counter-clockwise onto it, as CUPS turns a landscape page: its top-left corner at the
# sheet's bottom-left) is the document Posquill sent, unscaled: turned back, it has the size
# of the sent page at DPI and each line's ink, and the whole page's, within one device pixel
# of the sent one's. The sent document's lines lie within one device pixel of the layout
# (check_lines).
check_ink() {
  local name=$1 dpi=$3 size_a size_b worst
  convert "$2" -rotate 90 "$work/$name-arrived.pgm" || die "$name: cannot turn $2"
  pdftoppm -r "$dpi" -gray -singlefile "$sent" "$work/$name-sent" || die "$name: pdftoppm failed"
  size_a=$(identify -format '%w %h' "$work/$name-arrived.pgm")
  size_b=$(identify -format '%w %h' "$work/$name-sent.pgm")
  echo "$size_a $size_b" | awk '{ d1 = $1 - $3; d2 = $2 - $4; exit !(d1 * d1 <= 1 && d2 * d2 <= 1) }' ||
    die "$name: the page arrived as $size_a device pixels turned back, the sent one is $size_b"
  python3 "$here/chain_checks.py" ink "$work/$name-arrived.pgm" "$work/$name.bands" >"$work/$name-arrived.ink"
  python3 "$here/chain_checks.py" ink "$work/$name-sent.pgm" "$work/$name.bands" >"$work/$name-sent.ink"
  if grep -qx none "$work/$name-arrived.ink"; then
    convert "$2" -rotate 270 "$work/$name-other-way.pgm"
    python3 "$here/chain_checks.py" ink "$work/$name-other-way.pgm" "$work/$name.bands" | grep -qx none ||
      die "$name: the chain turned the envelope clockwise (its top-left corner at the sheet's top-right)"
  fi
  # Per edge (left, top, right, bottom) the largest distance over the lines, then the page's.
  worst=$(paste -d' ' "$work/$name-arrived.ink" "$work/$name-sent.ink" | awk '
    { if ($1 == "none" || $NF == "none" || NF != ($1 == "page" ? 10 : 8)) { bad = 1; next }
      o = ($1 == "page"); for (i = 1; i <= 4; i++) { d = $(i + o) - $(i + 4 + 2 * o); if (d < 0) d = -d
      if (d > e[i]) e[i] = d; if (d > w) w = d } }
    END { if (bad) print "missing"; else printf "%d (left %d, top %d, right %d, bottom %d)\n", w, e[1], e[2], e[3], e[4] }')
  case "${worst%% *}" in
    missing) die "$name: a line has no ink on one of them (arrived: $(paste -sd, "$work/$name-arrived.ink"); sent: $(paste -sd, "$work/$name-sent.ink"))" ;;
    0|1) ;;
    *) die "$name: the lines arrived up to $worst device pixels from where they were sent" ;;
  esac
  say "$name: page ${size_a/ /x} px at $dpi dpi, every line's ink within $worst device pixels of the sent one's"
}

# The code a PPD gives an option's choice, on one line.
ppd_code() {  # PPD KEY CHOICE
  python3 - "$@" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
m = re.search(r'^\*%s %s(?:/[^:]*)?: *"([^"]*)"' % (re.escape(sys.argv[2]), re.escape(sys.argv[3])),
              text, re.M)
print(" ".join(m.group(1).split()) if m else "")
PY
}

# ---- 1: driverless: ippeveprinter's PWG raster ----
start_driverless
# The HL-L2370DW as ippeveprinter makes it by default: #10 among five sizes, no 6-3/4, no
# custom size; and a printer of the same kind that lists 6-3/4, its attributes from a file
# (which ippeveprinter takes instead of -f, -M and -m).
start_eve PqEvery -f image/pwg-raster,image/jpeg -M Brother -m "HL-L2370DW series"
size_col() {  # WIDTH HEIGHT in hundredths of a millimetre, as CUPS rounds them (3.625 in is 9207):
             # a media-col-database entry, no margins
  echo "{ MEMBER collection media-size { MEMBER integer x-dimension $1 MEMBER integer y-dimension $2 }"
  echo "  MEMBER integer media-bottom-margin 0 MEMBER integer media-left-margin 0"
  echo "  MEMBER integer media-right-margin 0 MEMBER integer media-top-margin 0 }"
}
{
  echo 'ATTR text printer-make-and-model "Brother HL-L2370DW series"'
  echo 'ATTR mimeMediaType document-format-supported image/pwg-raster,image/jpeg'
  echo 'ATTR resolution pwg-raster-document-resolution-supported 600dpi'
  echo 'ATTR keyword pwg-raster-document-type-supported black_1,sgray_8'
  echo 'ATTR keyword media-supported na_personal_3.625x6.5in,na_number-10_4.125x9.5in,na_letter_8.5x11in'
  echo 'ATTR keyword media-default na_letter_8.5x11in'
  echo 'ATTR keyword media-source-supported auto,main,manual'
  echo "ATTR collection media-col-database $(size_col 9207 16510),$(size_col 10477 24130),$(size_col 21590 27940)"
  echo "ATTR collection media-size-supported { MEMBER integer x-dimension 9207 MEMBER integer y-dimension 16510 },"
  echo "  { MEMBER integer x-dimension 10477 MEMBER integer y-dimension 24130 },"
  echo "  { MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940 }"
  for side in bottom left right top; do echo "ATTR integer media-$side-margin-supported 0"; done
} >"$work/personal.conf"
start_eve PqEvery634 -a "$work/personal.conf"

print_driverless() {  # NAME QUEUE W H (the envelope's portrait sheet in points)
  [ "$eve_gap" -eq 0 ] || { say "$1 on $2: driverless chain NOT checked (known gap above)"; return 0; }
  local name=$1 queue=$2 w=$3 h=$4 raster head ppd=$work/etc/ppd/$2.ppd eve_dpi eve_position
  eve_dpi=$(sed -n 's/^\*DefaultResolution: *\([0-9]*\)dpi.*/\1/p' "$ppd" | head -1)
  eve_position=$(ppd_code "$ppd" InputSlot Manual | sed -n 's/.*MediaPosition *\([0-9]*\).*/\1/p')
  [ -n "$eve_dpi" ] && [ -n "$eve_position" ] ||
    die "$queue: the queue's PPD names no resolution or no manual slot with a MediaPosition"
  [ "$eve_dpi" = 600 ] || die "$queue: the printer offers $eve_dpi dpi, the settings were laid out for 600"
  run_print "$work/$name.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $queue" ] || die "$name on $queue: exit $rc, said: $out"
  wait_completed "$queue"
  sent_document
  check_lines "$name" "$sent" "$work/$name.want" in-order "$eve_dpi"
  raster=$(ls -t "$work/eve/$queue"/*.pwg 2>/dev/null | head -1 || true)
  [ -n "$raster" ] || die "$name: ippeveprinter kept no PWG raster: $(ls "$work/eve/$queue")"
  head=$(python3 "$here/chain_checks.py" pwg "$raster" "$work/$name-raster.pgm") ||
    die "$name: the raster could not be read"
  mv "$raster" "$work/$name.pwg"
  field() { echo "$head" | sed -n "s/^$1=//p" | head -1; }
  [ "$(field pages)" = 1 ] || die "$name: $(field pages) pages arrived"
  [ "$(field PageSizeW) $(field PageSizeH)" = "$w $h" ] ||
    die "$name: page size $(field PageSizeW) x $(field PageSizeH) pt arrived, not $w x $h"
  [ "$(field HWResolutionX) $(field HWResolutionY)" = "$eve_dpi $eve_dpi" ] ||
    die "$name: $(field HWResolutionX) x $(field HWResolutionY) dpi arrived, not $eve_dpi"
  [ "$(field MediaPosition)" = "$eve_position" ] ||
    die "$name: MediaPosition $(field MediaPosition) arrived, the manual slot is $eve_position"
  say "$name: manual slot MediaPosition $eve_position in the queue's PPD; raster $(field PageSizeW) x $(field PageSizeH) pt, $(field HWResolutionX) dpi," \
      "MediaPosition $(field MediaPosition), $(field Width) x $(field Height) px," \
      "chain: $(filters_run)"
  check_ink "$name" "$work/$name-raster.pgm" "$eve_dpi"
  check_names "$name" "$queue" "Envelope - $(jq_label "$name")" "$(doc_of "$name")"
}
jq_label() { sed -n 's/^  "envelope": "\(.*\)",$/\1/p' "$work/$1.json"; }
doc_of() { case "$(jq_label "$1")" in "$label10") echo Envelope-10 ;; *) echo Envelope-6-3-4 ;; esac; }

settings_10 every10 600
print_driverless every10 PqEvery 297 684
settings_634 every634 600
print_driverless every634 PqEvery634 261 468

# ---- 2: PostScript printer PPDs from Debian's driver packages, each queue ending in a socket
# listener that keeps what the printer would get ----
mkdir -p "$work/got"
python3 "$here/chain_checks.py" listen "$work/got" "$work/got/port" >"$work/log/listen.out" 2>&1 &
listen_pid=$!
for _ in $(seq 50); do [ -s "$work/got/port" ] && break; sleep 0.1; done
[ -s "$work/got/port" ] || die "the socket listener did not start: $(cat "$work/log/listen.out")"
listen_port=$(cat "$work/got/port")
for q in "PqLexmark $lexmark_ppd" "PqHp $hp_ppd"; do
  read -r name ppd <<<"$q"
  lpadmin -p "$name" -E -v "socket://127.0.0.1:$listen_port" -P "$ppd" 2>>"$work/log/lpadmin.err" ||
    die "lpadmin could not create $name: $(cat "$work/log/lpadmin.err")"
done
got_jobs=0

# NAME QUEUE PPD SLOT SIZE-CHOICE W H FILTER: prints NAME.json on QUEUE and reads what arrived:
# one page; every page-size request of the PPD's SIZE-CHOICE (CustomPageSize for a custom
# size) of W x H points, no other; the manual slot's code from the PPD and no other slot;
# rendered by Ghostscript at the PPD's resolution, the page of W x H and every line in place.
print_postscript() {
  local name=$1 queue=$2 ppd=$3 slot=$4 size=$5 w=$6 h=$7 filter=$8 dpi prn asked code sizes slots chain
  dpi=$(sed -n 's/^\*DefaultResolution: *\([0-9]*\).*/\1/p' "$ppd" | head -1)
  run_print "$work/$name.json" "$queue"
  [ "$rc" -eq 0 ] && [ "$out" = "Sent to printer: $queue" ] || die "$name on $queue: exit $rc, said: $out"
  wait_completed "$queue"
  got_jobs=$((got_jobs + 1))
  prn=$work/got/job-$got_jobs.prn
  for _ in $(seq 100); do [ -f "$prn" ] && break; sleep 0.1; done
  [ -f "$prn" ] || die "$name: nothing arrived at the printer"
  sent_document
  check_lines "$name" "$sent" "$work/$name.want" in-order "$dpi"
  chain=$(filters_run)
  [[ " $chain " == *" $filter "* ]] || die "$name: the chain was '$chain', without $filter"
  asked=$(python3 "$here/chain_checks.py" ps "$prn")
  echo "$asked" | grep -qx "pages 1" || die "$name: not one page: $(echo "$asked" | grep pages)"

  # The paper: each request, by the PPD's choice and by the literal size, is the envelope.
  sizes=$(echo "$asked" | grep -E "^feature (PageSize|PageRegion|CustomPageSize) " | cut -f1 |
          sed 's/^feature //' | sort | uniq -c | sed 's/^ *//' | paste -sd',')
  [ -n "$sizes" ] || die "$name: no page size asked of the printer"
  echo "$asked" | grep -E "^feature (PageSize|PageRegion|CustomPageSize) " | cut -f1 |
    grep -v -x -E "feature (PageSize|PageRegion) $size|feature CustomPageSize True|feature (PageSize|PageRegion) \{.*" >/dev/null &&
    die "$name: another page size asked of the printer: $sizes"
  [ "$size" != Custom ] || ! echo "$asked" | grep -E "^feature (PageSize|PageRegion) [^{]" >/dev/null ||
    die "$name: a listed page size asked of the printer besides the custom one: $sizes"
  [ "$size" = Custom ] || ! echo "$asked" | grep -q -E "^feature (CustomPageSize|PageSize \{|PageRegion \{)" ||
    die "$name: a custom page size asked besides $size: $sizes"
  echo "$asked" | grep -E "^(pagesize|custom) " | grep -v -x -E "(pagesize|custom) $w $h" >/dev/null &&
    die "$name: a page size other than $w x $h pt asked: $(echo "$asked" | grep -E '^(pagesize|custom) ' | sort -u | paste -sd',')"
  echo "$asked" | grep -q -x -E "(pagesize|custom) $w $h" || die "$name: $w x $h pt never asked"

  # The source: the manual slot's own code, and no other slot.
  code=$(ppd_code "$ppd" InputSlot "$slot")
  [ -n "$code" ] || die "$name: the PPD has no InputSlot $slot"
  slots=$(echo "$asked" | grep "^feature InputSlot " | cut -f1 | sed 's/^feature InputSlot //' | sort -u | paste -sd',')
  if [ "$slots" != "$slot" ] && [ "$size" = Custom ] &&
     [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 13 ]; then
    # Known gap, Debian 13 only (CUPS 2.4.10): a custom size's job reaches a PPD queue without
    # the manual slot (the envelope would come from the default tray). Said loudly, not hidden.
    say "KNOWN GAP on Debian 13: $name: a custom size's job asks for the slot(s) '${slots:-none}', not $slot"
  else
    [ "$slots" = "$slot" ] || die "$name: the printer was asked for the slot(s) '${slots:-none}', not $slot"
    echo "$asked" | grep "^feature InputSlot " | cut -f2 | sort -u | grep -qxF "$code" ||
      die "$name: the slot's code is not the PPD's '$code': $(echo "$asked" | grep '^feature InputSlot ' | cut -f2 | sort -u)"
  fi

  # What the printer draws: PJL around the PostScript is the printer's, not Ghostscript's.
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.find(b"%!PS")
open(sys.argv[2], "wb").write(d[i:] if i >= 0 else d)' "$prn" "$work/$name.ps"
  rm -f "$work/$name"-gs-*.pgm
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r"$dpi" -sOutputFile="$work/$name-gs-%d.pgm" \
     "$work/$name.ps" >"$work/log/$name-gs.out" 2>&1 || die "$name: Ghostscript failed: $(tail -5 "$work/log/$name-gs.out")"
  [ "$(ls "$work/$name"-gs-*.pgm | wc -l)" -eq 1 ] || die "$name: Ghostscript drew $(ls "$work/$name"-gs-*.pgm | wc -l) pages"
  [ "$(identify -format '%w %h' "$work/$name-gs-1.pgm")" = "$((w * dpi / 72)) $((h * dpi / 72))" ] ||
    die "$name: Ghostscript drew a page of $(identify -format '%wx%h' "$work/$name-gs-1.pgm") px, not $w x $h pt at $dpi dpi"
  say "$name: chain $chain; page-size requests: $sizes, all $w x $h pt; slot $slot: $code"
  check_ink "$name" "$work/$name-gs-1.pgm" "$dpi"
  check_names "$name" "$queue" "Envelope - $(jq_label "$name")" "$(doc_of "$name")"
}

settings_10 lexmark10 600
print_postscript lexmark10 PqLexmark "$lexmark_ppd" Manual Env10 297 684 foomatic-rip
settings_634 lexmark634 600
print_postscript lexmark634 PqLexmark "$lexmark_ppd" Manual Custom 261 468 foomatic-rip
settings_10 hp10 600
print_postscript hp10 PqHp "$hp_ppd" Tray1_Man Env10 297 684 pstops
settings_634 hp634 600
print_postscript hp634 PqHp "$hp_ppd" Tray1_Man Custom 261 468 pstops

# ---- 3: the free Brother driver's HL-L2340D (HL-L23xx) queue lists neither envelope and no
# custom size: refused before any job exists, in words naming the envelope, what the printer
# offers and the way out ----
lpadmin -p PqBrother -E -v "socket://127.0.0.1:$listen_port" -m drv:///brlaser.drv/brl2340d.ppd \
  2>>"$work/log/lpadmin.err" || die "lpadmin could not create PqBrother: $(cat "$work/log/lpadmin.err")"
brother_ppd=$work/etc/ppd/PqBrother.ppd
for _ in $(seq 100); do [ -s "$brother_ppd" ] && break; sleep 0.1; done
grep -q '^\*PageSize EnvMonarch' "$brother_ppd" && ! grep -q -E '^\*(PageSize Env10|CustomPageSize)' "$brother_ppd" ||
  die "PqBrother: the driver's PPD is not the one meant (Monarch listed, no #10, no custom size)"
way_out=" Print through the printer's driverless (IPP Everywhere) queue, or use a driver that takes this size."
jobs_before=$(lpstat -W all -o | wc -l)
for name in every10 every634; do
  label=$(jq_label "$name")
  run_print "$work/$name.json" PqBrother
  words=$(echo "$out" | sed -n 2p)
  [ "$rc" -eq 1 ] && [ "$(echo "$out" | sed -n 1p)" = "Print failed:" ] && [ "$(echo "$out" | wc -l)" -eq 2 ] ||
    die "$label on PqBrother: expected 'Print failed:' and one line of words, got exit $rc: $out"
  [[ "$words" == *"$label"* ]] || die "$label on PqBrother: the words do not name the envelope: $words"
  # Each size by its name or, where libcups has no name for it in this language, its measures.
  echo "$words" | grep -qi -E 'monarch|98 x 191 mm|3\.875 x 7\.5' &&
    echo "$words" | grep -qi -E 'letter|8\.5 x 11' && echo "$words" | grep -qi -E '\bDL\b|110 x 220 mm' ||
    die "$label on PqBrother: the words do not say what the printer offers: $words"
  ! echo "$words" | grep -q -E 'na_|iso_|jis_' || die "$label on PqBrother: IPP keywords in the words: $words"
  [[ "$words" == *"$way_out" ]] || die "$label on PqBrother: the words do not end with the way out: $words"
  say "$label on PqBrother: $words"
done
[ "$(lpstat -W all -o | wc -l)" -eq "$jobs_before" ] || die "a refused job reached a queue: $(lpstat -W all -o)"
say "all checks passed"
