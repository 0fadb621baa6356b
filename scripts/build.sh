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
# One job more than cores: Ninja starts the files in its own order, and a long one that comes
# late then shares the cores with the others instead of running alone at the end.
jobs="${JOBS:-$(($(nproc) + 1))}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ] && [ -n "${TARGETS:-}" ]; then
  read -r -a targets <<< "$TARGETS"
fi

# A tree keeps the build type it was made with unless BUILD_TYPE says otherwise, so that
# test.sh reuses what demo.sh built instead of building it all again. Release is -O1 here:
# about a third of RelWithDebInfo's (-O2 -g) build time, and the processes mostly wait on DDS
# and timers; the real modes build at -O2. Sanitizer reports need the debug information.
build_type="${BUILD_TYPE:-}"
generator=""
if [ -f "$build_dir/CMakeCache.txt" ]; then
  [ -n "$build_type" ] ||
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  # CMake refuses another generator in an existing tree.
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build_dir/CMakeCache.txt")
elif command -v ninja > /dev/null; then
  # Ninja builds every goal in one parallel run (Make runs several goals one after the other),
  # so that all cores stay busy to the last link.
  generator=Ninja
fi
[ -n "$build_type" ] || build_type=$([ -n "$sanitize" ] && echo RelWithDebInfo || echo Release)

# demo.sh and test.sh show these lines as the build's phases.
echo "build.sh: configure $build_dir/ (cmake, $build_type${generator:+, $generator})"
cmake -S . -B "$build_dir" ${generator:+-G "$generator"} -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DSANITIZE="$sanitize" ${BUILD_BENCHMARKS:+-DBUILD_BENCHMARKS="$BUILD_BENCHMARKS"} >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  echo "build.sh: build every target ($jobs jobs)"
  cmake --build "$build_dir" -j "$jobs"
elif [ "$generator" = Ninja ]; then
  echo "build.sh: build ${targets[*]} ($jobs jobs)"
  cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
else
  # Make builds several goals one after the other anyway; one at a time, each gets its own
  # phase line and progress figures.
  for target in "${targets[@]}"; do
    echo "build.sh: build $target ($jobs jobs)"
    cmake --build "$build_dir" -j "$jobs" --target "$target"
  done
fi
