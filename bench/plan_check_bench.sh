#!/usr/bin/env bash
# Times check_plan, which needs no ROS graph: on the demo's parameter file (goal: median under
# 100 ms) and on a generated file of 1,000 clients, each waiting for up to three earlier ones
# (goal: median under 1 s). Not a test: nothing here fails on a figure. CHECK_PLAN=path times
# another build (e.g. an installed one of real ROS 2); RUNS sets the runs per file (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_root.sh
check_plan="${CHECK_PLAN:-${BUILD_DIR:-$build_root/build}/bin/check_plan}"
if [ -z "${CHECK_PLAN:-}" ]; then
  bash scripts/build.sh check_plan >/dev/null
fi
runs="${RUNS:-21}"
work=$(mktemp -d "${TMPDIR:-/tmp}/plan_check_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

big="$work/clients_1000.yaml"
{
  echo "sleep_manager:"
  echo "  ros__parameters:"
  printf '    client_nodes: ['
  for i in $(seq 1 1000); do printf '%sc%d' "$([ "$i" -gt 1 ] && echo ', ')" "$i"; done
  echo "]"
  printf '    constraint_node_list: ['
  for i in $(seq 2 1000); do printf '%sc%d' "$([ "$i" -gt 2 ] && echo ', ')" "$i"; done
  echo "]"
  echo "    constraint:"
  for i in $(seq 2 1000); do
    list="c$(( (i * 7) % (i - 1) + 1 ))"
    [ "$i" -gt 3 ] && list="$list, c$(( i - 1 ))"
    [ "$i" -gt 10 ] && list="$list, c$(( i / 2 ))"
    echo "      c$i: [$list]"
  done
  echo "    resync_time: 30"
  echo "    wait_async_done: 10"
} > "$big"

ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
stats() {
  sort -n | awk '{a[NR]=$1} END {printf "min %d / median %d / max %d ms (%d runs)\n", a[1], a[int((NR+1)/2)], a[NR], NR}'
}
time_file() {  # label, parameter file
  local times="$work/times" status
  : > "$times"
  for _ in $(seq 1 "$runs"); do
    local t0 t1
    t0=$(ms_now)
    status=0
    "$check_plan" --params-file "$2" --dot "$work/plan.dot" > "$work/out" || status=$?
    t1=$(ms_now)
    [ "$status" -eq 0 ] || { echo "$1: exit status $status"; cat "$work/out"; exit 1; }
    echo $((t1 - t0)) >> "$times"
  done
  printf '%s: ' "$1"; stats < "$times"
}

echo "== check_plan --dot, wall time per run, no ROS graph"
time_file "demo file (6 clients; goal: median < 100 ms)" demo/demo_params.yaml
time_file "1,000 clients, about 3,000 constraint entries (goal: median < 1000 ms)" "$big"
echo "stages of the 1,000-client plan: $(grep -o ' -> ' "$work/out" | wc -l | awk '{print $1 / 2 + 1}')"
