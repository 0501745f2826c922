#!/bin/sh
# Runs a command in the network namespace it was started in (unshare -rn):
# a namespace's loopback starts down, so it is brought up first. The tests
# that bind loopback ports run this way side by side, each on its own lo.
ip link set lo up || { echo "own_loopback: cannot bring up lo" >&2; exit 1; }
exec "$@"
