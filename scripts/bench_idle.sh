#!/usr/bin/env bash
# What the program costs while it waits, in a virtual display: CPU ticks and wake-ups per second
# of every process over quiet minutes, window hidden and shown, and memory after start-up, after a search over
# 100,000 entries and after a long time hidden. Prints Markdown tables (bench/idle_bench.py).
#
#   scripts/bench_idle.sh [<minutes hidden>] [<korvane binary>]
#
# The hidden time is 10 minutes unless given (1 is the shortest; a quick run). Without a binary,
# the program is built in RelWithDebInfo, as the end-to-end tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
binary=${2:-}

scripts/deps.sh

if [ -z "$binary" ]; then
  build=build/e2e
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF
  cmake --build "$build" --target korvane
  binary=$build/korvane
fi
binary=$(realpath "$binary")

work=$(mktemp -d /tmp/korvane-idle-bench.XXXXXX)
echo "idle benchmark logs: $work" >&2
mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime"
# Nothing the programs start may reach the network or stay behind: a private display and bus, and
# the output goes to files (helpers of WebKit can outlive the bus and hold a pipe open).
timeout $((minutes * 60 + 900)) xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- python3 bench/idle_bench.py "$binary" "$work" $((minutes * 60)) \
  "$PWD/build/idle-bench/korvane-100k.db" \
  >"$work/bench.out" 2>"$work/bench.err" || { cat "$work/bench.out"; tail -n 30 "$work/bench.err" >&2; exit 1; }
cat "$work/bench.out"
