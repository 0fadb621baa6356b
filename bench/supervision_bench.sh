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

# Figures of supervision (supervise_period 1 s):
#   1. from a client's restart (launch of the new process, and its first line) to its
#      re-activation, RUNS times (default 10) each after SIGINT and after SIGKILL of the old
#      process, and how many came within supervise_period + transition + 1 s of the first line;
#   2. one /diagnostics message that shows the restarted client drifted;
#   3. idle CPU of two managers side by side over WINDOW_S seconds (default 30), both awake on
#      the same 16 clients in 4 chained stages: one with supervision, one without; plus the
#      clients' own CPU over that window.
# Prints figures; never fails on one.
#
#   bench/supervision_bench.sh          stand-in, built into BUILD_DIR (build/)
#   bench/supervision_bench.sh --real   real Humble (HUMBLE_SETUP, default
#                                       /opt/ros/humble/setup.bash), colcon build in
#                                       build-humble/
# As root it runs in a network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/mode_lib.sh
bench_isolate SUPERVISION_BENCH_ISOLATED "$@"

real="${REAL:-0}"
if [ "${1:-}" = --real ]; then
  real=1
  shift
fi

if [ "$real" = 1 ]; then
  bench_use_real
else
  bench_use_standin
fi
source bench/startup_lib.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-91}" RCUTILS_COLORIZED_OUTPUT=0
runs="${RUNS:-10}"
window="${WINDOW_S:-30}"
# Seconds between the old process's end and the new one's launch.
gap="${RESTART_GAP_S:-0}"
tck=$(getconf CLK_TCK)
bench_work_dir supervision_bench

