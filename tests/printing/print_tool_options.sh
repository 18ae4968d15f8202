#!/usr/bin/env bash
# posquill-print's command line without a print: --help and --version answer on standard
# output with exit code 0 and nothing on standard error; a wrong command line prints the usage
# and exits 2, as it always has.
#
# Usage: print_tool_options.sh POSQUILL_PRINT VERSION
set -euo pipefail
die() { echo "print_tool_options: FAIL: $*" >&2; exit 1; }
[ $# -eq 2 ] || die "usage: print_tool_options.sh POSQUILL_PRINT VERSION"
tool=$1 version=$2
usage="usage: posquill-print SETTINGS_FILE PRINTER_NAME"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ARGS (one word each, | between them) | EXIT | the first line of standard output
rows=(
  "--help|0|$usage"
  "--version|0|posquill-print $version"
  "|2|$usage"
  "--helpme|2|$usage"
  "-h --help --version|2|$usage"
  "--version extra words|2|$usage"
)
passed=0
for row in "${rows[@]}"; do
  IFS='|' read -r words want_rc want_first <<<"$row"
  read -r -a args <<<"$words"
  rc=0
  "$tool" "${args[@]}" >"$work/out" 2>"$work/err" </dev/null || rc=$?
  [ "$rc" -eq "$want_rc" ] || die "'$words' exited $rc, not $want_rc: $(cat "$work/out" "$work/err")"
  [ "$(head -n 1 "$work/out")" = "$want_first" ] ||
    die "'$words' printed '$(head -n 1 "$work/out")' first, not '$want_first'"
  [ ! -s "$work/err" ] || die "'$words' wrote to standard error: $(cat "$work/err")"
  passed=$((passed + 1))
done

# --help says what the program does and how it ends, and only that.
grep -q "^Prints the envelope selected in SETTINGS_FILE on PRINTER_NAME" <("$tool" --help) ||
  die "--help does not say what the program does"
grep -q "Exit status: 0 sent," <("$tool" --help) || die "--help does not give the exit status"
[ "$("$tool" --version | wc -l)" -eq 1 ] || die "--version printed more than one line"
echo "print_tool_options: $passed command lines as expected"
