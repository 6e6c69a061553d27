#!/usr/bin/env bash
# Runs a test program: `RunWithOwnDisplay.sh <program> [arguments...]`. A program that draws on
# an X display (it links Qt's GUI, X11 or VTK's OpenGL rendering) gets a virtual display of its own
# (Xvfb, 1280 x 1024 at 24 bits, as xvfb-run's), which ends with it: GUI tests that CTest runs in
# parallel never share one server's capacity, and a server that is slow to answer on a loaded
# machine holds up only its own test. Listing the tests (--gtest_list_tests) needs no display, and
# without Xvfb the program runs on the display it was given.
set -u
program=$1

needs_own_display() {
  case " $* " in *" --gtest_list_tests "*) return 1 ;; esac
  command -v Xvfb >/dev/null || return 1
  readelf -d "$program" 2>/dev/null | grep -q 'libQt5Gui\|libX11\|libvtkRenderingOpenGL2'
}

if ! needs_own_display "$@"; then
  exec "$@"
fi

folder=$(mktemp -d -t own-display.XXXXXX)
# The server picks a free display number itself and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" >"$folder/server.log" 2>&1 &
server=$!
while [ ! -s "$folder/display" ] && kill -0 "$server" 2>/dev/null; do sleep 0.01; done
if [ ! -s "$folder/display" ]; then
  echo "RunWithOwnDisplay: Xvfb did not start" >&2
  cat "$folder/server.log" >&2
  rm -rf "$folder"
  exit 1
fi

DISPLAY=":$(head -n 1 "$folder/display")" "$@" &
test=$!
# A timeout's signal ends the test and the server with the script.
trap 'kill -TERM "$test" 2>/dev/null' TERM INT
wait "$test"
status=$?
wait "$test" 2>/dev/null
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$folder"
exit "$status"
