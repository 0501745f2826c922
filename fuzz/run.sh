#!/bin/sh
# Runs every libFuzzer executable of a fuzz build for a while on a copy of
# its corpus; stops at the first target that finds a fault.
#   fuzz/run.sh <build folder> <seconds> [seed]
# A seed makes the runs repeatable: each target mutates in the same order,
# so a slower machine runs a prefix of what a faster one ran (CI uses 1).
# New inputs stay in <build>/fuzz-work/<target>; a crashing input is written
# to <build>/fuzz-artifacts/ and its path printed. Each target's number of
# executions is listed at the end.
set -u
build=$1
seconds=$2
seed=${3:+-seed=$3}
corpus=$(dirname "$0")/corpus
# Leak detection is off: the console's memories are mappings the leak
# checker does not scan. The check for use after return stays off: its
# fake stacks leave the EE region.
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/fuzz-work" "$build/fuzz-artifacts"
summary=""
for exe in "$build"/bin/fuzz_*; do
  name=${exe##*/fuzz_}
  [ "$name" = seeds ] || [ "$name" = replay_tests ] && continue
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  cp -n "$corpus/$name"/* "$work"/ 2>/dev/null
  log="$build/fuzz-work/$name.log"
  echo "== $name ($seconds s)"
  "$exe" "$work" $seed -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  summary="$summary$name: ${runs:-?} executions
"
  if [ $status -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz target $name failed (log: $log)"
    printf '%s' "$summary"
    exit 1
  fi
done
printf '%s' "$summary"
