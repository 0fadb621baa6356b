#!/usr/bin/env bash
# Configures and builds into build/ (build-<sanitizer>/ with SANITIZE=thread|address) of the build
# root (scripts/build_root.sh): every target, or only the CMake targets given as arguments or in
# TARGETS (space-separated), e.g. `bash scripts/build.sh sleep_manager demo_lifecycle_node ros2
# _ros2_daemon`. BUILD_BENCHMARKS=ON adds the benchmark programs; the tree keeps the setting.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/build_root.sh
sanitize="${SANITIZE:-}"
build_dir="${BUILD_DIR:-$build_root/build${sanitize:+-$sanitize}}"
jobs="${JOBS:-$(nproc)}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ] && [ -n "${TARGETS:-}" ]; then
  read -r -a targets <<< "$TARGETS"
fi

# A tree keeps the build type it was made with unless BUILD_TYPE says otherwise, so that
# test.sh reuses what demo.sh built (Release) instead of building it all again.
build_type="${BUILD_TYPE:-}"
if [ -z "$build_type" ] && [ -f "$build_dir/CMakeCache.txt" ]; then
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
fi

# demo.sh and test.sh show these lines as the build's phases.
echo "build.sh: configure $build_dir/ (cmake)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" \
  -DSANITIZE="$sanitize" ${BUILD_BENCHMARKS:+-DBUILD_BENCHMARKS="$BUILD_BENCHMARKS"} >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  echo "build.sh: build every target ($jobs jobs)"
  cmake --build "$build_dir" -j "$jobs"
fi
# Make builds several goals one after the other anyway; one at a time, each gets its own phase
# line and progress figures.
for target in "${targets[@]}"; do
  echo "build.sh: build $target ($jobs jobs)"
  cmake --build "$build_dir" -j "$jobs" --target "$target"
done
