#!/usr/bin/env bash
# The manager's start-up on real ROS 2 Humble, where every presence probe is a real (Python)
# `ros2 node list`: per-call time through the real daemon and with --no-daemon, and start-up
# with 20 clients in one stage and 16 clients in 4 chained stages, with the daemon running and
# with none up front (the first probe starts it). Needs Humble (argument: its setup.bash,
# default /opt/ros/humble/setup.bash); builds the package into build-humble/. Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="${1:-/opt/ros/humble/setup.bash}"
bash scripts/humble.sh "$setup" build >/dev/null
set +u
# shellcheck disable=SC1090
source "$setup"
source build-humble/install/setup.bash
set -u
bin="$(pwd)/build-humble/install/sleep_manager/lib/sleep_manager"
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-93}" RCUTILS_COLORIZED_OUTPUT=0
export ROS_LOCALHOST_ONLY=0 CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
calls="${CALLS:-10}"
work=$(mktemp -d /tmp/real_startup_bench.XXXXXX)
pids=()
manager=""

stop_pids() {
  local p deadline=$((SECONDS + 10))
  for p in "$@"; do kill -INT "$p" 2>/dev/null || true; done
  for p in "$@"; do
    while kill -0 "$p" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}
cleanup() {
  [ -z "$manager" ] || stop_pids "$manager"
  [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"
  timeout 30 ros2 daemon stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

us_now() { now_us=${EPOCHREALTIME//[!0-9]/}; }
stats() { sort -n | awk '{a[NR]=$1} END {printf "min %.0f / median %.0f / max %.0f ms (%d runs)\n", a[1]/1000, a[int((NR+1)/2)]/1000, a[NR]/1000, NR}'; }
join() { local IFS=,; echo "$*" | sed 's/,/, /g'; }

# `ros2 node list` $calls times, with the given extra arguments; counts calls missing a client.
bench_node_list() {
  local missed=0 t0 t1 out
  : > "$work/times"
  for _ in $(seq 1 "$calls"); do
    us_now; t0=$now_us
    out=$(timeout 30 ros2 node list "$@" 2>/dev/null || true)
    us_now; t1=$now_us
    echo $((t1 - t0)) >> "$work/times"
    [ "$({ grep -c -x '/rc[0-9]*' <<< "$out" || true; })" -eq 20 ] || missed=$((missed + 1))
  done
  printf '  ros2 node list %-12s ' "${1:-via daemon}"; stats < "$work/times"
  echo "    calls that missed a client: $missed of $calls"
}

# One start-up: $1 parameter file, $2 label, $3 probes; from the launch to the timestamp of the
# manager's "params configue done" line.
bench_startup() {
  local log="$work/manager.log" launch deadline up=timeout
  launch=$(date +%s.%N)
  "$bin/sleep_manager" --ros-args --params-file "$1" 2> "$log" & manager=$!
  deadline=$((SECONDS + 180))
  until grep -q "params configue done" "$log" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  if grep -q "params configue done" "$log"; then
    up=$(awk -v t0="$launch" 'index($0, "params configue done") {
      l = $0; sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); printf "%.0f", (l - t0) * 1000; exit }' "$log")
  fi
  stop_pids "$manager"; manager=""
  printf '  manager start-up, %-28s %s ms (%s probes%s); clients seen absent: %s\n' "$2" "$up" "$3" \
    "$([ "$up" = timeout ] || awk -v t="$up" -v p="$3" 'BEGIN {printf ", %.0f ms per probe", t / p}')" \
    "$(grep -c " not exit" "$log" || true)"
}

names=(); for i in $(seq -w 0 19); do names+=("rc$i"); done
for n in "${names[@]}"; do
  "$bin/demo_lifecycle_node" --ros-args -r __node:="$n" 2>/dev/null & pids+=($!)
done
deadline=$((SECONDS + 60))
until [ "$(ros2 node list --no-daemon 2>/dev/null | grep -c -x '/rc[0-9]*' || true)" -eq 20 ] ||
  [ "$SECONDS" -ge "$deadline" ]; do sleep 0.5; done

echo "== real ros2 node list with 20 nodes up"
ros2 daemon stop >/dev/null 2>&1 || true
bench_node_list --no-daemon
ros2 daemon start >/dev/null
bench_node_list

{
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]}")]"
  echo "    resync_time: 3600"
  echo "    wait_async_done: 30"
} > "$work/one_stage.yaml"
{
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]:0:16}")]"
  echo "    constraint_node_list: [$(join "${names[@]:4:12}")]"
  echo "    constraint:"
  for i in $(seq 4 15); do
    s=$(( (i / 4 - 1) * 4 ))
    echo "      ${names[$i]}: [$(join "${names[@]:$s:4}")]"
  done
  echo "    resync_time: 3600"
  echo "    wait_async_done: 30"
} > "$work/four_stages.yaml"

echo "== real manager start-up"
for plan in one_stage four_stages; do
  probes=$([ "$plan" = one_stage ] && echo 20 || echo $((16 + 12 + 12 * 4)))
  label=$([ "$plan" = one_stage ] && echo "20 clients, 1 stage" || echo "16 clients, 4 stages")
  ros2 daemon start >/dev/null 2>&1 || true
  bench_startup "$work/$plan.yaml" "$label, daemon running:" "$probes"
  ros2 daemon stop >/dev/null 2>&1 || true
  bench_startup "$work/$plan.yaml" "$label, no daemon up front:" "$probes"
done
echo "whole run: $SECONDS s"
