# For the CUPS print tests: the private cupsd of printing/cupsd_lib.sh (started with --ipp for
# job_attributes) with cups-pdf queues on small PPDs written here, the PDF checks of
# printing/pdf_checks.sh, a job's attributes read back, and one clean-up that ends everything
# by PID. Sourced; the caller sets test_name first.
# shellcheck shell=bash

# shellcheck source=cupsd_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/cupsd_lib.sh"
# shellcheck source=pdf_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/pdf_checks.sh"

# Poppler turns the PDF into the PostScript cups-pdf takes, keeping the fonts as they are and
# the landscape turn as the page's rotation (Ghostscript would draw the glyphs as pictures).
queue_options=(-o pdftops-renderer-default=pdftops)

keep=0
cups_test_begin() {  # WORK-NAME
  need python3 /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf lpadmin lpstat cupsenable cupsdisable \
       cupsaccept cupsreject ipptool pdfinfo pdftotext pdftoppm
  cupsd_work "$1" pq
  program_pid=""
  trap cups_test_cleanup EXIT
  trap 'exit 130' INT TERM
}

cups_test_cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  stop_pid "$program_pid" TERM
  cupsd_cleanup
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "$test_name: files kept in $work" >&2
  fi
  exit "$rc"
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
