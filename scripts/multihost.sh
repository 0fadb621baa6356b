#!/usr/bin/env bash
# A simulated robot of several computers on one machine: each host is a network namespace with
# one veth `eth0`, all joined by a bridge in a namespace of its own. Addresses exist only inside
# them, there is no route out, IPv6 and multicast are off, ARP entries are static, and every
# host has a Cyclone DDS file that names all hosts as unicast peers.
#
#   multihost.sh check                      why the harness cannot run here (exit 77), or nothing
#   multihost.sh run NAME HOSTS -- CMD...   build the network NAMEp<pid>, run CMD, always tear it
#                                           down
#   multihost.sh cut|heal NAME HOST         drop every packet of HOST's link / restore it
#   multihost.sh loss NAME HOST PERCENT     drop PERCENT % of HOST's packets, both ways, at random
#   multihost.sh delay NAME HOST MS JITTER  delay HOST's link by MS +- JITTER ms, both ways, until
#                                           the network goes (needs vde_switch and wirefilter)
#   multihost.sh down NAME                  tear down a network (also one left by a killed run)
#
# HOSTS is a space-separated list of host names (a b c d). CMD gets MULTIHOST_NAME (NAMEp<pid>),
# MULTIHOST_HOSTS, MULTIHOST_SCRIPT and MULTIHOST_DIR (per host: $MULTIHOST_DIR/HOST/cyclonedds.xml)
# and starts its processes in a host with `ip netns exec $MULTIHOST_NAME-HOST ...`.
set -euo pipefail

readonly skip_code=77
readonly subnet=10.77.0
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
readonly script

die() {
  echo "multihost: $*" >&2
  exit 1
}

# Prints the reason the harness cannot run here; silent when it can.
why_not() {
  local tool
  for tool in ip nft; do
    if ! command -v "$tool" > /dev/null; then
      echo "needs $tool (as root: bash scripts/setup.sh installs it)"
      return
    fi
  done
  if [ "$(id -u)" -ne 0 ] && ! capsh --has-p=cap_net_admin 2> /dev/null; then
    echo "needs root (or CAP_NET_ADMIN and CAP_SYS_ADMIN) to make network namespaces"
    return
  fi
  local probe="mhprobe-$$"
  if ! ip netns add "$probe" 2> /dev/null; then
    echo "cannot make a network namespace here (ip netns add failed)"
    return
  fi
  if ! ip netns exec "$probe" nft add table inet probe 2> /dev/null; then
    echo "nftables does not work in a network namespace here"
  fi
  ip netns delete "$probe" 2> /dev/null || true
}

namespaces_of() {  # every namespace of this network, the bridge's last
  ip netns list 2> /dev/null | awk '{print $1}' | grep -E "^$1-" | grep -v -- "-bridge$" || true
  ip netns list 2> /dev/null | awk '{print $1}' | grep -x -- "$1-bridge" || true
}

down() {
  local name="$1" ns pid pids
  for ns in $(namespaces_of "$name"); do
    # Only processes inside our own namespaces: everything there was started through us.
    pids="$(ip netns pids "$ns" 2> /dev/null || true)"
    for pid in $pids; do kill -TERM "$pid" 2> /dev/null || true; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      pids="$(ip netns pids "$ns" 2> /dev/null || true)"
      [ -z "$pids" ] && break
      sleep 0.1
    done
    for pid in $pids; do kill -KILL "$pid" 2> /dev/null || true; done
    ip netns delete "$ns" 2> /dev/null || true
  done
}

# A host's Cyclone file: its own eth0, no multicast, every host a unicast peer.
cyclone_file() {
  local count="$1" i peers=""
  for ((i = 1; i <= count; i++)); do
    peers+="<Peer Address=\"$subnet.$i\"/>"
  done
  cat << EOF
<?xml version="1.0" encoding="UTF-8"?>
<CycloneDDS xmlns="https://cdds.io/config">
  <Domain Id="any">
    <General>
      <Interfaces><NetworkInterface name="eth0"/></Interfaces>
      <AllowMulticast>false</AllowMulticast>
    </General>
    <Discovery>
      <ParticipantIndex>auto</ParticipantIndex>
      <MaxAutoParticipantIndex>29</MaxAutoParticipantIndex>
      <Peers>$peers</Peers>
    </Discovery>
  </Domain>
</CycloneDDS>
EOF
}

in_ns() {  # namespace, command...
  local ns="$1"
  shift
  ip netns exec "$ns" "$@"
}

up() {
  local name="$1" dir="$2"
  shift 2
  local hosts=("$@") bridge="$name-bridge" i host ns
  ip netns add "$bridge"
  in_ns "$bridge" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$bridge" link add br0 type bridge
  ip -n "$bridge" link set br0 up
  for i in "${!hosts[@]}"; do
    host="${hosts[$i]}"
    ns="$name-$host"
    ip netns add "$ns"
    in_ns "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$bridge" link add "p$i" type veth peer name eth0 netns "$ns"
    ip -n "$bridge" link set "p$i" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 multicast off
    ip -n "$ns" addr add "$subnet.$((i + 1))/24" dev eth0
    ip -n "$ns" link set eth0 up
    in_ns "$ns" nft -f - << EOF
table inet multihost {
  chain input { type filter hook input priority 0; policy accept; }
  chain output { type filter hook output priority 0; policy accept; }
}
EOF
    mkdir -p "$dir/$host"
    cyclone_file "${#hosts[@]}" > "$dir/$host/cyclonedds.xml"
  done
  # Static neighbours: no ARP broadcasts, and a cut host is not asked for again after a heal.
  local j mac
  for j in "${!hosts[@]}"; do
    mac="$(ip -n "$name-${hosts[$j]}" -o link show eth0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')"
    for i in "${!hosts[@]}"; do
      [ "$i" = "$j" ] && continue
      ip -n "$name-${hosts[$i]}" neigh replace "$subnet.$((j + 1))" lladdr "$mac" dev eth0 \
        nud permanent
    done
  done
}

