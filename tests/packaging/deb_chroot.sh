#!/usr/bin/env bash
# Installs the Debian package in a fresh system of this machine's own Debian release (12 or
# 13: the package carries that release's library names) with apt, as a user would, and starts
# it as the desktop's menu does: a minimal system made by debootstrap (variant minbase) from
# the machine's own Debian mirror, `apt-get install ./posquill_….deb` there, then checks that
# every library of the programs and of Qt's X11 plugin resolves before anything else is
# installed, that "Arial" resolves to its Liberation twin, and runs the menu entry's Exec line
# as an ordinary user on an Xvfb display of this machine (its socket bound into the chroot):
# the window must come up, carry the entry's StartupWMClass and stay up; posquill-print, where
# the package has it, must run. Last, `apt-get remove` must take every file of the package
# away. Prints how long each step took.
#
# Usage: deb_chroot.sh [--screenshot OUT.png] [--keep] DEB | --path-file FILE
#   --path-file FILE: the package's path is the first line of FILE (deb_build.sh writes it)
#   --keep: keep the logs of a run that passes too (a failed run always keeps them)
# The base system is made once and kept as a tarball in $POSQUILL_CACHE (default
# ~/.cache/posquill), remade when older than 30 days; each run unpacks a fresh copy. The
# packages apt downloads are kept there too, and copied into each run's own system, so that
# no two runs' apt share a folder or a lock; apt waits for its locks. Needs root
# (debootstrap, chroot, mounts), the network to the Debian mirror, and Xvfb, openbox,
# xdotool, xprop, xwininfo and ImageMagick (scripts/install-deps suite).
set -euo pipefail
test_name=deb_chroot
say() { echo "$test_name: $*"; }
die() { echo "$test_name: FAIL: $*" >&2; exit 1; }

# The test runs in mount and PID namespaces of its own: even when it is killed outright (a
# time-out), its mounts and every process it started go with it.
if [ -z "${POSQUILL_DEB_CHROOT_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mounts)"
  exec env POSQUILL_DEB_CHROOT_NS=1 unshare --mount --propagation private --pid --fork \
    --mount-proc --kill-child bash "$0" "$@"
fi

shot_out="" keep=0 deb=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) shot_out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --path-file) deb=$(head -1 "$2"); shift 2 ;;
    -*) die "unknown argument: $1" ;;
    *) deb=$1; shift ;;
  esac
done
[ -n "$deb" ] || die "usage: deb_chroot.sh [--screenshot OUT.png] [--keep] DEB | --path-file FILE"
[ -f "$deb" ] || die "no such package: $deb"
[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mounts)"
missing=()
for tool in debootstrap chroot mount umount flock Xvfb openbox xdotool xprop xwininfo import \
            identify convert dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (run scripts/install-deps suite)"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
t_all=$(now)

# ---- the work folder and one clean-up that undoes all of it ----
work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-deb-chroot.XXXXXX")
root=$work/root
mkdir -p "$work/log" "$root"
mounts=()  # mounted at or under $root, in order; unmounted in reverse
xvfb_pid="" wm_pid="" program_pid=""

