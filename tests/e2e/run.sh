#!/usr/bin/env bash
# End-to-end tests of the desktop program: runs the given binary in a virtual X display with a
# private D-Bus session and drives its own web view through WebKitWebDriver.
#
#   tests/e2e/run.sh <path to the korvane binary>
#
# Builds nothing but a small clipboard owner and a small legacy tray of the tests. Exits non-zero when a test fails; the last line is "N passed, N failed". Logs go
# to files in a fresh folder (printed), never through pipes: helpers that WebKit starts can outlive
# the session and hold a pipe open. Nothing is reached but 127.0.0.1: the AI service is a fake in
# the harness, and no proxy setting is passed on.
set -euo pipefail
unset http_proxy https_proxy ftp_proxy all_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost PYTHONDONTWRITEBYTECODE=1

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <path to the korvane binary>" >&2
  exit 2
fi
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run Xvfb dbus-run-session WebKitWebDriver xdotool xclip xwininfo xprop openbox gdbus python3 cc pkg-config; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps.sh installs it)" >&2; exit 2; }
done

# The StatusNotifier host of the tray test uses GLib's D-Bus through Debian's own python3.
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null ||
  { echo "missing python3-gi for /usr/bin/python3 (scripts/deps.sh installs it)" >&2; exit 2; }

work=$(mktemp -d /tmp/korvane-e2e.XXXXXX)
echo "e2e logs: $work"
# A clipboard owner that offers targets xclip cannot, and a legacy (XEmbed) system tray (the tests
# find them in the work folder).
# shellcheck disable=SC2046
cc -O1 -o "$work/clipboard_owner" "$here/clipboard_owner.c" $(pkg-config --cflags --libs gtk+-3.0)
# shellcheck disable=SC2046
cc -O1 -o "$work/xembed_tray" "$here/xembed_tray.c" $(pkg-config --cflags --libs gtk+-3.0 x11)
# The private home, already for the session bus: services it starts (a keyring) stay inside it.
mkdir -p "$work/home/data" "$work/home/config" "$work/home/cache" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime"
status=0
timeout 1500 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- python3 "$here/run_all.py" "$binary" "$work" \
  >"$work/harness.out" 2>"$work/harness.err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- harness errors (last 40 lines) ---"
  tail -n 40 "$work/harness.err"
  echo "---"
  echo "e2e FAILED (status $status); logs in $work" >&2
fi
cat "$work/harness.out"
# The harness's own closing line is missing when it did not get that far.
tail -n 1 "$work/harness.out" | grep -Eq '^[0-9]+ passed, [0-9]+ failed$' || echo "0 passed, 1 failed"
exit "$status"
