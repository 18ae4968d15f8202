#!/usr/bin/env bash
# Checks the Debian package without installing it: its control fields (the dependencies found
# in the binaries, the fonts), its files (the programs, the menu entry, the icon at each size
# and as SVG, the AppStream metadata, a manual page for each program, the doc folder), the menu
# entry by desktop-file-validate, the metadata by appstreamcli (offline), and the whole package
# by lintian, which must report no error; the warnings and notes it reports are printed.
#
# Usage: deb_lint.sh [--with-print-tool] DEB | --path-file FILE
#   --with-print-tool: the build has posquill-print, so the package must hold it
#   --path-file FILE: the package's path is the first line of FILE (deb_build.sh writes it)
set -euo pipefail
die() { echo "deb_lint: FAIL: $*" >&2; exit 1; }

with_print_tool=0 deb=""
while [ $# -gt 0 ]; do
  case "$1" in
    --with-print-tool) with_print_tool=1; shift ;;
    --path-file) deb=$(head -1 "$2"); shift 2 ;;
    -*) die "unknown argument: $1" ;;
    *) deb=$1; shift ;;
  esac
done
[ -n "$deb" ] || die "usage: deb_lint.sh [--with-print-tool] DEB | --path-file FILE"
[ -f "$deb" ] || die "no such package: $deb"
for tool in dpkg-deb desktop-file-validate appstreamcli lintian identify; do
  command -v "$tool" >/dev/null || die "missing: $tool (run scripts/install-deps test)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/posquill-deb-lint.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
tree=$work/root

# ---- control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = posquill ] || die "Package is '$(field Package)'"
version=$(field Version)
[ "$(basename "$deb")" = "posquill_${version}_$(field Architecture).deb" ] ||
  die "the file name $(basename "$deb") does not follow Package, Version and Architecture"
# The version says the Debian release it was built on and for: 1.1.0-1~deb13u1 on Debian 13.
# shellcheck source=scripts/release.sh
. "$(dirname "$0")/../../scripts/release.sh"
if [ -n "$release_id" ]; then
  [[ "$version" == *"~deb${release_id}u"[0-9]* ]] ||
    die "the version $version does not say Debian $release_id (~deb${release_id}u1)"
fi
depends=$(field Depends)
echo "deb_lint: Depends: $depends"
# From dpkg-shlibdeps (with versions), by the release's own library names: Debian 13 renamed
# Qt's and CUPS's in its 64-bit time transition. Elsewhere, the packages holding the
# libraries here.
case "$release_id" in
  12) libs=(libqt6core6 libqt6gui6 libqt6widgets6) cups=libcups2 ;;
  13) libs=(libqt6core6t64 libqt6gui6 libqt6widgets6) cups=libcups2t64 ;;
  *)
    libs=() cups=""
    for lib in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libcups.so.2; do
      owner=$(dpkg-query -S "*/$lib" 2>/dev/null | head -1 | cut -d: -f1 || true)
      [ -n "$owner" ] || continue
      [ "$lib" = libcups.so.2 ] && cups=$owner || libs+=("$owner")
    done
    ;;
esac
[ "$with_print_tool" -eq 1 ] && [ -n "$cups" ] && libs+=("$cups")
for dep in 'libc6' "${libs[@]}"; do
  grep -qE "(^|, )$dep \(>= " <<<"$depends" || die "Depends lacks $dep (>= ...)"
done
# The fonts named by hand.
for dep in fonts-dejavu-core fonts-liberation fonts-crosextra-carlito fonts-open-sans; do
  grep -qE "(^|, )$dep(,|$| )" <<<"$depends" || die "Depends lacks $dep"
done
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || die "Maintainer is '$(field Maintainer)'"

# ---- the files ----
programs=(posquill)
[ "$with_print_tool" -eq 1 ] && programs+=(posquill-print)
for p in "${programs[@]}"; do
  [ -x "$tree/usr/bin/$p" ] || die "no /usr/bin/$p"
  [ -f "$tree/usr/share/man/man1/$p.1.gz" ] || die "no manual page for $p"
done
for f in "$tree"/usr/bin/*; do
  case "$(basename "$f")" in posquill | posquill-print) ;; *) die "an unexpected program: $f" ;; esac
done
[ "$with_print_tool" -eq 1 ] || [ ! -e "$tree/usr/bin/posquill-print" ] ||
  die "the package holds posquill-print, which this build has not (pass --with-print-tool)"

desktop=$tree/usr/share/applications/posquill.desktop
[ -f "$desktop" ] || die "no menu entry"
desktop-file-validate "$desktop" || die "desktop-file-validate rejects the menu entry"
entry() { sed -n "s/^$1=//p" "$desktop" | head -1; }
exec_program=$(entry Exec | awk '{ print $1 }')
[ -x "$tree/usr/bin/$exec_program" ] || die "the entry's Exec names '$exec_program', not in /usr/bin"
icon=$(entry Icon)
for size in 16 22 24 32 48 64 128 256; do
  png=$tree/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || die "no ${size}x${size} icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || die "the ${size}x${size} icon is $got"
done
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || die "no scalable icon"

metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
  die "not one metainfo file: ${metainfo[*]}"
fi
grep -qF "<launchable type=\"desktop-id\">posquill.desktop</launchable>" "${metainfo[0]}" ||
  die "the metadata does not name the menu entry as its launchable"
# The changelog's top entry is the package's version.
changelog_top=$(zcat "$tree/usr/share/doc/posquill/changelog.Debian.gz" | head -1)
[[ "$changelog_top" == "posquill ($version) "* ]] || die "the changelog's top entry is '$changelog_top', not $version"
# The metadata names the program's own release, without the package's Debian revision.
grep -qF "<release version=\"${version%-*}\" " "${metainfo[0]}" ||
  die "the metadata has no release ${version%-*}"
# AppStream 1.0 (Debian 13) warns where no homepage is named; there is none yet (see
# docs/packaging.md), so that warning alone is let pass, saying so. Any other warning or error
# fails.
appstream_passes() {  # ARGS...: appstreamcli ARGS, its report printed
  local out rc=0 worse
  out=$(appstreamcli "$@" 2>&1) || rc=$?
  echo "$out"
  [ "$rc" -eq 0 ] && return 0
  # validate-tree indents its findings under each file's name.
  worse=$(grep -E '^ *[EW]: ' <<<"$out" | grep -vE '^ *W: [^ ]+:~: url-homepage-missing$' || true)
  grep -qE '^ *W: ' <<<"$out" && [ -z "$worse" ] || return 1
  echo "deb_lint: appstreamcli's one warning is the missing homepage, which the package has not yet"
}
appstream_passes validate --no-net "${metainfo[0]}" || die "appstreamcli rejects the metadata"
appstream_passes validate-tree --no-net "$tree" || die "appstreamcli rejects the installed tree"

for f in changelog.Debian.gz copyright; do
  [ -f "$tree/usr/share/doc/posquill/$f" ] || die "no /usr/share/doc/posquill/$f"
done

# ---- lintian: no error; what else it says is printed ----
lintian --version
tags=$work/lintian.txt
set +e
lintian --fail-on error --display-info --pedantic "$deb" >"$tags" 2>&1
rc=$?
set -e
grep -v '^running with root privileges' "$tags" | sed 's/^/deb_lint: lintian: /' || true
[ "$rc" -eq 0 ] || die "lintian reports errors (exit $rc)"
if grep -q '^E: ' "$tags"; then die "lintian reports errors"; fi
echo "deb_lint: $(basename "$deb") passes ($(grep -c '^[WIP]: ' "$tags" || true) lintian notes, no error)"
