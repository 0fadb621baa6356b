#!/usr/bin/env bash
# Builds and runs every test under ThreadSanitizer, then under AddressSanitizer (with UBSan),
# in build-thread/ and build-address/ of the build root (scripts/build_root.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for sanitizer in thread address; do
  echo "== ${sanitizer} sanitizer"
  SANITIZE=$sanitizer bash scripts/test.sh "$@" || status=1
done
exit $status
