#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF
cmake --build "$build"

if [ -z "${DISPLAY:-}" ]; then
  echo "Built $build/korvane, but there is no X11 display (DISPLAY is unset) to start it on."
  exit 0
fi
exec "$build/korvane"
