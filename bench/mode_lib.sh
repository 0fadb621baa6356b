# Copyright 2026 The sleep_manager Authors
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

# The build a benchmark drives, shared by the benchmarks that run on both. Sourced from the
# repository root.

# As root, runs the calling script again in a network namespace of its own (one flag variable
# per script, $1, marks the second run), with loopback up.
bench_isolate() {
  local flag=$1
  shift
  if [ "$(id -u)" = 0 ] && [ -z "${!flag:-}" ]; then
    exec unshare -n env "$flag=1" bash "$0" "$@"
  fi
  if [ -n "${!flag:-}" ]; then
    ip link set lo up
  fi
}

# Real Humble (HUMBLE_SETUP, default /opt/ros/humble/setup.bash), colcon-built in build-humble/ of
# the build root (scripts/build_root.sh), benchmark programs included.
# Sets manager_bin, demo_bin and humble_build (the package's build tree).
bench_use_real() {
  local setup="${HUMBLE_SETUP:-/opt/ros/humble/setup.bash}" bin
  [ "${BENCH_NO_BUILD:-0}" = 1 ] || BUILD_BENCHMARKS=ON bash scripts/humble.sh "$setup" build >/dev/null
  source scripts/build_root.sh
  set +u
  # shellcheck disable=SC1090
  source "$setup"
  # shellcheck disable=SC1091
  source "$build_root/build-humble/install/setup.bash"
  set -u
  bin="$build_root/build-humble/install/sleep_manager/lib/sleep_manager"
  manager_bin="$bin/sleep_manager"
  demo_bin="$bin/demo_lifecycle_node"
  humble_build="$build_root/build-humble/build/sleep_manager"
  # Real rmw_cyclonedds with ROS_LOCALHOST_ONLY=1 caps a domain at about ten participants here.
  CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
  # The real CLI is Python: unbuffered, so that a stopped echo leaves all it printed.
  export ROS_LOCALHOST_ONLY=0 CYCLONEDDS_URI PYTHONUNBUFFERED=1
}

# The stand-in, built into BUILD_DIR (build/ of the build root), benchmark programs included: the manager, the demo node, the ros2 substitute and
# the further targets given. Sets manager_bin and demo_bin; scripts/env.sh puts ros2 on PATH.
bench_use_standin() {
  if [ -n "${AMENT_PREFIX_PATH:-}" ]; then
    echo "a ROS 2 is sourced: run the stand-in from a clean shell, or pass --real" >&2
    exit 2
  fi
  bash scripts/setup.sh
  source scripts/build_root.sh
  local build_dir="${BUILD_DIR:-$build_root/build}"
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DBUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" \
    --target sleep_manager demo_lifecycle_node ros2 "$@" >/dev/null
  BUILD_DIR="$(cd "$build_dir" && pwd)"
  export BUILD_DIR
  source scripts/env.sh
  manager_bin="$BUILD_DIR/bin/sleep_manager"
  demo_bin="$BUILD_DIR/bin/demo_lifecycle_node"
}

# A work dir of the run ($work, named after $1) and a clean end however the run stops: the
# processes in $pids (stop_pids of startup_lib.sh), the daemon the manager's presence probe may
# have started, and the work dir unless KEEP_LOGS=1.
bench_work_dir() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}

bench_cleanup() {
  [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"
  pids=()
  timeout 30 ros2 daemon stop >/dev/null 2>&1 || true
  [ "${KEEP_LOGS:-0}" = 1 ] && echo "logs kept in $work" || rm -rf "$work"
}

# PERF=1: bench_profile_start PID FILE profiles PID into FILE from now on; bench_profile_report
# FILE N stops it and prints its top N symbols by self time. Without PERF=1 both do nothing.
bench_profile_start() {
  [ "${PERF:-0}" = 1 ] || return 0
  perf record -F 999 ${PERF_CALL_GRAPH:--g} -p "$1" -o "$2" >/dev/null 2>&1 &
  bench_perf_pid=$!
  sleep 1
}
bench_profile_report() {
  [ -n "${bench_perf_pid:-}" ] || return 0
  kill -INT "$bench_perf_pid"
  wait "$bench_perf_pid" 2>/dev/null || true
  echo "  manager profile (self time, top $2):"
  perf report -i "$1" --no-children --sort symbol --stdio 2>/dev/null |
    awk -v top="$2" '/^ +[0-9.]+%/ && n++ < top { sub(/ +- +- *$/, ""); print "   " $0 }' || true
}
