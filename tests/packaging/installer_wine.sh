#!/usr/bin/env bash
# Installs Posquill with its Windows installer the way a user's double-click would, silently
# (/S), in a fresh Wine prefix, and checks what a user relies on: the files (the same folder as
# the zip), a Start-menu shortcut, the "Apps & features" entry, a program that starts from the
# installed folder alone (nothing on WINEPATH), shows its window with its icon and prints through
# a cups-pdf queue of a private cupsd; then uninstalls silently and checks that every installed
# file is gone while the user's settings and icon stay as they were. Before that, started as a
# user starts it, the installer's window has Posquill's icon and its welcome page Posquill's
# picture. Prints the install time, the start-up time and the sizes.
#
# Usage: installer_wine.sh [--screenshot OUT.png] [--welcome-shot OUT.png] [--keep] BUILD_DIR
#        installer_wine.sh [--screenshot OUT.png] [--welcome-shot OUT.png] [--keep] --installer EXE --zip ZIP
# BUILD_DIR is a Windows build in which cpack made Posquill-VERSION-win64.exe and .zip.
# Needs root (cupsd and the cups-pdf backend) and the packages of scripts/install-deps test.
set -euo pipefail
test_name=installer_wine
# shellcheck source=../wine_test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wine_test_lib.sh"

installer="" zip="" shot_out="" welcome_out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --installer) installer=$2; shift 2 ;;
    --zip) zip=$2; shift 2 ;;
    --screenshot) shot_out=$2; shift 2 ;;
    --welcome-shot) welcome_out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) die "unknown argument: $1" ;;
    *) [ -d "$1" ] || die "no such build folder: $1"
       installer=$(compgen -G "$1/Posquill-*-win64.exe" | head -1 || true)
       zip=$(compgen -G "$1/Posquill-*-win64.zip" | head -1 || true)
       [ -n "$installer" ] && [ -n "$zip" ] ||
         die "no package to install: $1 holds no Posquill-*-win64.exe and .zip (make them with cpack there, or scripts/windows --installer)"
       shift ;;
  esac
done
[ -n "$installer" ] && [ -n "$zip" ] || die "usage: installer_wine.sh BUILD_DIR | --installer EXE --zip ZIP"
[ -f "$installer" ] || die "no such installer: $installer"
[ -f "$zip" ] || die "no such zip: $zip"
installer=$(cd "$(dirname "$installer")" && pwd)/$(basename "$installer")
version=$(basename "$installer" | sed -n 's/^Posquill-\(.*\)-win64\.exe$/\1/p')
[ -n "$version" ] || die "the installer's name is not Posquill-VERSION-win64.exe: $installer"

# ---- the environment: fail loudly, never skip ----
stock_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
need wine wineserver winepath Xvfb openbox xdotool wmctrl xprop import convert unzip pdftotext \
     lpadmin lpstat x86_64-w64-mingw32-objdump wrestool strings timeout \
     /usr/sbin/cupsd /usr/lib/cups/backend/cups-pdf "$stock_ppd"

wine_test_begin installer pqinst
# The installed folder must run on its own: nothing of Qt or the compiler from outside.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_PLATFORM_PLUGIN_PATH

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# ---- a private cupsd with one cups-pdf queue, up before any Wine process ----
start_cupsd
queue=PosquillInstalled
make_queue "$queue" "" "$stock_ppd"
lpadmin -d "$queue"

# ---- an X display with a window manager ----
start_x 1440x900 --wm

# ---- Wine: a persistent wineserver of our own, one known PID from start to end ----
start_wine

# The fonts of a Windows desktop, mapped to fonts of this machine. Wine draws Liberation Sans
# at the window's 8 and 9 points without its capital I, so the window's own text gets DejaVu Sans.
for font in "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do replace_font "$font" "DejaVu Sans"; done
replace_font Arial "Liberation Sans"
replace_font "Times New Roman" "Liberation Serif"

