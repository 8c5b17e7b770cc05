#!/usr/bin/env bash
# Runs every fuzz target of a VESK_FUZZ build side by side for a while, each
# from the committed seed corpus (fuzz/corpus); fails on any crash, hang, leak
# or sanitizer report and leaves the input that caused it in
# BUILD_DIR/fuzz-runs/TARGET/.
#   scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET (default 60)]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-60}
corpus=$root/fuzz/corpus
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# target|dictionary|seed folders (rooms are writes too)
targets=(
  "stored_form|records.dict|$corpus/stored_form $corpus/room_record"
  "room_record|records.dict|$corpus/room_record"
  "moves|moves.dict|$corpus/moves"
  "protocol|protocol.dict|$corpus/protocol"
)
pids=()
for entry in "${targets[@]}"; do
  IFS='|' read -r target dict seeds <<<"$entry"
  run=$build/fuzz-runs/$target
  # What a run finds goes to a folder of its own; the committed seeds stay as they are.
  rm -rf "$run"
  mkdir -p "$run/found"
  # shellcheck disable=SC2086 # the seed folders are words
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -dict="$root/fuzz/$dict" -artifact_prefix="$run/" -print_final_stats=1 \
    "$run/found" $seeds >"$run/log" 2>&1 &
  pids+=("$!")
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]%%|*}
  log=$build/fuzz-runs/$target/log
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: $(grep -E '^Done ' "$log")"
  else
    tail -n 60 "$log"
    echo "fuzz_$target failed; the input is in $build/fuzz-runs/$target/" >&2
    failed=1
  fi
done
exit "$failed"
