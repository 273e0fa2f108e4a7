#!/usr/bin/env bash
# Runs one browser test file with node's test runner, in a network namespace of its own
# when we are root (tests/run_isolated.sh). Installs the npm packages first, outside that
# namespace, when they are missing (once, even when several tests start together).
# A file with skipped tests exits 77, which ctest shows as skipped; under VORN_CI (where
# every test must run) a skip fails.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
  flock .npm-install.lock sh -c '[ -d node_modules ] || npm ci --silent --no-audit --no-fund'
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
../run_isolated.sh node --test --test-reporter=tap "$@" | tee "$output" || status=$?
[ "$status" = 0 ] || exit "$status"
skipped=$(sed -n 's/^# skip \([0-9]*\)$/\1/p' "$output" | tail -1)
passed=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$output" | tail -1)
if [ -z "$passed" ] || [ "$passed" = 0 ]; then
  echo "FAILED: no test passed"
  exit 1
fi
if [ -n "$skipped" ] && [ "$skipped" != 0 ]; then
  if [ -n "${VORN_CI:-}" ] && [ "${VORN_CI}" != 0 ]; then
    echo "FAILED: $skipped test(s) skipped under VORN_CI, where every test must run"
    exit 1
  fi
  echo "SKIPPED: $skipped test(s) could not run here"
  exit 77
fi
