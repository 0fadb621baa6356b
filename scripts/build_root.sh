# Source this file (from the package root): sets build_root, the folder of this checkout's build
# trees, SLEEP_MANAGER_BUILD_ROOT or else <checkout>-build beside the checkout. Outside the source
# tree, so that colcon and the ament linters, which walk the package folder, never take them in.
# shellcheck shell=bash
build_root="${SLEEP_MANAGER_BUILD_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)-build}"
