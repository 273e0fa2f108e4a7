#!/usr/bin/env bash
# Runs a test command in a network namespace of its own when we may make one (root),
# so each test has its own 127.0.0.1:8899: tests then run in parallel and never meet
# a vorn-shredder the developer left running. Otherwise runs it as it is.
set -euo pipefail
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
