#!/usr/bin/env bash
# The manager's start-up on real ROS 2 Humble, where every presence probe is a real (Python)
# `ros2 node list`: per-call time through the real daemon and with --no-daemon, and start-up
# with 20 clients in one stage and 16 clients in 4 chained stages: with the daemon running,
# with none up front (the first probe starts it), and with every probe direct. Needs Humble
# (argument: its setup.bash, default /opt/ros/humble/setup.bash); builds the package into
# build-humble/ of the build root (scripts/build_root.sh). Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="${1:-/opt/ros/humble/setup.bash}"
BUILD_BENCHMARKS=ON bash scripts/humble.sh "$setup" build >/dev/null
source scripts/build_root.sh
set +u
# shellcheck disable=SC1090
source "$setup"
source "$build_root/build-humble/install/setup.bash"
set -u
source bench/startup_lib.sh
bin="$build_root/build-humble/install/sleep_manager/lib/sleep_manager"
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-93}" RCUTILS_COLORIZED_OUTPUT=0
export ROS_LOCALHOST_ONLY=0 CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
calls="${CALLS:-10}"
work=$(mktemp -d /tmp/real_startup_bench.XXXXXX)
pids=()

cleanup() {
  [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"
  timeout 30 ros2 daemon stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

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

# Every probe direct, as where no daemon can be used: a `ros2` first on PATH that adds --no-daemon.
mkdir "$work/direct"
printf '#!/bin/sh\nexec '\''%s'\'' "$@" --no-daemon\n' "$(command -v ros2)" > "$work/direct/ros2"
chmod +x "$work/direct/ros2"

# One start-up: $1 parameter file, $2 label, $3 probes, $4 a directory to put first on PATH.
bench_startup() {
  time_startup "$work/manager.log" env PATH="${4:-}${4:+:}$PATH" "$bin/sleep_manager" \
    --ros-args --params-file "$1"
  printf '  manager start-up, %-38s %s ms (%s probes, %s ms per probe); clients seen absent: %s\n' \
    "$2" "$up_ms" "$3" "$(per_probe "$up_ms" "$3")" "$up_absent"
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

one_stage_params "${names[@]}" > "$work/one_stage.yaml"
four_stage_params "${names[@]:0:16}" > "$work/four_stages.yaml"

echo "== real manager start-up"
for plan in one_stage four_stages; do
  probes=$([ "$plan" = one_stage ] && echo 20 || echo "$FOUR_STAGE_PROBES")
  label=$([ "$plan" = one_stage ] && echo "20 clients, 1 stage" || echo "16 clients, 4 stages")
  ros2 daemon start >/dev/null 2>&1 || true
  bench_startup "$work/$plan.yaml" "$label, daemon running:" "$probes"
  ros2 daemon stop >/dev/null 2>&1 || true
  bench_startup "$work/$plan.yaml" "$label, no daemon up front:" "$probes"
  ros2 daemon stop >/dev/null 2>&1 || true
  bench_startup "$work/$plan.yaml" "$label, every probe --no-daemon:" "$probes" "$work/direct"
done
echo "whole run: $SECONDS s"
