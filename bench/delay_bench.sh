#!/usr/bin/env bash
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

# What a slow link costs a stage: the manager on host a, client c_near on host c in the first
# stage and b_far on host b in the second (callbacks return at once). RUNS (default 10) wake-up
# and sleep sequences on a clean network, then as many with DELAY_MS +- JITTER_MS (default
# 50 +- 10) on b's link (scripts/multihost.sh delay: vde_switch and wirefilter). Each client's
# stage time is read from the manager's log, "<client> Syncing target state" to its result.
# Prints figures; never fails on one. Needs root (hosts as network namespaces) and vde2; runs in
# a network namespace of its own.
#
#   bench/delay_bench.sh          stand-in, built into BUILD_DIR (build/)
#   bench/delay_bench.sh --real   real Humble (HUMBLE_SETUP, default /opt/ros/humble/setup.bash),
#                                 colcon build in build-humble/
set -uo pipefail
cd "$(dirname "$0")/.." || exit 0
root="$(pwd)"

if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "delay_bench: skipped: needs root for network namespaces"
    exit 0
  fi
  bash scripts/setup.sh
  if ! command -v vde_switch > /dev/null || ! command -v wirefilter > /dev/null; then
    echo "delay_bench: skipped: needs vde_switch and wirefilter (vde2)"
    exit 0
  fi
  source bench/mode_lib.sh
  if [ "${1:-}" = --real ]; then
    bench_use_real
  else
    bench_use_standin _ros2_daemon
  fi
  export manager_bin demo_bin
  # shellcheck disable=SC2016  # expanded by the inner shell
  exec unshare -n bash -c 'ip link set lo up && bash "$1" run mhdelay "a b c" -- bash "$2" --inside' \
    bash "$root/scripts/multihost.sh" "$root/bench/delay_bench.sh"
fi

runs="${RUNS:-10}"
delay_ms="${DELAY_MS:-50}"
jitter_ms="${JITTER_MS:-10}"
work="$MULTIHOST_DIR"

on() {  # host, command...: the command in that host with its Cyclone file, bounded
  local host="$1"
  shift
  ip netns exec "$MULTIHOST_NAME-$host" env ROS_LOCALHOST_ONLY=0 \
    CYCLONEDDS_URI="file://$work/$host/cyclonedds.xml" timeout 60 "$@"
}

listed() { on a ros2 node list 2> /dev/null | grep -qx "$1"; }

wait_listed() {
  local _
  for _ in $(seq 1 60); do
    listed "$1" && return 0
    sleep 0.5
  done
  echo "delay_bench: $1 is not listed on host a"
  return 1
}

# Milliseconds from each "<client> Syncing target state: <goal>" to the next "<client> <done>",
# for the lines of the manager's log after line `from`.
stage_times() {
  awk -v from="$1" -v client="$2" -v goal="$3" -v done="$4" '
    function ts(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l + 0 }
    NR <= from { next }
    index($0, "]: " client " Syncing target state: " goal) { s = ts($0) }
    index($0, "]: " client " " done) && s { printf "%.1f\n", (ts($0) - s) * 1000; s = 0 }
  ' "$work/manager.log"
}

stats() {
  sort -n | awk '{a[NR] = $1} END {
    if (NR == 0) { print "no figures"; exit }
    printf "min %.1f / median %.1f / max %.1f ms (%d)\n", a[1], a[int((NR + 1) / 2)], a[NR], NR }'
}

on a setsid -w ros2 daemon start > /dev/null 2>&1
on b "$demo_bin" --ros-args -r __node:=b_far > /dev/null 2>&1 &
on c "$demo_bin" --ros-args -r __node:=c_near > /dev/null 2>&1 &
wait_listed /b_far && wait_listed /c_near || exit 0
cat > "$work/params.yaml" << EOF
sleep_manager:
  ros__parameters:
    client_nodes: [c_near, b_far]
    constraint_node_list: [b_far]
    constraint:
      b_far: [c_near]
    resync_time: 3600
    wait_async_done: 30
EOF
on a "$manager_bin" --ros-args --params-file "$work/params.yaml" 2> "$work/manager.log" &
for _ in $(seq 1 100); do
  grep -q "params configue done" "$work/manager.log" && break
  sleep 0.2
done

failed=0
sequences() {  # label
  local from out
  from="$(wc -l < "$work/manager.log")"
  for _ in $(seq 1 "$runs"); do
    for transition in awake sleep; do
      out="$(on a ros2 lifecycle set /sleep_manager "$transition" 2>&1)"
      grep -q "Transitioning successful" <<< "$out" || failed=$((failed + 1))
    done
  done
  for client in c_near b_far; do
    printf '%s: %-6s wake-up stage %s\n' "$1" "$client" \
      "$(stage_times "$from" "$client" wake "woke up" | stats)"
    printf '%s: %-6s sleep stage   %s\n' "$1" "$client" \
      "$(stage_times "$from" "$client" sleep sleep | stats)"
  done
}

echo "== stage times across hosts, $runs wake-up and sleep sequences each"
sequences "clean link       "
bash "$MULTIHOST_SCRIPT" delay "$MULTIHOST_NAME" b "$delay_ms" "$jitter_ms" || exit 0
wait_listed /b_far || exit 0
sequences "b +${delay_ms}+-${jitter_ms} ms each way"
echo "requests that did not succeed: $failed of $((4 * runs))"
on a ros2 daemon stop > /dev/null 2>&1
exit 0