calls="$work/log/wine-calls.log"
winvar() { wine_call --silent-is-failure "" "$calls" 30 wine cmd /c "echo %$1%" 2>>"$calls" | tr -d '\r'; }
unix_of() { wine_call --silent-is-failure "" "$calls" 30 winepath -u "$1" 2>>"$calls"; }
unix_to_win() { wine_call --silent-is-failure "" "$calls" 30 winepath -w "$1" 2>>"$calls"; }
local_appdata=$(winvar LOCALAPPDATA) || true
appdata=$(winvar APPDATA) || true
[ -n "$local_appdata" ] && [ -n "$appdata" ] || die "Wine gave no LOCALAPPDATA or APPDATA"
local_dir=$(unix_of "$local_appdata")
instdir="$local_dir/Programs/Posquill"
shortcut="$(unix_of "$appdata")/Microsoft/Windows/Start Menu/Programs/Posquill.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Posquill'

# ---- the user's own files from before: a settings file and a window icon ----
settings="$local_dir/Brindlewick/Posquill/settings.json"
user_icon="$local_dir/Brindlewick/Icon/icon.ico"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<JSON
{
  "printer": "$queue",
  "envelope": "#10 (9.5 x 4.125)",
  "blocks": {
    "#10 (9.5 x 4.125)": {
      "from_text": "Brindlewick Tests\n1 Setup Lane\nWinetown", "from_size": 10,
      "from_x": 0.25, "from_y": 0.25,
      "to_text": "Installed Posquill\n42 Installer Road\nSilent Falls", "to_size": 12,
      "to_x": 3.9, "to_y": 1.8, "font": "Arial"
    }
  },
  "kept_by_the_user": true
}
JSON
cp "$settings" "$work/settings.before"

# ---- 0: a Windows older than 10 is refused before anything is written ----
wine_call "$work/log/winver.log" 60 wine winecfg /v win7 >>"$work/log/winver.log" 2>&1 ||
  die "Wine would not report Windows 7"
rc=0
wine_call "$work/log/install-win7.log" 120 wine "$installer" /S >>"$work/log/install-win7.log" 2>&1 || rc=$?
# 2 is what an NSIS installer ends with when its script stops it.
[ "$rc" -eq 2 ] || die "the installer on Windows 7 ended with $rc, not as stopped (2)"
[ ! -e "$instdir" ] || die "the installer on Windows 7 made $instdir"
wine_call "$work/log/winver.log" 60 wine winecfg /v win10 >>"$work/log/winver.log" 2>&1 ||
  die "Wine would not report Windows 10"
say "Windows 7: the installer stops without installing"

# The window's icon as X sees it: 32-bit ARGB values.
icon_has() {  # ARGB-DECIMAL: waits up to 10 s, as Wine sets the icon after mapping the window
  for _ in $(seq 50); do
    xprop -id "$win" -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON >"$work/log/icon.txt" 2>&1 || true
    tr -c '0-9\n' ' ' <"$work/log/icon.txt" | tr ' ' '\n' | grep -qx "$1" && return 0
    sleep 0.2
  done
  return 1
}
STAMP_GREEN=$((0xff2d6a2d))  # the stamp of packaging/posquill*.svg
USER_RED=$((0xffff0000))

# ---- 0b: the installer's own window shows Posquill's icon, and its picture on the welcome page ----
start_window_program "$work/log/install-ui.log" 60 "^Posquill $version Setup\$" wine "$installer"
icon_has "$STAMP_GREEN" || die "the installer's window does not show Posquill's icon"
# The picture is the icon on the window's dark background (#202020), beside the welcome text;
# NSIS's own picture has neither. Polled until the page is drawn.
panel="" stamp=""
for _ in $(seq 100); do
  import -window "$win" "$work/welcome.png" 2>>"$work/log/import.log" || die "screenshot of the installer failed"
  panel=$(largest_patch "$work/welcome.png" '#202020' || true)
  stamp=$(largest_patch "$work/welcome.png" '#2d6a2d' || true)
  [ -n "$panel" ] && [ "$(echo "$panel" | cut -d' ' -f5)" -gt 20000 ] && [ -n "$stamp" ] && break
  sleep 0.2
