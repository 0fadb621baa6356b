#!/usr/bin/env bash
# Lints the C and C++ files the way the package's ament lint tests do on real ROS 2, with Debian's
# tools and no ROS: clang-format (.clang-format), cpplint (ament_cpplint's filters and header
# guards), cppcheck (with cmake/cppcheck_suppressions.txt). Checks the whole package folder, as
# ament's linters do, or the files and folders given as arguments. Exits 1 on any finding.
# --fix reformats the files with clang-format first.
set -euo pipefail
caller="$(pwd)"
cd "$(dirname "$0")/.."
root="$(pwd)"

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
paths=()
for path in "$@"; do
  # Named from where the script was started; checked, and reported, from the package root.
  [ "${path#/}" != "$path" ] || path="$caller/$path"
  paths+=("$(realpath -m --relative-to="$root" "$path")")
done
check_suppressions=()
if [ ${#paths[@]} -eq 0 ]; then
  # On the whole set, a suppression that no longer matches is a finding too.
  check_suppressions=(--enable=information)
  paths=(.)
fi

missing=()
for tool in clang-format cpplint cppcheck; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  # A linter that is not there would pass in silence.
  echo "lint: ${missing[*]} not installed (bash scripts/setup.sh installs them)" >&2
  exit 2
fi

# The files ament's linters pick: C/C++ extensions, skipping folders that hold AMENT_IGNORE or
# start with '.' or '_'.
files=()
for path in "${paths[@]}"; do
  if [ -f "$path" ]; then
    files+=("$path")
  elif [ -d "$path" ]; then
    mapfile -t -O "${#files[@]}" files < <(
      find "$path" -mindepth 1 -type d \
        \( -name '.*' -o -name '_*' -o -exec test -e '{}/AMENT_IGNORE' ';' \) -prune -o \
        -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' \
        -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' \) -print | sed 's|^\./||' | sort)
  else
    echo "lint: no such file or folder: $path" >&2
    exit 2
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C or C++ files in ${paths[*]}" >&2
  exit 2
fi

start=$SECONDS
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if [ "$fix" = 1 ]; then
  clang-format -i --style=file "${files[@]}"
fi

# clang-format: one line per place that would change.
{ clang-format --dry-run -Werror --style=file "${files[@]}" 2>&1 || true; } |
  { grep -e '-Wclang-format-violations' || true; } >"$out/clang-format"

# cpplint with ament_cpplint's settings: its filters, 100 columns, and header guards named after
# the path below the nearest include/, src/ or test/ folder (else the package root), with '__'
# between the path's parts.
/usr/bin/python3 - "$root" "${files[@]}" >"$out/cpplint.log" 2>&1 <<'EOF' || true
import os
import re
import sys

import cpplint

root = os.path.realpath(sys.argv[1])


def header_guard(filename):
    path = os.path.realpath(filename)
    base = root
    folder = os.path.dirname(path)
    while folder.startswith(root + os.sep):
        if os.path.basename(folder) in ('include', 'src', 'test'):
            base = folder
            break
        folder = os.path.dirname(folder)
    relative = os.path.relpath(path, base).replace(os.sep, '//')
    return re.sub(r'[^a-zA-Z0-9]', '_', relative).upper() + '_'


cpplint.GetHeaderGuardCPPVariable = header_guard

# ament's cpplint (1.5.5 with ROS changes) asks for a folder only in includes of .h files and
# allows these using-directives outside headers; Debian's 1.6.1 flags both everywhere.
allowed_using = {
    'std::chrono_literals', 'std::complex_literals', 'std::literals',
    'std::literals::chrono_literals', 'std::literals::complex_literals',
    'std::literals::string_literals', 'std::placeholders', 'std::string_literals',
}
report = cpplint.Error
sources = {}


def error(filename, linenum, category, confidence, message):
    if filename not in sources:
        with open(filename, errors='replace') as f:
            sources[filename] = f.read().split('\n')
    lines = sources[filename]
    text = lines[linenum - 1] if 0 < linenum <= len(lines) else ''
    if category == 'build/include_subdir':
        match = re.search(r'#include\s*"([^"]*)"', text)
        if match and not match.group(1).endswith('.h'):
            return
    if category == 'build/namespaces' and not re.search(r'\.(h|hh|hpp|hxx)$', filename):
        match = re.search(r'\busing namespace\s+([\w:]+)', text)
        if match and match.group(1) in allowed_using:
            return
    report(filename, linenum, category, confidence, message)


cpplint.Error = error
sys.argv = [
    'cpplint',
    '--extensions=c,cc,cpp,cxx',
    '--headers=h,hh,hpp,hxx',
    '--filter=-build/c++11,-runtime/references,-whitespace/braces,-whitespace/indent,'
    '-whitespace/parens,-whitespace/semicolon',
    '--linelength=100',
    '--quiet',
] + sys.argv[2:]
cpplint.main()
EOF
grep -E '^[^ ]+:[0-9]+: ' "$out/cpplint.log" >"$out/cpplint" || true
if grep -q -e '^Traceback' "$out/cpplint.log"; then
  cat "$out/cpplint.log" >&2
  echo "lint: cpplint failed" >&2
  exit 2
fi

# cppcheck as ament_cppcheck runs it, plus gtest's macros and the suppressions.
cppcheck -f --inline-suppr -q -rp --suppress=internalAstError --suppress=unknownMacro \
  --library=googletest --suppressions-list=cmake/cppcheck_suppressions.txt \
  "${check_suppressions[@]}" -I include -I common_util/util_lifecycle/include -j "$(nproc)" \
  --template='{file}:{line}: ({severity}: {id}) {message}' "${files[@]}" \
  2>"$out/cppcheck.log" || true
# The two suppressions above are ament_cppcheck's own, kept whether they match or not.
{ grep -E '^[^ ]+:-?[0-9]+: \(' "$out/cppcheck.log" || true; } |
  { grep -v -E '^nofile:0: .*Unmatched suppression: (internalAstError|unknownMacro)$' || true; } |
  sort -t: -k1,1 -k2,2n -s >"$out/cppcheck"

total=0
counts=()
for tool in clang-format cpplint cppcheck; do
  n=$(wc -l <"$out/$tool")
  total=$((total + n))
  counts+=("$tool $n")
  sed "s/^/$tool: /" "$out/$tool"
done
summary="$(IFS=,; echo "${counts[*]}" | sed 's/,/, /g')"
echo "lint: $total findings ($summary) in ${#files[@]} files, $((SECONDS - start)) s"
[ "$total" -eq 0 ]
