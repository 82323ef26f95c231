#!/usr/bin/env bash
# Builds and runs every test twice: in build/ as configured by default, and in
# build-san/ with AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero when anything fails. Parallelism: CMAKE_BUILD_PARALLEL_LEVEL, or
# the number of processors.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install_deps.sh build test || exit 1

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# build_and_test DIR [cmake options...]
build_and_test() {
  local dir=$1
  shift
  echo "=== $dir: configure, build, test"
  cmake -S . -B "$dir" "$@" &&
    cmake --build "$dir" -j "$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" </dev/null
}

status=0
# The tests are required here: a configuration without GoogleTest fails
# instead of building no test.
build_and_test build -DMIRUN_TESTS=ON -DMIRUN_WERROR=ON || status=1
build_and_test build-san -DMIRUN_TESTS=ON -DMIRUN_SANITIZE=ON -DMIRUN_WERROR=ON || status=1

if [ $status -eq 0 ]; then
  echo "=== all tests passed (build, build-san)"
else
  echo "=== FAILED: see the output above" >&2
fi
exit $status
