#!/usr/bin/env bash
# Runs one GUI test command (ctest's launcher for the GUI tests). With KWX_GUI_OWN_DISPLAY=1 the command gets an
# X server of its own, so tests run side by side (ctest -j) share no pointer grab, focus or screen pixels; without
# it the command runs as it is, on the display it was given. Usage: tools/gui-test-display.sh COMMAND [ARG...]
set -uo pipefail
if [ "${KWX_GUI_OWN_DISPLAY:-0}" != 1 ]; then exec "$@"; fi

folder=$(mktemp -d) || exit 1
# The server picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$folder/display" >"$folder/log" 2>&1 &
server=$!
for _ in $(seq 200); do
  [ -s "$folder/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$folder/display" ]; then
  echo "gui-test-display: no X server started:" >&2; cat "$folder/log" >&2
  kill "$server" 2>/dev/null; rm -rf "$folder"; exit 1
fi
DISPLAY=:$(tr -d '[:space:]' <"$folder/display") "$@"
status=$?
kill "$server" 2>/dev/null; wait "$server" 2>/dev/null
rm -rf "$folder"
exit $status
