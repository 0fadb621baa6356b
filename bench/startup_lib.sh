# Helpers of the start-up benchmarks (startup_bench.sh, real_startup_bench.sh); sourced.

# SIGINT, then SIGKILL for whatever is still there after 10 s: no wait without a deadline.
stop_pids() {
  local p deadline=$((SECONDS + 10))
  for p in "$@"; do kill -INT "$p" 2>/dev/null || true; done
  for p in "$@"; do
    while kill -0 "$p" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}

# Microseconds without a fork, so a call of a few milliseconds is not blurred by `date`.
us_now() { now_us=${EPOCHREALTIME//[!0-9]/}; }
# Microsecond figures on stdin -> "min / median / max ms".
stats() { sort -n | awk '{a[NR]=$1} END {printf "min %.1f / median %.1f / max %.1f ms (%d runs)\n", a[1]/1000, a[int((NR+1)/2)]/1000, a[NR]/1000, NR}'; }
median_ms() { sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'; }
join() { local IFS=,; echo "$*" | sed 's/,/, /g'; }

# Starts the manager ($@: its command line) with its log in $1, waits (at most 180 s) for
# "params configue done" and stops it. Sets up_ms: from just before the launch to that line's
# own timestamp (the default log layout), so polling the log does not add to it; "timeout" or
# "exited" when it never came. Sets up_absent: the clients it logged as absent.
time_startup() {
  local log=$1 launch deadline pid
  shift
  launch=$(date +%s.%N)
  "$@" 2> "$log" & pid=$!
  deadline=$((SECONDS + 180))
  up_ms=timeout
  until grep -q "params configue done" "$log"; do
    [ "$SECONDS" -lt "$deadline" ] || break
    kill -0 "$pid" 2>/dev/null || { up_ms=exited; break; }
    sleep 0.05
  done
  if grep -q "params configue done" "$log"; then
    up_ms=$(awk -v t0="$launch" 'index($0, "params configue done") {
      l = $0; sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); printf "%.0f", (l - t0) * 1000; exit }' "$log")
  fi
  up_absent=$(grep -c " not exit" "$log" || true)
  stop_pids "$pid"
}

# "$1 ms / $2 probes" as ms per probe, or "-".
per_probe() { case $1 in *[!0-9]*) echo - ;; *) awk -v t="$1" -v p="$2" 'BEGIN {printf "%.1f", t / p}' ;; esac; }

# The parameter file of 16 clients in 4 chained stages of 4: each client of a stage constrained
# on the 4 of the stage before. $1..$16: the names.
four_stage_params() {
  local names=("$@") i s
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]}")]"
  echo "    constraint_node_list: [$(join "${names[@]:4}")]"
  echo "    constraint:"
  for i in $(seq 4 15); do
    s=$(( (i / 4 - 1) * 4 ))
    echo "      ${names[$i]}: [$(join "${names[@]:$s:4}")]"
  done
  echo "    resync_time: 3600"
  echo "    wait_async_done: 30"
}
# One probe per client, per constrained client and per constraint entry: 16 + 12 + 12 x 4.
FOUR_STAGE_PROBES=76

# The parameter file of clients $@ in one stage.
one_stage_params() {
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "$@")]"
  echo "    resync_time: 3600"
  echo "    wait_async_done: 30"
}
