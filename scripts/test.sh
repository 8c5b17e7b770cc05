#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds, and runs every test: the plain
# build, the same suite under ASan+UBSan, the concurrency tests under TSan, the
# fuzz targets for a minute each, and a short pass of every benchmark.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

# Each step says when it ends and how long it took, so a slow run shows where.
started=$SECONDS
step_started=$SECONDS
step_done() {
  echo "== $1: $((SECONDS - step_started)) s (total $((SECONDS - started)) s)"
  step_started=$SECONDS
}

"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON
step_done "set-up and plain build"
# The plain build's tests include the install checks (label install): an
# install into a temporary prefix that plays, and the .deb packages, both
# made from this build's programs.
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
step_done "plain tests"

# The test programs, by label (each program is one CTest test of the same
# name; the layers test builds probes of its own and the install checks are
# scripts, neither a program). The parties of separate processes (label
# network) and the install checks run in the plain build only: the server's
# own tests and its fuzz target take it apart under the sanitizers, and a
# package is made of a plain build.
test_programs() {
  ctest --test-dir "$root/build" -N -LE 'layers|network|install' "$@" | awk '/Test +#[0-9]+:/ {sub("/.*", "", $3); print $3}' | sort -u
}

"$root/scripts/setup.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=address \
  -DVESK_WERROR=ON -DVESK_BUILD_BENCHMARKS=OFF --target $(test_programs)
step_done "ASan+UBSan build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE 'network|install'
step_done "ASan+UBSan tests"

"$root/scripts/setup.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=thread \
  -DVESK_WERROR=ON -DVESK_BUILD_BENCHMARKS=OFF --target $(test_programs -L concurrency)
step_done "TSan build"
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L concurrency
step_done "TSan tests"

# The fuzz targets, built with clang (libFuzzer, ASan, UBSan) from only the
# libraries they feed, each run for a minute from its seed corpus.
"$root/scripts/setup.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON -DVESK_BUILD_BENCHMARKS=OFF \
  --target fuzz_stored_form fuzz_room_record fuzz_moves fuzz_protocol
step_done "fuzz build"
"$root/scripts/fuzz.sh" "$root/build-fuzz" 60
step_done "fuzz runs"

for bench in "$root"/build/benchmarks/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.05
done
step_done "benchmarks"