done
[ -n "$panel" ] && [ "$(echo "$panel" | cut -d' ' -f5)" -gt 20000 ] ||
  die "the welcome page shows no Posquill picture (no large #202020 area; page in $work/welcome.png)"
read -r pl pt pw ph _ <<<"$panel"
read -r _ _ _ _ _ sx sy <<<"${stamp:-0 0 0 0 0 -1 -1}"
[ "$sx" -ge "$pl" ] && [ "$sx" -lt $((pl + pw)) ] && [ "$sy" -ge "$pt" ] && [ "$sy" -lt $((pt + ph)) ] ||
  die "the welcome page's picture holds no stamp of the icon (page in $work/welcome.png)"
say "the installer's welcome page shows Posquill's picture (${pw}x$ph at $pl,$pt) and icon"
[ -z "$welcome_out" ] || cp "$work/welcome.png" "$welcome_out"
# Setup has done nothing yet: ended, it leaves nothing behind.
stop_pid "$program_pid" TERM
program_pid=""
for _ in $(seq 100); do window_shown "^Posquill $version Setup\$" || break; sleep 0.2; done
! window_shown "^Posquill $version Setup\$" || die "the installer's window stayed after its process ended"
[ ! -e "$instdir" ] || die "the installer made $instdir before anything was asked of it"

# ---- 1: the silent install ----
t0=$(now)
wine_call "$work/log/install.log" 120 wine "$installer" /S >>"$work/log/install.log" 2>&1 ||
  die "the installer failed or timed out (exit $?): $(tail -5 "$work/log/install.log")"
install_secs=$(secs "$t0" "$(now)")
say "silent install: $install_secs s"
[ -f "$instdir/posquill.exe" ] || die "no posquill.exe in $instdir after the install"
installed_bytes=$(du -sb "$instdir" | cut -f1)

