#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each prints a Markdown table.
# Takes a few minutes (the stores of 100,000 entries are built afresh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=ON -DKORVANE_BENCH=ON
cmake --build "$build" --target storage_bench tasks_bench search_bench command_latency_bench

# The chat service of the clean-up benchmark is a local fake; no proxy may stand in between.
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

for bench in storage_bench tasks_bench search_bench command_latency_bench; do
  echo "## $bench"
  "$build/$bench"
  echo
done
