#!/usr/bin/env bash
# Builds the package with colcon against a real ROS 2 Humble and runs its tests there, in a
# workspace of its own (build-humble/). Arguments: that Humble's setup.bash, and "build" to
# build only.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="${1:-/opt/ros/humble/setup.bash}"
# ROS setup files are not written for `set -u`.
set +u
# shellcheck disable=SC1090
source "$setup"
set -u

ws=build-humble
colcon_args=(--base-paths . --build-base "$ws/build" --install-base "$ws/install")
# Tests get their own ROS_DOMAIN_IDs and a loopback Cyclone file (cmake/ros_test.cmake).
colcon --log-base "$ws/log" build "${colcon_args[@]}" --packages-select sleep_manager \
  --cmake-args -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  --event-handlers console_cohesion+ console_stderr-
[ "${2:-}" = build ] && exit 0
# Humble's ament_cppcheck skips any cppcheck 2.x (Debian's is 2.10) unless told to run it.
export AMENT_CPPCHECK_ALLOW_SLOW_VERSIONS=1
colcon --log-base "$ws/log" test "${colcon_args[@]}" --packages-select sleep_manager \
  --ctest-args -j "${TEST_JOBS:-8}" --output-on-failure
colcon test-result --test-result-base "$ws/build/sleep_manager" --verbose
