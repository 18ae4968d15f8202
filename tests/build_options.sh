#!/usr/bin/env bash
# What a machine with only `scripts/install-deps app` builds: scripts/run's preset, with
# GoogleTest and Google Benchmark made unfindable, configures and builds posquill, its warnings
# not made errors. Then each
# option the README names configures, with the library it leaves out made unfindable too.
#
# Usage: build_options.sh SOURCE_DIR WORK_DIR   (WORK_DIR is emptied first, removed on success)
set -euo pipefail
say() { echo "build_options: $*"; }
die() { echo "build_options: FAIL: $*" >&2; exit 1; }
[ $# -eq 2 ] || die "usage: build_options.sh SOURCE_DIR WORK_DIR"
src=$1 work=$2
no_gtest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
no_benchmark=-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

rm -rf "$work"
mkdir -p "$work"
configure() {  # NAME CMAKE-ARGS...: configures into WORK_DIR/NAME
  local name=$1; shift
  (cd "$src" && cmake "$@" -B "$work/$name") >"$work/$name.log" 2>&1 ||
    { tail -30 "$work/$name.log" >&2; die "$name: configuring with $* failed"; }
}

configure run --preset run "$no_gtest" "$no_benchmark"
cmake --build "$work/run" --target posquill -j 2 >>"$work/run.log" 2>&1 ||
  { tail -30 "$work/run.log" >&2; die "run: building posquill failed"; }
[ -x "$work/run/app/posquill" ] || die "run: the build left no app/posquill"
say "the run preset builds posquill without GoogleTest and Google Benchmark"
# A user's build meets compilers the project has not: their warnings stay warnings there.
! grep -q -- '-Werror' "$work/run/build.ninja" || die "run: the preset turns warnings into errors"
grep -q -- '-Wall' "$work/run/build.ninja" || die "run: the preset builds without warnings"
say "the run preset warns without making warnings errors"

configure no-tests -G Ninja -DBUILD_TESTING=OFF "$no_gtest"
configure no-bench -G Ninja -DPOSQUILL_BENCH=OFF "$no_benchmark"
configure neither -G Ninja -DBUILD_TESTING=OFF -DPOSQUILL_BENCH=OFF "$no_gtest" "$no_benchmark"
# What an option leaves out is not made at all.
[ ! -e "$work/no-tests/tests" ] && [ ! -e "$work/neither/tests" ] || die "BUILD_TESTING=OFF made the tests"
[ ! -e "$work/no-bench/bench" ] && [ ! -e "$work/neither/bench" ] || die "POSQUILL_BENCH=OFF made the benchmark"
say "BUILD_TESTING=OFF, POSQUILL_BENCH=OFF and both configure"

# Without libcups the print code still builds, with the system that prints nowhere.
configure no-cups -G Ninja -DBUILD_TESTING=OFF -DPOSQUILL_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Cups=ON
cmake --build "$work/no-cups" --target posquill_printing -j 2 >>"$work/no-cups.log" 2>&1 ||
  { tail -30 "$work/no-cups.log" >&2; die "no-cups: building the print code failed"; }
objects=$(find "$work/no-cups/printing" -name '*.o' -printf '%f\n')
echo "$objects" | grep -q '^no_print_system' && ! echo "$objects" | grep -Eq '^cups_(print_)?system' ||
  die "no-cups: the print code was built with CUPS: $objects"
say "without libcups the print code builds and prints nowhere"
rm -rf "$work"
