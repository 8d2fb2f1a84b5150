#!/bin/sh
# quit_smoke.sh <program> <driver>: starts the program on the display the
# caller provides, lets the driver close it and answer Yes, and expects the
# program to end with status 0. The driver allows a few seconds for each
# step; the program is stopped (status 124) if it is still running after 30.
program="$1"
driver="$2"
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
# Settings of a user of its own, so the test neither reads nor writes ours.
export TESSARYNE_SETTINGS="$scratch/settings"
# The libraries a sanitized run asks the program to start with
# (TESS_XVFB_PRELOAD, see run_xvfb.sh) reach the program alone, not the
# tools of this script.
if [ -n "${TESS_XVFB_PRELOAD:-}" ]; then
  timeout 30 env LD_PRELOAD="$TESS_XVFB_PRELOAD" "$program" &
else
  timeout 30 "$program" &
fi
pid=$!
if ! "$driver"; then
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "quit_smoke: the program ended with status $status"
  exit 1
fi
echo "quit_smoke: the program ended with status 0"
