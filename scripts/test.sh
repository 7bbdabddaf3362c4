#!/usr/bin/env bash
# Installs what is missing, builds and runs every test suite: the core's unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the desktop program end to end in a virtual
# display, its installation into temporary folders, and the page's node and browser tests. Every
# suite runs even when an earlier one failed; the script exits non-zero when any suite failed or
# could not run.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh || { echo "installing the dependencies failed"; exit 1; }

failed=()
run_suite() {
  local name=$1
  shift
  echo "=== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

unit_tests() {
  local build=build/test
  # The benchmarks are built too (not run), so that a change to an interface cannot leave them behind.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=ON &&
    cmake --build "$build" &&
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
}

# The desktop program is built without sanitizers: GTK and WebKit keep memory for the life of the
# process, which the leak checker would report as ours.
end_to_end_tests() {
  local build=build/e2e
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF &&
    cmake --build "$build" --target korvane &&
    tests/e2e/run.sh "$build/korvane"
}

# The same build as the end-to-end tests, installed into temporary folders.
installation_tests() {
  local build=build/e2e
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF &&
    cmake --build "$build" --target korvane &&
    tests/install/check_install.sh "$build"
}

run_suite "unit tests (CTest)" unit_tests
run_suite "end-to-end tests (Xvfb)" end_to_end_tests
run_suite "installation (cmake --install, desktop-file-validate)" installation_tests
run_suite "page tests (node, Chromium)" web/test/run-all.sh

if ((${#failed[@]})); then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
