# Sourced by the scripts: which Debian release this machine runs, and what that release does.
# Sets release_id (12, 13, ...; empty where /etc/os-release gives no number, as on testing),
# release_codename (bookworm, trixie, ...), release_name ("Debian 13" or what os-release
# calls the system), windows_lane (1 where the Windows build and its suite under Wine run:
# Debian 12, whose Wine the Wine tests are written against) and format_lane (1 where the
# clang-format that reads .clang-format as it was written, version 14, is packaged: Debian 12).
# POSQUILL_OS_RELEASE names another os-release file (for the scripts' own tests).
# shellcheck shell=bash disable=SC1090,SC2034
release_id="" release_codename="" release_name=""
_os_release=${POSQUILL_OS_RELEASE:-/etc/os-release}
if [ -r "$_os_release" ]; then
  release_id=$(. "$_os_release" && [ "${ID:-}" = debian ] && echo "${VERSION_ID:-}" || true)
  release_codename=$(. "$_os_release" && echo "${VERSION_CODENAME:-}")
  release_name=$(. "$_os_release" && echo "${NAME:-Linux} ${VERSION_ID:-}")
fi
[ -n "$release_id" ] && release_name="Debian $release_id"
unset _os_release
windows_lane=0 format_lane=0
if [ "$release_id" = 12 ]; then
  windows_lane=1 format_lane=1
fi
