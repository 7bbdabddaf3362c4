#!/usr/bin/env bash
# Installs the page's locked dependencies, builds it and runs the unit and browser suites.
# Exits non-zero when any step fails; a suite that cannot run (no Node, no npm, no
# Chromium) is a failure, never a skip.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "web tests: $*" >&2; exit 1; }

command -v node >/dev/null || fail "node is not installed"
command -v npm >/dev/null || fail "npm is not installed"
node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' \
  || fail "Node $(node --version) is too old: the build needs 20.19 or newer"
chromium=${KORVANE_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || fail "Chromium not found at $chromium (apt-get install chromium)"

npm ci --no-audit --no-fund --loglevel=error
npx vite build --logLevel warn

node --test test/unit/*.test.js
node --test --test-concurrency=2 test/browser/*.test.js
