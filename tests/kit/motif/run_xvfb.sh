#!/bin/sh
# Runs a test binary on a virtual X server of its own: run_xvfb.sh "<server
# options>" <binary> [arguments]. Without xvfb-run the tests are skipped
# (exit 77, which CTest reports as skipped) rather than failed.
server="$1"
shift
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed: the Motif backend's tests are skipped (scripts/setup installs xvfb and xauth)"
  exit 77
fi
exec xvfb-run -a -s "$server" "$@"
