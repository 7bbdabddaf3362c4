#!/usr/bin/env bash
# End-to-end tests of the desktop program: runs the given binary in a virtual X display with a
# private D-Bus session and drives its own web view through WebKitWebDriver.
#
#   tests/e2e/run.sh <path to the korvane binary>
#
# Builds nothing. Exits non-zero when a test fails. Logs go to files in a fresh folder (printed),
# never through pipes: helpers that WebKit starts can outlive the session and hold a pipe open.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path to the korvane binary>" >&2
  exit 2
fi
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run dbus-run-session WebKitWebDriver xdotool xclip xwininfo gdbus python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/korvane-e2e.XXXXXX)
echo "e2e logs: $work"
status=0
timeout 600 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- python3 "$here/shell_e2e.py" "$binary" "$work" \
  >"$work/harness.out" 2>"$work/harness.err" || status=$?
cat "$work/harness.out"
if [ "$status" -ne 0 ]; then
  echo "--- harness errors ---"
  tail -n 40 "$work/harness.err"
  echo "e2e FAILED (status $status); logs in $work" >&2
fi
exit "$status"