set_rules() {  # name, host, nft rule applied in both directions ("" heals)
  local ns="$1-$2" rule="$3"
  ip netns list | awk '{print $1}' | grep -qx -- "$ns" || die "no host $2 in $1"
  in_ns "$ns" nft flush chain inet multihost input
  in_ns "$ns" nft flush chain inet multihost output
  if [ -n "$rule" ]; then
    # shellcheck disable=SC2086
    in_ns "$ns" nft add rule inet multihost input iifname eth0 $rule
    # shellcheck disable=SC2086
    in_ns "$ns" nft add rule inet multihost output oifname eth0 $rule
  fi
}

# No netem in this kernel: the host's veth moves to a bridge of its own with tap A; a hub
# vde_switch on A and a wirefilter between it and tap B, which sits on the network's bridge,
# delay both directions. Never through dpipe, which damages packets.
delay() {
  local name="$1" host="$2" ms="$3" jitter="$4" bridge="$1-bridge" address i tool
  for tool in vde_switch wirefilter; do
    command -v "$tool" > /dev/null || die "delay needs $tool (as root: bash scripts/setup.sh)"
  done
  address="$(ip -n "$name-$host" -4 -o addr show eth0 2> /dev/null | awk '{print $4}')"
  [ -n "$address" ] || die "no host $host in $name"
  address="${address%/*}"
  i=$((${address##*.} - 1))
  ip -n "$bridge" link show "dly$i" > /dev/null 2>&1 && die "$host is delayed already"
  local sock="/tmp/multihost_${name}_vde_$host"
  rm -rf "$sock"
  ip -n "$bridge" link add "dly$i" type bridge
  ip -n "$bridge" link set "dly$i" up
  ip -n "$bridge" tuntap add dev "tapa$i" mode tap
  ip -n "$bridge" tuntap add dev "tapb$i" mode tap
  ip -n "$bridge" link set "p$i" nomaster
  ip -n "$bridge" link set "p$i" master "dly$i" up
  ip -n "$bridge" link set "tapa$i" master "dly$i" up
  ip -n "$bridge" link set "tapb$i" master br0 up
  in_ns "$bridge" vde_switch --daemon --hub --tap "tapa$i" --sock "$sock" \
    < /dev/null > "$sock.switch.log" 2>&1
  # Its processes live in the bridge's namespace, where `down` ends them.
  in_ns "$bridge" setsid -f sh -c \
    "sleep infinity | exec wirefilter -v $sock:tap://tapb$i -d $ms+$jitter" \
    < /dev/null > "$sock.wirefilter.log" 2>&1
}

command="${1:-}"
[ -n "$command" ] && shift
case "$command" in
  check)
    reason="$(why_not)"
    [ -z "$reason" ] || { echo "$reason"; exit "$skip_code"; }
    ;;
  run)
    if [ $# -lt 3 ] || [ "$3" != "--" ]; then
      die "usage: multihost.sh run NAME HOSTS -- CMD..."
    fi
    # Namespace names are global, also under `unshare -n`: each run's carry its PID, so that two
    # runs of the same test (two checkouts, two suites) never share or tear down each other's.
    base="$1"
    name="${base}p$$"
    read -r -a hosts <<< "$2"
    shift 3
    reason="$(why_not)"
    if [ -n "$reason" ]; then
      echo "multihost: skipped: $reason"
      exit "$skip_code"
    fi
    # A run of this test that was killed leaves its namespaces and files; its PID is gone then.
    for stale in $(ip netns list 2> /dev/null | awk '{print $1}' |
      sed -n "s/^\(${base}p[0-9][0-9]*\)-.*/\1/p" | sort -u); do
      if ! kill -0 "${stale##*p}" 2> /dev/null; then
        down "$stale"
        rm -rf "/tmp/multihost_${stale}_"*
      fi
    done
    dir="$(mktemp -d "/tmp/multihost_${name}_XXXXXX")"
    trap 'down "$name"; rm -rf "/tmp/multihost_${name}_"*' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    up "$name" "$dir" "${hosts[@]}"
    rc=0
    MULTIHOST_NAME="$name" MULTIHOST_HOSTS="${hosts[*]}" MULTIHOST_SCRIPT="$script" \
      MULTIHOST_DIR="$dir" "$@" || rc=$?
    exit "$rc"
    ;;
  cut) set_rules "$1" "$2" "drop" ;;
  heal) set_rules "$1" "$2" "" ;;
  loss) set_rules "$1" "$2" "numgen random mod 100 < $3 drop" ;;
  delay) delay "$1" "$2" "$3" "$4" ;;
  down) down "$1" ;;
  *) die "usage: multihost.sh check | run NAME HOSTS -- CMD... | cut|heal NAME HOST | loss NAME HOST PERCENT | delay NAME HOST MS JITTER | down NAME" ;;
esac
