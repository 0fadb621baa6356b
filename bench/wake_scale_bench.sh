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

# Wake-up and sleep of many clients against the ideal: CLIENTS (default 200) lifecycle nodes,
# PER_PROCESS (default 50, at most a stage) in each process, STAGES (default 5) chained stages
# (each client waits for one of the previous stage, in another process), DELAY_MS (default 100)
# per transition; REPS (default 3) wake-up and sleep requests. Ideal: STAGES x DELAY_MS plus two
# loopback round trips (0.3 ms each) per stage. Also the manager's CPU per sequence and RSS.
# Measures the sequences, not start-up: the manager's presence probe is answered from a list.
# REQUESTER=cli (default) sends each request with `ros2 lifecycle set`, a new participant each
# time; REQUESTER=node sends them all from one node that stays (request_driver alternate), so
# the graph does not change between sequences.
# PERF=1 profiles the manager during the requests (perf; PERF_CALL_GRAPH="--call-graph dwarf"
# for callers where frame pointers are missing). Prints figures; never fails on one.
#
#   bench/wake_scale_bench.sh          stand-in, built into BUILD_DIR (build/)
#   bench/wake_scale_bench.sh --real   real Humble (HUMBLE_SETUP), colcon build in build-humble/
# As root it runs in a network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/mode_lib.sh
bench_isolate WAKE_SCALE_BENCH_ISOLATED "$@"

real=0
if [ "${1:-}" = --real ]; then
  real=1
  shift
fi
if [ "$real" = 1 ]; then
  bench_use_real
  pack_bin="$humble_build/bin/lifecycle_pack"
  driver_bin="$humble_build/bin/request_driver"
else
  bench_use_standin lifecycle_pack request_driver
  pack_bin="$BUILD_DIR/bin/lifecycle_pack"
  driver_bin="$BUILD_DIR/bin/request_driver"
fi
# MANAGER_BIN: another build of the manager, for a before and after on the same graph.
manager_bin="${MANAGER_BIN:-$manager_bin}"
requester="${REQUESTER:-cli}"
case "$requester" in
  cli | node) ;;
  *) echo "REQUESTER is cli or node" >&2; exit 2 ;;
esac
source bench/startup_lib.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-89}" RCUTILS_COLORIZED_OUTPUT=0
n="${CLIENTS:-200}"
stages="${STAGES:-5}"
delay="${DELAY_MS:-100}"
reps="${REPS:-3}"
stage_size=$((n / stages))
per="${PER_PROCESS:-50}"
[ "$per" -le "$stage_size" ] || per=$stage_size
tck=$(getconf CLK_TCK)
bench_work_dir wake_scale_bench

names=()
for i in $(seq 0 $((n - 1))); do names+=("$(printf 'c%04d' "$i")"); done
{
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]}")]"
  echo "    constraint_node_list: [$(join "${names[@]:$stage_size}")]"
  echo "    constraint:"
  for i in $(seq "$stage_size" $((n - 1))); do
    echo "      ${names[$i]}: [${names[$((i - stage_size))]}]"
  done
  echo "    resync_time: 3600"
  echo "    wait_async_done: 60"
} > "$work/params.yaml"
# The probe's answer, without a CLI process per client.
mkdir -p "$work/probe"
printf '/%s\n' "${names[@]}" sleep_manager > "$work/probe/nodes"
printf '#!/bin/sh\ncat %s\n' "$work/probe/nodes" > "$work/probe/ros2"
chmod +x "$work/probe/ros2"

for ((first = 0; first < n; first += per)); do
  "$pack_bin" "$delay" "${names[@]:$first:$per}" 2>"$work/pack.$first.log" &
  pids+=($!)
done
for ((first = 0; first < n; first += per)); do
  until grep -q "ready:" "$work/pack.$first.log" 2>/dev/null; do sleep 0.2; done
