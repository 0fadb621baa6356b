#!/usr/bin/env bash
# Builds the package with colcon against a real ROS 2 Humble and runs its tests there, in a
# workspace of its own (build-humble/ of the build root, scripts/build_root.sh). Arguments: that
# Humble's setup.bash, then "build" to build only, "test" to test only, or "demo" to build the
# programs without tests into build-humble-demo/. A Jazzy's setup.bash works the same in
# build-jazzy/ (build-jazzy-demo/). BUILD_BENCHMARKS=ON adds the benchmark programs.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="${1:-/opt/ros/humble/setup.bash}"
# ROS setup files are not written for `set -u`.
set +u
# shellcheck disable=SC1090
source "$setup"
set -u

mode="${2:-}"
source scripts/build_root.sh
ws="$build_root/build-${ROS_DISTRO:-humble}"
# Release at -O2: about half of RelWithDebInfo's build time, the same optimisation and
# warnings, no debug information. The test binaries' own files at -O1, about a fifth less of
# their build time: they mostly wait on processes and timers. CORE_UNITY_BUILD=ON builds the
# core as a few unity files, for a second tree where another checks each file's includes.
cmake_args=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
  -DSLEEP_MANAGER_TEST_COMPILE_OPTIONS=-O1
  -DSLEEP_MANAGER_CORE_UNITY_BUILD="${CORE_UNITY_BUILD:-OFF}")
if [ -n "${BUILD_BENCHMARKS:-}" ]; then
  cmake_args+=(-DBUILD_BENCHMARKS="$BUILD_BENCHMARKS")
fi
if [ "$mode" = demo ]; then
  # The demo runs no tests; a tree of its own keeps the test build's.
  ws="$ws-demo"
  cmake_args+=(-DBUILD_TESTING=OFF)
fi
# Left to itself colcon runs make with -j and -l of every core of the machine: far more jobs
# than the cores this process may use, or one at a time while other work loads the machine.
[ -n "${MAKEFLAGS:-}" ] || export MAKEFLAGS="-j$(($(nproc) + 1))"
# Ninja, as in the stand-in tree: it starts a test's objects without waiting for the libraries
# and programs the test needs at run time, and skips make's per-target dependency scans. A tree
# keeps the generator it was made with (CMake refuses another); Ninja takes its job count from
# MAKEFLAGS through cmake --build.
cache="$ws/build/sleep_manager/CMakeCache.txt"
generator=""
if [ -f "$cache" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
elif command -v ninja > /dev/null; then
  generator=Ninja
fi
if [ "$generator" = Ninja ]; then
  cmake_args+=(-G Ninja)
  make_jobs="$(sed -n 's/^\(.* \)\{0,1\}-j *\([0-9][0-9]*\).*$/\2/p' <<< "$MAKEFLAGS")"
  [ -z "$make_jobs" ] || export CMAKE_BUILD_PARALLEL_LEVEL="$make_jobs"
fi
colcon_args=(--base-paths . --build-base "$ws/build" --install-base "$ws/install")
if [ "$mode" != test ]; then
  # The build's output as it comes, so that its progress shows.
  colcon --log-base "$ws/log" build "${colcon_args[@]}" --packages-select sleep_manager \
    --cmake-args "${cmake_args[@]}" --event-handlers console_direct+ console_stderr-
fi
case "$mode" in build | demo) exit 0 ;; esac
# Tests get their own ROS_DOMAIN_IDs and a loopback Cyclone file (cmake/ros_test.cmake). The
# multi-host tests need root and namespaces of their own: scripts/test.sh runs them apart.
# Humble's ament_cppcheck skips any cppcheck 2.x (Debian's is 2.10) unless told to run it.
export AMENT_CPPCHECK_ALLOW_SLOW_VERSIONS=1
# Two test binaries per core, at most 8: on 2 cores, 8 at once slow the real CLI so much that
# tests racing its calls against the manager's timers fail (there 4 at once pass).
cores="$(nproc)"
colcon --log-base "$ws/log" test "${colcon_args[@]}" --packages-select sleep_manager \
  --ctest-args -j "${TEST_JOBS:-$((cores < 4 ? 2 * cores : 8))}" -LE multihost --output-on-failure
colcon --log-base "$ws/log" test-result --test-result-base "$ws/build/sleep_manager" --verbose
