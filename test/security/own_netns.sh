#!/usr/bin/env bash
# Runs a test binary in a network namespace of its own with only lo up (no route out, nothing
# shared with other suites). Exits 77, which ctest counts as skipped, where none can be made.
set -euo pipefail
if ! unshare -n true 2>/dev/null; then
  echo "own_netns.sh: cannot make a network namespace here (needs root or user namespaces)" >&2
  exit 77
fi
# shellcheck disable=SC2016
exec unshare -n bash -c 'ip link set lo up && exec "$@"' bash "$@"
