#!/usr/bin/env bash
# Configures and builds into build/ (build-<sanitizer>/ with SANITIZE=thread|address).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="${SANITIZE:-}"
build_dir="${BUILD_DIR:-build${sanitize:+-$sanitize}}"
jobs="${JOBS:-$(nproc)}"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DSANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j "$jobs"