done
PATH="$work/probe:$PATH" "$manager_bin" --ros-args --params-file "$work/params.yaml" \
  2>"$work/manager.log" &
manager=$!
pids+=("$manager")
until grep -q "params configue done" "$work/manager.log"; do sleep 0.2; done
# Discovery of every client's services settles before the first request.
sleep "${SETTLE_S:-5}"

# Manager-side duration of the latest sequence ($1 first line, $2 last line), in microseconds.
last_us() {
  awk -v start="$1" -v end="$2" '
    function ts(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l + 0 }
    index($0, start) { s = ts($0) }
    index($0, end) { e = ts($0) }
    END { printf "%.0f", (e - s) * 1000000 }' "$work/manager.log"
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# PERF=1: the manager's profile over all requests, its top symbols printed at the end.
bench_profile_start "$manager" "$work/perf.data"
ideal_us=$(awk -v s="$stages" -v d="$delay" 'BEGIN { printf "%.0f", s * d * 1000 + s * 600 }')
: > "$work/wake"
: > "$work/sleep"
: > "$work/cpu"
# Durations of every sequence of one kind in the log ($1 first line, $2 last line), in us.
all_us() {
  awk -v start="$1" -v end="$2" '
    function ts(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l + 0 }
    index($0, start) { s = ts($0) }
    index($0, end) && s { printf "%.0f\n", (ts($0) - s) * 1000000; s = 0 }' "$work/manager.log"
}
if [ "$requester" = node ]; then
  c0=$(ticks "$manager")
  "$driver_bin" alternate --clients "$(IFS=,; echo "${names[*]}")" --requests $((2 * reps)) \
    --check-every $((2 * reps)) --answer-timeout-s 300 > "$work/driver.log" 2>&1 || true
  c1=$(ticks "$manager")
  echo $(((c1 - c0) / (2 * reps))) >> "$work/cpu"
  all_us "awake_call." "sync awake success" > "$work/wake"
  all_us "sleep_call." "sync sleep success" > "$work/sleep"
  grep "alternate:" "$work/driver.log" | sed 's/^/  /' || true
fi
for _ in $(seq "$([ "$requester" = cli ] && echo "$reps" || echo 0)"); do
  for way in awake sleep; do
    c0=$(ticks "$manager")
    out=$(timeout 300 ros2 lifecycle set /sleep_manager "$way" 2>&1 || true)
    c1=$(ticks "$manager")
    if [ "$out" != "Transitioning successful" ]; then
      echo "  $way request: $out"
      continue
    fi
    echo $((c1 - c0)) >> "$work/cpu"
    if [ "$way" = awake ]; then
      echo "$(last_us "awake_call." "sync awake success")" >> "$work/wake"
    else
      echo "$(last_us "sleep_call." "sync sleep success")" >> "$work/sleep"
    fi
  done
done

printf '== %s clients in %s-node processes, %s stages, %s ms per transition, %s, requests by %s\n' \
  "$n" "$per" "$stages" "$delay" "$([ "$real" = 1 ] && echo "real Humble" || echo "the stand-in")" \
  "$requester"
printf '  ideal %.1f ms\n' "$(awk -v i="$ideal_us" 'BEGIN { print i / 1000 }')"
for way in wake sleep; do
  median=$(median_ms < "$work/$way")
  printf '  %-5s %s; median / ideal %.2f\n' "$way" "$(stats < "$work/$way")" \
    "$(awk -v m="$median" -v i="$ideal_us" 'BEGIN { print m * 1000 / i }')"
done
printf '  manager CPU per sequence: median %s ms\n' \
  "$(sort -n "$work/cpu" | awk -v t="$tck" '{a[NR]=$1} END {printf "%.0f", a[int((NR+1)/2)] * 1000 / t}')"
printf '  manager RSS %s MB, threads %s\n' \
  "$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$manager/status")" \
  "$(awk '/Threads/ {print $2}' "/proc/$manager/status")"
bench_profile_report "$work/perf.data" 15
