#!/usr/bin/env bash
# Installs the built program into temporary DESTDIRs, the way `cmake --install` does it for a user, and
# checks what lands there: the program, the icon at 32, 128 and 256 pixels in the hicolor theme, and a
# desktop entry that desktop-file-validate accepts without a remark, whose Exec names the installed
# program. Nothing is written outside the temporary folder.
#
#   tests/install/check_install.sh <build folder of the desktop program>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1/korvane" ]; then
  echo "usage: $0 <build folder holding the korvane program>" >&2
  exit 2
fi
build=$1
for tool in desktop-file-validate cmake python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/korvane-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Width and height of a PNG, from its header.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
print(*struct.unpack(">II", head[16:24]))
PY
}

# check_install <prefix> <the Exec line expected>
check_install() {
  local prefix=$1 exec_line=$2
  local dest="$work/dest-$((installs += 1))"
  echo "-- cmake --install --prefix '$prefix' with DESTDIR"
  if ! DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install --prefix '$prefix'"
    return
  fi
  local root="$dest$prefix"
  [ -x "$root/bin/korvane" ] || fail "no program at bin/korvane under '$prefix'"
  local size png
  for size in 32 128 256; do
    png="$root/share/icons/hicolor/${size}x${size}/apps/com.korvane.desktop.png"
    if [ ! -f "$png" ]; then
      fail "no ${size}x${size} icon under '$prefix'"
    elif [ "$(png_size "$png")" != "$size $size" ]; then
      fail "the ${size}x${size} icon is $(png_size "$png")"
    fi
  done
  local entry="$root/share/applications/com.korvane.desktop.desktop"
  if [ ! -f "$entry" ]; then
    fail "no desktop entry under '$prefix'"
    return
  fi
  local remarks
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry"
  [ -z "$remarks" ] || fail "desktop-file-validate: $remarks"
  local line
  for line in "Name=栖语匣" "$exec_line" "Icon=com.korvane.desktop" "Terminal=false" "StartupWMClass=Korvane"; do
    grep -qxF -- "$line" "$entry" || fail "the entry has no line '$line': $(cat "$entry")"
  done
  local stray
  stray=$(find "$dest" -type f ! -path "$root/*")
  [ -z "$stray" ] || fail "installed outside the prefix: $stray"
}

installs=0
check_install /usr "Exec=/usr/bin/korvane"
# A prefix with a blank, quotes and a percent sign is quoted and escaped as desktop entries want it.
check_install "/home/a user/.lo\$c\"al%" 'Exec="/home/a user/.lo\\$c\\"al%%/bin/korvane"'

if ((failures)); then
  echo "installation: $failures failed"
  exit 1
fi
echo "installation: all checks passed"
