#!/usr/bin/env bash
# Runs scripts/deb as a user would, into BUILD_DIR, and checks what it promises: its last line
# is the path of the package it made, posquill_VERSION_ARCH.deb (VERSION with its Debian
# revision, 1.1.0-1~deb13u1 on Debian 13). Writes that path to
# BUILD_DIR/deb-path for the tests that check the package.
#
# Usage: deb_build.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: deb_build.sh SOURCE_DIR BUILD_DIR VERSION" >&2; exit 2; }
src=$1 build=$2 version=$3
die() { echo "deb_build: FAIL: $*" >&2; exit 1; }

mkdir -p "$build"
rm -f "$build/deb-path"
start=$(date +%s)
POSQUILL_DEB_BUILD=$build "$src/scripts/deb" >"$build/deb.log" 2>&1 ||
  { tail -40 "$build/deb.log" >&2; die "scripts/deb failed (log: $build/deb.log)"; }
echo "deb_build: scripts/deb took $(( $(date +%s) - start )) s"

last=$(tail -1 "$build/deb.log")
want="posquill_${version}_$(dpkg --print-architecture).deb"
[ "$(basename "$last")" = "$want" ] || die "the last line is '$last', not the path of $want"
case "$last" in /*) ;; *) die "the last line is not an absolute path: $last" ;; esac
[ -f "$last" ] || die "no such file: $last"
dpkg-deb --info "$last" >/dev/null || die "dpkg-deb cannot read $last"
echo "$last" >"$build/deb-path"
echo "deb_build: $last ($(stat -c %s "$last") bytes)"
