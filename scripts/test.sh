#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test suite.
# Exits non-zero when any suite fails or cannot run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF
cmake --build "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The desktop program, unsanitized (GTK and WebKit keep memory for the life of the process), driven
# end to end in a virtual display.
cmake -S . -B build/e2e -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF && cmake --build build/e2e --target korvane && tests/e2e/run.sh build/e2e/korvane
web/test/run-all.sh
