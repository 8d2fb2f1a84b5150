#!/bin/sh
# Runs a test binary on a virtual X server of its own: run_xvfb.sh [--wm
# openbox] "<server options>" <binary> [arguments]. Without Xvfb the tests
# are skipped (exit 77, which CTest reports as skipped) rather than failed.
# With --wm the window manager runs on the server too (Debian's openbox, as
# a person's desktop has one: frames, title bars, placement), and the test
# is told so in TESS_XVFB_WM; without it installed the test is skipped.
#
# The server picks a free display number itself (-displayfd) and says which
# once it accepts clients: a number chosen beforehand from the lock files, as
# "xvfb-run -a" does, is taken by a second run starting at the same moment,
# and one of the two then fails to start its server.
wm=
if [ "$1" = "--wm" ]; then
  wm="$2"
  shift 2
fi
server="$1"
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: the Motif backend's tests are skipped (scripts/setup installs xvfb and xauth)"
  exit 77
fi
if [ -n "$wm" ] && ! command -v "$wm" >/dev/null 2>&1; then
  echo "$wm is not installed: the tests under a window manager are skipped (scripts/setup installs it)"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess_xvfb.XXXXXX") || exit 1
: >"$scratch/display"
# shellcheck disable=SC2086 # the server options are words of their own
Xvfb -displayfd 3 -nolisten tcp $server 3>>"$scratch/display" 2>"$scratch/server.log" &
xvfb=$!
# A run stopped from outside (a test timeout) takes its server with it.
child=
trap 'kill $child $wm_pid "$xvfb" 2>/dev/null; rm -rf "$scratch"; exit 1' INT TERM HUP
# The number arrives with its line end when the server is ready.
tries=0
until [ "$(wc -l <"$scratch/display")" -ge 1 ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "Xvfb did not start:"
    cat "$scratch/server.log"
    kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY
unset XAUTHORITY
# The window manager with its own defaults, not a person's settings; the
# test waits until it manages the screen.
wm_pid=
if [ -n "$wm" ]; then
  mkdir -p "$scratch/config"
  XDG_CONFIG_HOME="$scratch/config" "$wm" >"$scratch/wm.log" 2>&1 &
  wm_pid=$!
  TESS_XVFB_WM="$wm"
  export TESS_XVFB_WM
fi
# In the background, so that the trap runs while the test does.
# TESS_XVFB_PRELOAD: libraries the test binary alone is started with
# (LD_PRELOAD), as the sanitized run asks (scripts/sanitize). A command that
# is a shell running a script of steps is started without them: every tool
# the script runs would inherit the sanitizer's runtime, and the script's
# own steps fail under it.
case "$1" in
  sh|bash|*/sh|*/bash) preload= ;;
  *) preload=${TESS_XVFB_PRELOAD:-} ;;
esac
if [ -n "$preload" ]; then
  LD_PRELOAD="$preload" "$@" &
else
  "$@" &
fi
child=$!
wait "$child"
status=$?
if [ -n "$wm_pid" ]; then
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$scratch"
exit "$status"