stop_pid() {  # PID: ends a process this script started, waiting up to 10 s before SIGKILL
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local rc=$? i still
  trap - EXIT INT TERM
  stop_pid "$program_pid"
  stop_pid "$wm_pid"
  stop_pid "$xvfb_pid"
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null ||
      echo "$test_name: could not unmount ${mounts[i]}" >&2
  done
  # Nothing may be mounted below the chroot when it is removed: a bound folder would be
  # emptied with it.
  still=$(awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts)
  if [ -n "$still" ]; then
    echo "$test_name: still mounted, so $work is left in place: $still" >&2
    rc=1
  elif [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf --one-file-system "$work"
  else
    # The logs and the screenshot stay for a look; the system went with its tmpfs.
    echo "$test_name: files kept in $work" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() {  # ARGS... TARGET: mounts TARGET (below $root) and remembers it for the clean-up
  local target=${*: -1}
  mkdir -p "$target"
  mount "$@"
  mounts+=("$target")
}

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
                   DEBIAN_FRONTEND=noninteractive "$@"; }

# ---- a fresh system of this machine's own release, from its own mirror: the package is
# built against this release's libraries and installed into the same release ----
# shellcheck source=scripts/release.sh
. "$(dirname "$0")/../../scripts/release.sh"
# shellcheck source=scripts/debian-chroot-lib.sh
. "$(dirname "$0")/../../scripts/debian-chroot-lib.sh"
[ -n "$release_id" ] && [ -n "$release_codename" ] ||
  die "this machine runs no numbered Debian release ($release_name), so no chroot of it is made"
cache=${POSQUILL_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/posquill}
t=$(now)
base=$(debian_base "$release_id" "$release_codename" "$cache" "$work/log/debootstrap.log") ||
  die "no base system of Debian $release_id"
# The system lives in memory: dpkg's many syncs cost nothing there, and it goes with one
# unmount.
mount_in -t tmpfs -o size=4g,mode=755 posquill-deb-chroot "$root"
tar -C "$root" -xzf "$base"
chmod 755 "$root"  # whatever the tarball says: an ordinary user starts the program there
t_base=$(secs "$t" "$(now)")
say "a fresh $release_name ($release_codename) in $root (${t_base} s)"

# apt reads the machine's mirror; no service starts inside; names resolve as here.
debian_apt_sources "$release_codename" >"$root/etc/apt/sources.list"
say "apt sources: $(awk '{ print $2, $3 }' "$root/etc/apt/sources.list" | paste -sd ' ')"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mount_in -t proc proc "$root/proc"
# The packages apt downloads are kept beside the base for the next run, as a local mirror
# would, but apt never works in that shared folder: another run (in another namespace, where
# its lock holder shows as process 0) may be using it. Each run copies them into its own
# system's archives, installs from there, and puts back what it downloaded.
archives=$cache/debian$release_id-apt-archives
mkdir -p "$archives"
exec 8>"$cache/debian$release_id-apt-archives.lock"
flock 8
find "$archives" -maxdepth 1 -name '*.deb' -printf '%f\n' >"$work/archives-in.txt"
find "$archives" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +
exec 8>&-
# apt waits for its locks rather than failing at once.
apt_opts=(-o Acquire::Retries=3 -o DPkg::Lock::Timeout=300)

# ---- apt install ./posquill_….deb ----
t=$(now)
in_root apt-get "${apt_opts[@]}" update >"$work/log/apt-update.log" 2>&1 ||
  { tail -20 "$work/log/apt-update.log" >&2; die "apt-get update failed in the chroot"; }
cp "$deb" "$root/tmp/"
pkg=/tmp/$(basename "$deb")
in_root apt-get "${apt_opts[@]}" install -y "$pkg" >"$work/log/apt-install.log" 2>&1 ||
  { tail -30 "$work/log/apt-install.log" >&2; die "apt-get install $pkg failed"; }
t_install=$(secs "$t" "$(now)")
# What this run downloaded goes to the kept packages (each file whole, under its own name
# only once complete); what the mirror no longer serves leaves them.
in_root apt-get autoclean >/dev/null 2>&1 || true
exec 8>"$cache/debian$release_id-apt-archives.lock"
flock 8
for f in "$root"/var/cache/apt/archives/*.deb; do
  [ -f "$f" ] && [ ! -e "$archives/${f##*/}" ] || continue
  cp "$f" "$archives/.${f##*/}.tmp" && mv "$archives/.${f##*/}.tmp" "$archives/${f##*/}"
done
while read -r f; do
  [ -e "$root/var/cache/apt/archives/$f" ] || rm -f "$archives/$f"
done <"$work/archives-in.txt"
exec 8>&-
say "apt-get install $(basename "$deb") took ${t_install} s ($(grep -c '^Setting up ' "$work/log/apt-install.log") packages set up)"
# shellcheck disable=SC2016 # dpkg-query's own ${Status}
[ "$(in_root dpkg-query -W -f='${Status}' posquill)" = "install ok installed" ] ||
  die "posquill is not installed"
in_root dpkg -L posquill >"$work/files.txt"

# ---- every library resolves, with nothing but the package and what apt brought for it ----
plugin=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null || true)
[ -n "$plugin" ] || die "Qt's X11 platform plugin (libqxcb.so) is not installed"
for bin in /usr/bin/posquill /usr/bin/posquill-print "$plugin"; do
  [ -e "$root$bin" ] || continue
  unresolved=$(in_root ldd "$bin" | grep 'not found' || true)
  [ -z "$unresolved" ] || die "$bin: libraries not found: $unresolved"
done
arial=$(in_root fc-match -f '%{family}' Arial)
[[ "$arial" == *"Liberation Sans"* ]] || die "Arial resolves to '$arial', not Liberation Sans"

# ---- the menu entry ----
desktop=$root/usr/share/applications/posquill.desktop
[ -f "$desktop" ] || die "no menu entry"
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -1)
# The field codes (%f, %u, ...) stand for what the menu passes, here nothing.
exec_line=$(sed -e 's/%[a-zA-Z]//g' -e 's/[[:space:]]*$//' <<<"$exec_line")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop" | head -1)
title=$(sed -n 's/^Name=//p' "$desktop" | head -1)
in_root sh -c "command -v ${exec_line%% *}" >/dev/null || die "the Exec line's program is not on PATH: $exec_line"
say "menu entry: Exec=$exec_line StartupWMClass=$wm_class"