# The installed folder is the zip's folder plus the uninstaller, nothing more, nothing less.
unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/zip.list"
(cd "$instdir" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.list"
{ cat "$work/zip.list"; echo Uninstall.exe; } | sort >"$work/expected.list"
diff -u "$work/expected.list" "$work/installed.list" >"$work/list.diff" ||
  die "installed files differ from the zip's: $(cat "$work/list.diff")"
for f in posquill.exe posquill-print.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
         platforms/qwindows.dll imageformats/qico.dll; do
  grep -qxF "$f" "$work/installed.list" || die "the package lacks $f"
done
grep -q '^styles/.*\.dll$' "$work/installed.list" || die "the package lacks a style plugin"

# Every library any installed file imports is in the folder or one of Windows' own.
sys32="$WINEPREFIX/drive_c/windows/system32"
while IFS= read -r f; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$instdir/$f" | awk '/DLL Name:/ { print $3 }'); do
    case "$dll" in api-ms-*|ext-ms-*) continue ;; esac
    [ -n "$(find "$instdir" "$sys32" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
      die "$f imports $dll, which is neither in the folder nor part of Windows"
  done
done < <(grep -iE '\.(exe|dll)$' "$work/installed.list")

# Both programs carry the icon, the version information and the manifest.
for exe in posquill.exe posquill-print.exe; do
  resources=$(wrestool -l "$instdir/$exe")
  echo "$resources" | grep -q 'type=group_icon' || die "$exe has no icon"
  wrestool -x --raw -t16 "$instdir/$exe" | strings -el >"$work/version.txt"
  for pair in CompanyName=Brindlewick ProductName=Posquill "ProductVersion=$version" \
              "FileVersion=$version" "OriginalFilename=$exe"; do
    got=$(awk -v k="${pair%%=*}" 'found { print; exit } $0 == k { found = 1 }' "$work/version.txt")
    [ "$got" = "${pair#*=}" ] || die "$exe: version information ${pair%%=*} is '$got', expected '${pair#*=}'"
  done
  manifest=$(wrestool -x --raw -t24 "$instdir/$exe")
  for want in 'PerMonitorV2' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
              'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' 'level="asInvoker"'; do
    echo "$manifest" | tr -s ' \n' '  ' | grep -qF "$want" || die "$exe: the manifest lacks $want"
  done
done

# The Start-menu shortcut is there; the first start below goes through it.
[ -f "$shortcut" ] || die "no Start-menu shortcut at $shortcut"

# The "Apps & features" entry.
reg_query() { wine_call --silent-is-failure "" "$calls" 30 wine reg query "$@" 2>>"$calls"; }
reg=$(reg_query "$uninstall_key" | tr -d '\r') || die "no uninstall entry $uninstall_key"
reg_value() { echo "$reg" | awk -v n="$1" '$1 == n { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print; exit }'; }
inst_win="$local_appdata\\Programs\\Posquill"
check_reg() {  # NAME EXPECTED
  [ "$(reg_value "$1")" = "$2" ] || die "uninstall entry $1 is '$(reg_value "$1")', expected '$2'"
}
check_reg DisplayName Posquill
check_reg DisplayVersion "$version"
check_reg Publisher Brindlewick
check_reg DisplayIcon "$inst_win\\posquill.exe,0"
check_reg InstallLocation "$inst_win"
check_reg UninstallString "\"$inst_win\\Uninstall.exe\""
check_reg QuietUninstallString "\"$inst_win\\Uninstall.exe\" /S"
say "files, shortcut and uninstall entry are in place"

# ---- 2: the installed program, started from its shortcut, then directly ----
title="Brindlewick - Posquill v1.1"
win=""
start_app() {  # [--shortcut] -> $win, $start_secs
  local t0
  t0=$(now)
  if [ "${1:-}" = --shortcut ]; then
    # As the Start menu does it: the shell resolves the shortcut and starts its target.
    start_window_program "$work/log/app.log" 60 "^$title\$" \
      wine start /wait "$(unix_to_win "$shortcut")"
  else
    start_window_program "$work/log/app.log" 60 "^$title\$" wine "$inst_win\\posquill.exe"
  fi
  start_secs=$(secs "$t0" "$(now)")
}
# The shell's start may return before the program ends: the window going is the sign, and
# the program's end.
stop_app() { close_window "$win" "^$title\$"; }

start_app --shortcut
say "start-up of the installed program from its Start-menu shortcut (first start): $start_secs s"
icon_has "$STAMP_GREEN" || die "the window does not show the program's own icon"
# The PRINT ENVELOPE button is the largest patch of its green once the window has drawn its
# content (with the installed platform and style plugins); it is also where to click.
button=""
for _ in $(seq 100); do
  import -window root "$work/screen.png" 2>>"$work/log/import.log" || die "screenshot failed"
  button=$(largest_patch "$work/screen.png" '#2d6a2d' || true)
  [ -n "$button" ] && [ "$(echo "$button" | cut -d' ' -f5)" -gt 1000 ] && break
  button=""
  sleep 0.2
done
[ -n "$button" ] || die "no PRINT ENVELOPE button seen in the window within 20 s (screen in $work/screen.png)"
read -r _ _ bw bh _ bx by <<<"$button"
say "window drawn; PRINT ENVELOPE at ($bx, $by), ${bw}x$bh"
if [ -n "$shot_out" ]; then
  convert "$work/screen.png" -trim +repage "$shot_out"
  say "screenshot: $shot_out"
fi

# Print through the window: the job reaches the cups-pdf queue with the settings' addresses.
xdotool mousemove --sync "$bx" "$by" click 1
pdf=""
for _ in $(seq 150); do
  if [ -z "$(lpstat -W not-completed -o "$queue" 2>/dev/null)" ]; then
    pdf=$(find "$work/pdf" -name '*.pdf' | head -1)
    [ -n "$pdf" ] && break
  fi
  sleep 0.2
done
[ -n "$pdf" ] || die "PRINT ENVELOPE gave no PDF on $queue within 30 s"
pdftotext "$pdf" - | tr -s ' \n' '  ' | grep -q "Installed Posquill 42 Installer Road Silent Falls" ||
  die "the printed envelope does not hold the recipient's address: $(pdftotext "$pdf" - | head -5)"
say "printed through the window to $queue"

# An uninstall while the program runs leaves everything in place.
uninstaller_running() {  # NSIS's uninstaller runs from a copy of itself in the temp folder
  local env_file p
  for env_file in /proc/[0-9]*/environ; do
    p=${env_file#/proc/}; p=${p%/environ}
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$env_file" 2>/dev/null || continue
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q 'Un_[A-Z]\.exe' && return 0
  done
  return 1
}
wine_call "$work/log/uninstall.log" 60 wine "$inst_win\\Uninstall.exe" /S >>"$work/log/uninstall.log" 2>&1 || true
for _ in $(seq 300); do uninstaller_running || break; sleep 0.2; done
uninstaller_running && die "the uninstaller did not end within 60 s while the program ran"
(cd "$instdir" && find . -type f | sed 's|^\./||' | sort) >"$work/still.list"
cmp -s "$work/installed.list" "$work/still.list" ||
  die "an uninstall while the program ran removed files: $(diff "$work/installed.list" "$work/still.list")"
reg_query "$uninstall_key" >/dev/null ||
  die "an uninstall while the program ran removed the uninstall entry"
[ -f "$shortcut" ] || die "an uninstall while the program ran removed the shortcut"
kill -0 "$program_pid" 2>/dev/null || window_shown "^$title\$" ||
  die "the program went away during the refused uninstall"
say "an uninstall while the program runs leaves it installed"
stop_app

# The icon a user puts under Brindlewick/Icon still replaces the window's icon.
mkdir -p "$(dirname "$user_icon")"
convert -size 32x32 xc:'#ff0000' "$work/red.png"
convert "$work/red.png" "$user_icon"
start_app
say "start-up of the installed program (second start): $start_secs s"
icon_has "$USER_RED" || die "the user's icon.ico did not become the window's icon"
stop_app
cp "$user_icon" "$work/icon.before"

# ---- 3: the silent uninstall ----
[ -f "$instdir/Uninstall.exe" ] || die "no Uninstall.exe"
t0=$(now)
wine_call "$work/log/uninstall.log" 60 wine "$inst_win\\Uninstall.exe" /S >>"$work/log/uninstall.log" 2>&1 ||
  die "the uninstaller failed or timed out (exit $?)"
# NSIS's uninstaller runs from a copy of itself in the temp folder and returns at once.
for _ in $(seq 300); do [ ! -e "$instdir" ] && break; sleep 0.2; done
say "silent uninstall: $(secs "$t0" "$(now)") s"
[ ! -e "$instdir" ] || die "the uninstall left $(cd "$instdir" && find . | head -20)"
[ ! -e "$shortcut" ] || die "the uninstall left the Start-menu shortcut"
if reg_query "$uninstall_key" >/dev/null; then
  die "the uninstall left the uninstall entry"
fi
cmp -s "$settings" "$work/settings.before" || die "the user's settings file changed or went away"
cmp -s "$user_icon" "$work/icon.before" || die "the user's icon changed or went away"

say "installer $(stat -c %s "$installer") bytes, zip $(stat -c %s "$zip") bytes," \
    "installed folder $installed_bytes bytes"
say "all checks passed"