# Waits (at most $3 s) until file $1 has a line matching $2.
wait_line() {
  local deadline=$((SECONDS + $3))
  until grep -q -- "$2" "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# Waits (at most $4 s) until file $1 has more than $3 lines matching $2.
wait_more() {
  local deadline=$((SECONDS + $4))
  until [ "$(grep -c -- "$2" "$1" 2>/dev/null || true)" -gt "$3" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The timestamp of the first line of $1 holding $2 (the default log layout), in microseconds.
line_us() {
  awk -v part="$2" 'index($0, part) {
    l = $0; sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); printf "%.0f", l * 1000000; exit }' "$1"
}

# Starts demo $1 (further arguments: its parameters) with its log in $work/$1.<n>.log; sets
# demo_pid and demo_log.
start_demo() {
  local name=$1 p args=()
  shift
  for p in "$@"; do args+=(-p "$p"); done
  demo_log="$work/$name.$((++demo_count)).log"
  "$demo_bin" --ros-args -r __node:="$name" "${args[@]}" 2>"$demo_log" &
  demo_pid=$!
}
demo_count=0

# CPU ticks (utime + stime) of pid $1.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# --- 1 and 2: restart to re-activation, and the drift in /diagnostics ---
cat > "$work/one.yaml" <<EOF
sleep_manager:
  ros__parameters:
    client_nodes: [sv_bench]
    resync_time: 2
    wait_async_done: 10
    supervise_period: 1
EOF
start_demo sv_bench
client=$demo_pid
pids+=("$client")
sleep 2
"$manager_bin" --ros-args --params-file "$work/one.yaml" 2>"$work/manager_one.log" &
manager=$!
pids+=("$manager")
wait_line "$work/manager_one.log" "timer cancel" 120 || {
  echo "the manager did not wake:"; tail -20 "$work/manager_one.log"; exit 1; }

printf '== supervision on %s, supervise_period 1 s, restart %s s after the end\n' \
  "$([ "$real" = 1 ] && echo "real Humble" || echo "the stand-in")" "$gap"
for signal in INT KILL; do
  : > "$work/times"
  : > "$work/from_up"
  missed=0
  for _ in $(seq "$runs"); do
    woken=$(grep -c "sync awake success" "$work/manager_one.log" || true)
    kill -"$signal" "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    sleep "$gap"
    us_now
    launch=$now_us
    start_demo sv_bench
    client=$demo_pid
    pids+=("$client")
    if wait_line "$demo_log" "on_activate" 60; then
      echo $(($(line_us "$demo_log" on_activate) - launch)) >> "$work/times"
      # From the new process's first line (it is up and configured) to its activation.
      echo $(($(line_us "$demo_log" on_activate) - $(line_us "$demo_log" on_configure))) \
        >> "$work/from_up"
    else
      missed=$((missed + 1))
    fi
    # A settled graph before the next restart: the manager back in "wake".
    wait_more "$work/manager_one.log" "sync awake success" "$woken" 30 || true
    sleep 1
  done
  printf '  restart after SIG%s to re-activation: ' "$signal"
  if [ -s "$work/times" ]; then stats < "$work/times"; else echo "none"; fi
  if [ -s "$work/from_up" ]; then
    printf '    from the new process up: %s' "$(stats < "$work/from_up")"
    # The bound: the period, the client's own transition (0 ms here) and 1 s.
    awk '$1 <= 2000000 { n++ } END { printf "; within 2 s: %d of %d\n", n, NR }' "$work/from_up"
  fi
  [ "$missed" = 0 ] || echo "  $missed restarts never re-activated within 60 s"
done

# A slow activation keeps the restarted client out of place for about 3 periods.
ros2 topic echo /diagnostics > "$work/diagnostics.txt" 2>/dev/null &
echo_pid=$!
pids+=("$echo_pid")
sleep 3
kill -INT "$client"
wait "$client" 2>/dev/null || true
start_demo sv_bench activate_delay_ms:=3000
client=$demo_pid
pids+=("$client")
wait_line "$demo_log" "on_activate" 60 || true
sleep 4
stop_pids "$echo_pid"
echo "  /diagnostics while the restarted client is brought back:"
awk '/^---$/ { if (found) exit; block = ""; next }
  { block = block $0 "\n" } /drifted: found/ { found = 1 }
  END { if (found) printf "%s", block; else print "    (no message showed the drift)" }' \
  "$work/diagnostics.txt" | sed 's/^/    /'
stop_pids "$manager" "$client"
pids=()

# --- 3: idle CPU with and without supervision, side by side ---
names=()
for i in $(seq -w 1 16); do names+=("sv_idle$i"); done
# Both serve /sleep_manager/*, whatever their node names: their first tick wakes them, with no
# request that both would take.
four_stage_params "${names[@]}" | sed -e 's/^sleep_manager:/\/**:/' \
  -e 's/resync_time: .*/resync_time: 2/' > "$work/idle_off.yaml"
{ cat "$work/idle_off.yaml"; echo "    supervise_period: 1"; } > "$work/idle_on.yaml"
clients=()
for name in "${names[@]}"; do
  start_demo "$name"
  clients+=("$demo_pid")
done
pids+=("${clients[@]}")
sleep 3
"$manager_bin" --ros-args --params-file "$work/idle_on.yaml" -r __node:=sv_on \
  2>"$work/manager_on.log" &
on=$!
pids+=("$on")
"$manager_bin" --ros-args --params-file "$work/idle_off.yaml" -r __node:=sv_off \
  2>"$work/manager_off.log" &
off=$!
pids+=("$off")
for m in on off; do
  wait_line "$work/manager_$m.log" "timer cancel" 120 || {
    echo "manager sv_$m did not wake:"; tail -20 "$work/manager_$m.log"; exit 1; }
done
sleep 3
absent=$(cat "$work"/manager_*.log | grep -c " not exit" || true)
[ "$absent" = 0 ] || echo "warning: the managers saw $absent clients as absent"

on0=$(ticks "$on")
off0=$(ticks "$off")
c0=0
for p in "${clients[@]}"; do c0=$((c0 + $(ticks "$p"))); done
sleep "$window"
on1=$(ticks "$on")
off1=$(ticks "$off")
c1=0
for p in "${clients[@]}"; do c1=$((c1 + $(ticks "$p"))); done
rounds=$(grep -c "drifted" "$work/manager_on.log" || true)
awk -v on=$((on1 - on0)) -v off=$((off1 - off0)) -v c=$((c1 - c0)) -v t="$tck" -v w="$window" \
  'BEGIN {
    printf "  idle CPU over %d s, 16 clients awake: supervised %.0f ms (%.2f%%), unsupervised %.0f ms (%.2f%%)", w, on * 1000 / t, on * 100 / t / w, off * 1000 / t, off * 100 / t / w
    if (off > 0) printf ", ratio %.1f", on / off
    printf "\n  the 16 clients together over that window: %.0f ms\n", c * 1000 / t }'
echo "  drift lines of the supervised manager in that time: $rounds"
printf '  RSS: supervised %s MB, unsupervised %s MB\n' \
  "$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$on/status")" \
  "$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$off/status")"