# ---- an X display here, its socket bound into the chroot ----
fd=""
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1440x900x24 -nolisten tcp >"$work/log/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {fd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
openbox --sm-disable >"$work/log/openbox.log" 2>&1 &
wm_pid=$!
mount_in --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

# ---- start it as the menu does, as an ordinary user ----
in_root useradd --create-home --shell /bin/bash envelope
uid=$(in_root id -u envelope)
mkdir -p "$root/run/user/$uid"
in_root chown envelope:envelope "/run/user/$uid"
chmod 700 "$root/run/user/$uid"
t=$(now)
chroot --userspec=envelope:envelope "$root" /usr/bin/env -i HOME=/home/envelope USER=envelope \
  LOGNAME=envelope SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="/run/user/$uid" XDG_SESSION_TYPE=x11 \
  /bin/sh -c "exec $exec_line" >"$work/log/posquill.log" 2>&1 &
program_pid=$!

wid=""
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/log/posquill.log" >&2; die "posquill ended at start"; }
  wid=$(xdotool search --onlyvisible --pid "$program_pid" --name "$title" 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  sleep 0.2
done
[ -n "$wid" ] || { cat "$work/log/posquill.log" >&2; die "no window of posquill within 60 s"; }
t_window=$(secs "$t" "$(now)")
say "window $wid \"$(xdotool getwindowname "$wid")\" up after ${t_window} s"

# The desktop ties the window to its entry (and icon) by WM_CLASS.
class=$(xprop -id "$wid" WM_CLASS)
[[ "$class" == *"\"$wm_class\""* ]] || die "the window's $class does not hold StartupWMClass $wm_class"

# It stays up: still running and still shown a while later.
sleep 5
kill -0 "$program_pid" 2>/dev/null || { cat "$work/log/posquill.log" >&2; die "posquill ended after its window came up"; }
xwininfo -id "$wid" | grep -q 'Map State: IsViewable' || die "the window is no longer shown"
geometry=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
shot=$work/window.png
import -display "$DISPLAY" -window root "$shot"
colours=$(identify -format '%k' "$shot")
[ "$colours" -gt 16 ] || die "the screen shows $colours colours: nothing drawn"
say "window ${geometry}, the screen shows $colours colours"
if [ -n "$shot_out" ]; then
  # The window with its frame, as the window manager shows it.
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  frame=$(xwininfo -id "$wid" | awk -v e="${extents:-0,0,0,0}" '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { split(e, f, ","); printf "%dx%d+%d+%d", w + f[1] + f[2], h + f[3] + f[4], x - f[1], y - f[3] }')
  convert "$shot" -crop "$frame" +repage "$shot_out"
  say "screenshot: $shot_out"
fi
[ ! -s "$work/log/posquill.log" ] || sed 's/^/posquill says: /' "$work/log/posquill.log"
if grep -qiE 'could not (load|find|connect)|cannot|error' "$work/log/posquill.log"; then
  cat "$work/log/posquill.log" >&2
  die "posquill reported a problem at start"
fi
stop_pid "$program_pid"
program_pid=""

# ---- posquill-print runs there too: wrong arguments exit 2; with no CUPS server to take the
# job, it fails with 1 and says why ----
if [ -e "$root/usr/bin/posquill-print" ]; then
  as_user() { chroot --userspec=envelope:envelope "$root" /usr/bin/env -i HOME=/home/envelope \
                PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" "$@"; }
  rc=0
  as_user posquill-print >"$work/log/print-usage.log" 2>&1 || rc=$?
  [ "$rc" -eq 2 ] || { cat "$work/log/print-usage.log" >&2; die "posquill-print without arguments exited $rc, not 2"; }
  rc=0
  as_user timeout 60 posquill-print /home/envelope/none.json Nowhere >"$work/log/print.log" 2>&1 || rc=$?
  if [ "$rc" -ne 1 ] || [ ! -s "$work/log/print.log" ]; then
    cat "$work/log/print.log" >&2
    die "posquill-print to no server exited $rc, not 1 with a message"
  fi
  say "posquill-print: usage exits 2; with no CUPS server, 1: $(tr '\n' ' ' <"$work/log/print.log")"
fi

# ---- apt-get remove takes it all away ----
in_root apt-get "${apt_opts[@]}" remove -y posquill >"$work/log/apt-remove.log" 2>&1 ||
  { tail -20 "$work/log/apt-remove.log" >&2; die "apt-get remove posquill failed"; }
left=()
while read -r f; do
  [ -f "$root$f" ] && left+=("$f")
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || die "apt-get remove left: ${left[*]}"
say "apt-get remove took every file of the package away"

say "passed in $(secs "$t_all" "$(now)") s (base ${t_base} s, apt install ${t_install} s, window ${t_window} s)"
