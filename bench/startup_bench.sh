#!/usr/bin/env bash
# The manager's start-up before and after the ros2 daemon. With 20, 50 and 100 demo nodes up:
# the per-call time of `ros2 node list` direct (--no-daemon, a fresh participant per call) and
# through the daemon, and the manager's start-up with that many clients in one stage; then 16
# clients in 4 chained stages of 4; then the daemon's idle CPU and memory with 100 nodes up.
# "Before" runs the manager's presence probes direct (a `ros2` first on PATH that adds
# --no-daemon), "after" through a running daemon. Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_BENCHMARKS=ON bash scripts/build.sh >/dev/null
source scripts/env.sh
source bench/startup_lib.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-95}" RCUTILS_COLORIZED_OUTPUT=0
# The start-up time is read from the manager's own log line, so its layout must be the default.
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
calls="${CALLS:-20}"
work=$(mktemp -d /tmp/startup_bench.XXXXXX)
real_ros2=$(command -v ros2)
pids=()

stop_nodes() { [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"; pids=(); }
cleanup() {
  stop_nodes
  timeout 30 ros2 daemon stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

daemon_start() { timeout 30 ros2 daemon start >/dev/null 2>&1 || echo "ros2 daemon start failed"; }
daemon_stop() { timeout 30 ros2 daemon stop >/dev/null 2>&1 || echo "ros2 daemon stop failed"; }

# What the manager ran before the daemon: every probe a direct call.
mkdir "$work/direct"
printf '#!/bin/sh\nexec '\''%s'\'' "$@" --no-daemon\n' "$real_ros2" > "$work/direct/ros2"
chmod +x "$work/direct/ros2"

# How many of the given names (with a leading slash) a direct `ros2 node list` shows.
visible() {
  local out; out=$(timeout 30 ros2 node list --no-daemon 2>/dev/null || true)
  { grep -Fxf <(printf '/%s\n' "$@") <<< "$out" || true; } | sort -u | wc -l
}
# Starts the named demo nodes and waits (at most 60 s) until all of them are listed.
start_nodes() {
  local name deadline=$((SECONDS + 60)) shown=0
  for name in "$@"; do
    demo_lifecycle_node --ros-args -r __node:="$name" 2>/dev/null & pids+=($!)
  done
  until [ "$shown" -ge "${#all_up[@]}" ] || [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.5; shown=$(visible "${all_up[@]}")
  done
  [ "$shown" -ge "${#all_up[@]}" ] || echo "only $shown of ${#all_up[@]} nodes listed after 60 s"
}

# `ros2 node list` $calls times: $1 nodes expected (/bn...), $2 before|after. Sets nl_median and
# nl_missed.
bench_node_list() {
  local n=$1 how=$2 extra=() missed=0 t0 t1 out shown
  [ "$how" = before ] && extra=(--no-daemon)
  : > "$work/times"
  for _ in $(seq 1 "$calls"); do
    us_now; t0=$now_us
    out=$(timeout 30 ros2 node list "${extra[@]}" 2>/dev/null || true)
    us_now; t1=$now_us
    echo $((t1 - t0)) >> "$work/times"
    shown=$({ grep -x '/bn[0-9]*' <<< "$out" || true; } | sort -u | wc -l)
    [ "$shown" -eq "$n" ] || missed=$((missed + 1))
  done
  printf '  ros2 node list %-12s ' "$([ "$how" = before ] && echo --no-daemon || echo "via daemon")"
  stats < "$work/times"
  echo "    calls that missed a node: $missed of $calls"
  nl_median=$(median_ms < "$work/times")
  nl_missed=$missed
}

# One start-up of the manager: $1 parameter file, $2 before|after, $3 probes. Sets up_ms and
# up_probe_ms.
bench_startup() {
  local prefix=""
  [ "$2" = before ] && prefix="$work/direct:"
  time_startup "$work/manager.log" env PATH="$prefix$PATH" sleep_manager --ros-args --params-file "$1"
  up_probe_ms=$(per_probe "$up_ms" "$3")
  printf '  manager start-up %-6s %s ms (%s probes, %s ms per probe); clients seen absent: %s\n' \
    "$2" "$up_ms" "$3" "$up_probe_ms" "$up_absent"
}


declare -A nl_b nl_a miss_b miss_a up_b up_a pp_b pp_a
all_up=()
daemon_stop >/dev/null
for n in 20 50 100; do
  echo "== $n demo nodes up, $n clients in one stage"
  new=()
  for i in $(seq $(( ${#all_up[@]} + 1 )) "$n"); do new+=("bn$(printf '%03d' "$i")"); done
  all_up+=("${new[@]}")
  start_nodes "${new[@]}"
  one_stage_params "${all_up[@]}" > "$work/params.yaml"

  daemon_stop
  bench_node_list "$n" before; nl_b[$n]=$nl_median; miss_b[$n]=$nl_missed
  bench_startup "$work/params.yaml" before "$n"; up_b[$n]=$up_ms; pp_b[$n]=$up_probe_ms
  daemon_start
  bench_node_list "$n" after; nl_a[$n]=$nl_median; miss_a[$n]=$nl_missed
  bench_startup "$work/params.yaml" after "$n"; up_a[$n]=$up_ms; pp_a[$n]=$up_probe_ms
done

echo "== daemon idle with 100 nodes up, over 30 s after 2 s of quiet (goal: < 0.5 % CPU)"
sleep 2
daemon_pid=""
for p in $(pgrep -u "$(id -u)" -f '_ros2_daemon' || true); do
  if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "ROS_DOMAIN_ID=$ROS_DOMAIN_ID"; then
    daemon_pid=$p
  fi
done
[ -n "$daemon_pid" ] || daemon_pid=$(pgrep -n -u "$(id -u)" -f '_ros2_daemon' || true)
idle_cpu=-
idle_rss=-
if [ -n "$daemon_pid" ]; then
  tck=$(getconf CLK_TCK)
  # An idle demo node beside it: what any participant of a 100-node graph costs.
  peer=${pids[0]}
  read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$daemon_pid/stat")
  read -r pu0 ps0 < <(awk '{print $14, $15}' "/proc/$peer/stat")
  # CPU time comes in whole ticks: a long window resolves a small share.
  sleep 30
  if read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$daemon_pid/stat" 2>/dev/null); then
    idle_cpu=$(awk -v d=$(( (u1 + s1) - (u0 + s0) )) -v t="$tck" 'BEGIN {printf "%.2f", 100 * d / t / 30}')
    idle_rss=$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$daemon_pid/status")
  fi
  read -r pu1 ps1 < <(awk '{print $14, $15}' "/proc/$peer/stat")
  peer_cpu=$(awk -v d=$(( (pu1 + ps1) - (pu0 + ps0) )) -v t="$tck" 'BEGIN {printf "%.2f", 100 * d / t / 30}')
  echo "  daemon pid $daemon_pid: CPU $idle_cpu % of one core, RSS $idle_rss MB (an idle demo node: $peer_cpu %)"
else
  echo "  no daemon found"
fi

stop_nodes
daemon_stop

echo "== 16 clients in 4 chained stages of 4"
names=(); for i in $(seq -w 0 15); do names+=("c$i"); done
all_up=("${names[@]}")
start_nodes "${names[@]}"
four_stage_params "${names[@]}" > "$work/params.yaml"
stages=$FOUR_STAGE_PROBES
bench_startup "$work/params.yaml" before "$stages"; up_b[s]=$up_ms; pp_b[s]=$up_probe_ms
# With no daemon up front the first probe starts one and answers directly.
bench_startup "$work/params.yaml" after "$stages"; up_first=$up_ms
daemon_stop
daemon_start
bench_startup "$work/params.yaml" after "$stages"; up_a[s]=$up_ms; pp_a[s]=$up_probe_ms
stop_nodes
daemon_stop

echo "== summary (before: direct calls; after: daemon running)"
printf '%-16s %19s %13s %21s %19s\n' "" "node list median" "misses" "manager start-up" "per probe"
printf '%-16s %9s %9s %6s %6s %10s %10s %9s %9s\n' "" "before" "after" "before" "after" \
  "before" "after" "before" "after"
for n in 20 50 100; do
  printf '%-16s %9s %9s %6s %6s %10s %10s %9s %9s\n' "N=$n" "${nl_b[$n]}" "${nl_a[$n]}" \
    "${miss_b[$n]}" "${miss_a[$n]}" "${up_b[$n]}" "${up_a[$n]}" "${pp_b[$n]}" "${pp_a[$n]}"
done
printf '%-16s %9s %9s %6s %6s %10s %10s %9s %9s\n' "16 in 4 stages" - - - - \
  "${up_b[s]}" "${up_a[s]}" "${pp_b[s]}" "${pp_a[s]}"
echo "(times in ms)"
echo "goal: ros2 node list via daemon, 100 nodes, median < 30 ms: ${nl_a[100]} ms (direct ${nl_b[100]} ms)"
echo "goal: start-up, 100 clients in one stage < 5 s: ${up_a[100]} ms (direct ${up_b[100]} ms)"
echo "goal: start-up, 16 clients in 4 chained stages < 2 s: ${up_a[s]} ms (direct ${up_b[s]} ms; ${up_first} ms when its first probe starts the daemon)"
echo "goal: daemon idle < 0.5 % CPU: $idle_cpu % (RSS $idle_rss MB)"
echo "whole run: $SECONDS s"
