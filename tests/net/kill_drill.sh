#!/bin/sh
# The kill drill: RUNS sessions of STATIONS station processes, each run
# killing (kill -9) another station, the session master every third run;
# every run must end with one live master per DO on which all survivors
# agree.
#   kill_drill.sh NET_TESTS [RUNS] [STATIONS]   (20 runs of three by default)
set -e
exe="$1"
runs="${2:-20}"
stations="${3:-3}"
[ -x "$exe" ] || { echo "kill_drill: no test program $exe" >&2; exit 2; }
VX_KILL_DRILL="$runs" VX_KILL_DRILL_STATIONS="$stations" exec "$exe" --gtest_filter=KitKillDrill.*
