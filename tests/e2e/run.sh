#!/bin/sh
# Runs one browser test file with node's test runner, in a network namespace of its own
# when we are root (tests/run_isolated.sh). Installs the npm packages first, outside that
# namespace, when they are missing (once, even when several tests start together).
set -e
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
  flock .npm-install.lock sh -c '[ -d node_modules ] || npm ci --silent --no-audit --no-fund'
fi
exec ../run_isolated.sh node --test --test-reporter=tap "$@"
