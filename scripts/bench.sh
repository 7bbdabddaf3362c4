#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each prints a Markdown table.
# Takes a few minutes; the search and filter benchmarks' first runs build stores of a million entries
# (kept under build/bench-data for later runs; building them takes a long while).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# ripgrep is the floor the search benchmark sets its short queries against.
if ! command -v rg >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ripgrep
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=ON -DKORVANE_BENCH=ON
cmake --build "$build" --target storage_bench tasks_bench search_bench filter_bench command_latency_bench

# The chat service of the clean-up benchmark is a local fake; no proxy may stand in between.
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

for bench in storage_bench tasks_bench search_bench filter_bench command_latency_bench; do
  echo "## $bench"
  "$build/$bench"
  echo
done

# The running program: idle CPU, wake-ups and memory (one minute hidden here;
# `scripts/bench_idle.sh 10` gives the ten-minute figure).
echo "## idle_bench"
scripts/bench_idle.sh 1
