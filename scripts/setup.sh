#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config cyclonedds-dev cyclonedds-tools librcutils-dev
  libyaml-cpp-dev libgtest-dev clang-format cppcheck cpplint graphviz)
# The multi-host tests make network namespaces and faults, which needs root: elsewhere they are
# skipped, and nothing is installed for them.
if [ "$(id -u)" -eq 0 ]; then
  packages+=(iproute2 nftables vde2)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
