#!/bin/bash
# Runs every libFuzzer executable of a fuzz build for a while on a copy of
# its corpus; fails when any target finds a fault.
#   fuzz/run.sh <build folder> <seconds> [seed] [jobs]
# A seed makes the runs repeatable: each target mutates in the same order,
# so a slower machine runs a prefix of what a faster one ran (CI uses 1).
# With jobs > 1 that many targets run side by side (each on one core).
# New inputs stay in <build>/fuzz-work/<target>; a crashing input is written
# to <build>/fuzz-artifacts/ and its path printed. Each target's number of
# executions is listed at the end.
set -u
build=$1
seconds=$2
seed=${3:+-seed=$3}
jobs=${4:-1}
corpus=$(dirname "$0")/corpus
# Leak detection is off: the console's memories are mappings the leak
# checker does not scan. The check for use after return stays off: its
# fake stacks leave the EE region.
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/fuzz-work" "$build/fuzz-artifacts"

# One target: its log in fuzz-work/<name>.log, its status in <name>.status.
run_target() {
  local exe=$1 name=${1##*/fuzz_}
  local work="$build/fuzz-work/$name" log="$build/fuzz-work/$name.log"
  mkdir -p "$work"
  cp -n "$corpus/$name"/* "$work"/ 2>/dev/null
  "$exe" "$work" $seed -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" >"$log" 2>&1
  echo $? >"$build/fuzz-work/$name.status"
}

targets=()
for exe in "$build"/bin/fuzz_*; do
  name=${exe##*/fuzz_}
  [ "$name" = seeds ] || [ "$name" = replay_tests ] || [ "$name" = targets ] && continue
  targets+=("$exe")
done
echo "== ${#targets[@]} targets, $seconds s each, $jobs at a time${3:+, seed $3}"
failed=""
running=0
for exe in "${targets[@]}"; do
  name=${exe##*/fuzz_}
  rm -f "$build/fuzz-work/$name.status"
  run_target "$exe" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

summary=""
for exe in "${targets[@]}"; do
  name=${exe##*/fuzz_}
  log="$build/fuzz-work/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  summary="$summary$name: ${runs:-?} executions
"
  if [ "$(cat "$build/fuzz-work/$name.status" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$log"
    echo "fuzz target $name failed (log: $log)"
    failed="$failed $name"
  fi
done
printf '%s' "$summary"
if [ -n "$failed" ]; then
  echo "fuzz targets that found a fault:$failed"
  exit 1
fi
