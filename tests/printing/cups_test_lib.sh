# For the CUPS print tests: a private cupsd (its own configuration, spool and socket, clients
# pointed at it through CUPS_SERVER) with cups-pdf queues on small PPDs written here, reading
# a job's PDF and attributes back, and one clean-up that ends everything by PID. Sourced; the
# caller sets test_name first.
# shellcheck shell=bash

umask 022  # cupsd's filters run as lp and must read what the test writes

say() { echo "$test_name: $*"; }
die() { echo "$test_name: FAIL: $*" >&2; exit 1; }

need() {  # COMMAND-OR-/PATH...: fails naming every one that is missing; the tests never skip
  local missing=() x
  for x in "$@"; do
    case "$x" in
      /*) [ -e "$x" ] || missing+=("$x") ;;
      *) command -v "$x" >/dev/null 2>&1 || missing+=("$x") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (run scripts/install-deps test)"
}

keep=0
cups_test_begin() {  # WORK-NAME
  [ "$(id -u)" -eq 0 ] || die "must run as root (cupsd and the cups-pdf backend run as root)"
  need python3 /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf lpadmin lpstat cupsenable cupsdisable \
       cupsaccept cupsreject ipptool pdfinfo pdftotext pdftoppm
  work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-$1.XXXXXX")
  chmod 755 "$work"  # the filters run as lp and read the spool below it
  mkdir -p "$work/log" "$work/home"
  # cups-pdf reads its settings only from /etc/cups/cups-pdf-INSTANCE.conf: one per queue,
  # named after this run, removed at the end.
  inst="pq$(basename "$work" | tr -dc 'A-Za-z0-9')"
  cupsd_pid="" program_pid=""
  export CUPS_SERVER="$work/cups.sock"
  export HOME="$work/home"
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
  trap cups_test_cleanup EXIT
  trap 'exit 130' INT TERM
}

stop_pid() {  # PID SIGNAL: ends a process this script started, waiting up to 10 s before SIGKILL
  local pid=$1 sig=$2
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -"$sig" "$pid" 2>/dev/null || true
  kill -CONT "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cups_test_cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_pid "$program_pid" TERM
  stop_pid "$cupsd_pid" TERM
  rm -f /etc/cups/cups-pdf-"$inst"?.conf
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "$test_name: files kept in $work" >&2
  fi
  exit "$rc"
}

start_cupsd() {
  mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/pdf" \
           "$work/bin/backend"
  chmod 755 "$work/spool" && chmod 1777 "$work/spool/tmp"
  # AppArmor profiles attach to /usr/sbin/cupsd and the cups-pdf backend by path and would keep
  # them out of these folders, so both run from copies; the other helpers are used in place.
  [ -x "$work/bin/cupsd" ] || {
    cp /usr/sbin/cupsd "$work/bin/cupsd"
    for d in /usr/lib/cups/*; do
      [ "$(basename "$d")" = backend ] || ln -s "$d" "$work/bin/$(basename "$d")"
    done
    install -m 700 /usr/lib/cups/backend/cups-pdf "$work/bin/backend/cups-pdf"  # runs as root
  }
  cat >"$work/etc/cups-files.conf" <<CONF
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
CONF
  # A loopback port as well, for ipptool, which reaches a server by its URI only.
  [ -n "${ipp_port:-}" ] || ipp_port=$(python3 -c 'import socket; s = socket.socket()
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/etc/cupsd.conf" <<CONF
Listen $CUPS_SERVER
Listen 127.0.0.1:$ipp_port
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  "$work/bin/cupsd" -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" \
    >>"$work/log/cupsd.out" 2>&1 &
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

stop_cupsd() {
  stop_pid "$cupsd_pid" TERM
  cupsd_pid=""
}

# A PPD for a PostScript printer that cups-pdf stands in for.
#   write_ppd FILE DPI SIZES SLOTS CUSTOM [MARGINS]
# SIZES: "Name:W:H ..." in points; SLOTS: InputSlot names, first the default ("" for none);
# CUSTOM: yes or no; MARGINS: "left bottom right top" in points (default 0 0 0 0).
write_ppd() {
  local file=$1 dpi=$2 sizes=$3 slots=$4 custom=$5 margins=${6:-0 0 0 0}
  local first s name w h l b r t
  read -r l b r t <<<"$margins"
  first=${sizes%% *}; first=${first%%:*}
  {
    cat <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "POSQTEST.PPD"
*Manufacturer: "Posquill Test"
*Product: "(Posquill Test)"
*ModelName: "Posquill Test Printer"
*ShortNickName: "Posquill Test Printer"
*NickName: "Posquill Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*DefaultResolution: ${dpi}dpi
*HWMargins: $l $b $r $t
PPD
    if [ "$custom" = yes ]; then
      cat <<'PPD'
*VariablePaperSize: True
*MaxMediaWidth: "1224"
*MaxMediaHeight: "1584"
*NonUIOrderDependency: 100 AnySetup *CustomPageSize
*CustomPageSize True: "pop pop pop <</PageSize [ 5 -2 roll ] /ImagingBBox null>>setpagedevice"
*End
*ParamCustomPageSize Width: 1 points 72 1224
*ParamCustomPageSize Height: 2 points 72 1584
*ParamCustomPageSize Orientation: 3 int 0 3
*ParamCustomPageSize WidthOffset: 4 points 0 0
*ParamCustomPageSize HeightOffset: 5 points 0 0
PPD
    fi
    for kind in PageSize PageRegion; do
      echo "*OpenUI *$kind: PickOne"
      echo "*OrderDependency: 10 AnySetup *$kind"
      echo "*Default$kind: $first"
      for s in $sizes; do
        IFS=: read -r name w h <<<"$s"
        echo "*$kind $name/$name: \"<</PageSize[$w $h]/ImagingBBox null>>setpagedevice\""
      done
      echo "*CloseUI: *$kind"
    done
    echo "*DefaultImageableArea: $first"
    echo "*DefaultPaperDimension: $first"
    for s in $sizes; do
      IFS=: read -r name w h <<<"$s"
      echo "*ImageableArea $name/$name: \"$l $b $((w - r)) $((h - t))\""
      echo "*PaperDimension $name/$name: \"$w $h\""
    done
    if [ -n "$slots" ]; then
      echo "*OpenUI *InputSlot/Paper Source: PickOne"
      echo "*OrderDependency: 20 AnySetup *InputSlot"
      echo "*DefaultInputSlot: ${slots%% *}"
      for s in $slots; do echo "*InputSlot $s/$s: \"\""; done
      echo "*CloseUI: *InputSlot"
    fi
    echo "*DefaultFont: Courier"
    echo '*Font Courier: Standard "(002.004S)" Standard ROM'
  } >"$file"
}

# Poppler turns the PDF into the PostScript cups-pdf takes, keeping the fonts as they are and
# the landscape turn as the page's rotation (Ghostscript would draw the glyphs as pictures).
make_queue() {  # NAME INSTANCE-LETTER PPD
  local name=$1 letter=$2 ppd=$3
  mkdir -p "$work/pdf/$name"
  printf 'Out %s\nAnonDirName %s\nLabel 1\nLog %s\n' \
         "$work/pdf/$name" "$work/pdf/$name" "$work/log" >"/etc/cups/cups-pdf-$inst$letter.conf"
  lpadmin -p "$name" -E -v "cups-pdf:/$inst$letter" -P "$ppd" \
          -o printer-error-policy=abort-job -o pdftops-renderer-default=pdftops \
          2>>"$work/log/lpadmin.err" ||
    die "lpadmin could not create $name: $(cat "$work/log/lpadmin.err")"
}

queued() {  # QUEUE: the jobs not completed, one a line
  lpstat -W not-completed -o "$1" 2>/dev/null || true
}

wait_pdf() {  # QUEUE -> $pdf (the newest PDF of the queue)
  local q=$1
  for _ in $(seq 150); do
    if [ -z "$(queued "$q")" ]; then
      pdf=$(ls -t "$work/pdf/$q"/*.pdf 2>/dev/null | head -1)
      [ -n "$pdf" ] && return 0
    fi
    sleep 0.2
  done
  lpstat -W all -l -o "$q" >&2 || true
  tail -20 "$work/log/error_log" >&2 || true
  die "no PDF from queue $q within 30 s"
}

# The newest job's attributes as CUPS holds them: "name = value" lines.
job_attributes() {  # QUEUE
  local id
  id=$(lpstat -W all -o "$1" 2>/dev/null | awk '{ sub(/.*-/, "", $1); print $1 }' | sort -n | tail -1)
  [ -n "$id" ] || die "no job on $1"
  cat >"$work/get-job.test" <<'IPP'
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR name requesting-user-name root
  ATTR keyword requested-attributes all
  STATUS successful-ok
  DISPLAY job-name
  DISPLAY media
  DISPLAY media-col
  DISPLAY media-source
  DISPLAY orientation-requested
  DISPLAY job-state
}
IPP
  ipptool -d job_id="$id" -t -v "ipp://127.0.0.1:$ipp_port/printers/$1" "$work/get-job.test" 2>&1 || true
}
