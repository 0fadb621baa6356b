#!/usr/bin/env bash
# Sets up the machine, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

sanitize="${SANITIZE:-}"
build_dir="${BUILD_DIR:-build${sanitize:+-$sanitize}}"
export ROS_LOCALHOST_ONLY=1
# Tests mostly wait on processes and timers, so they run well above the core count.
cd "$build_dir"
ctest --output-on-failure -j "${TEST_JOBS:-8}" "$@"
