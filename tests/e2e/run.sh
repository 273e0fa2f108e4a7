#!/bin/sh
# Runs one browser test file with node's test runner. Installs the npm packages first when
# they are missing (once, even when several tests start together).
set -e
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
  flock .npm-install.lock sh -c '[ -d node_modules ] || npm ci --silent --no-audit --no-fund'
fi
exec node --test --test-reporter=spec "$@"
