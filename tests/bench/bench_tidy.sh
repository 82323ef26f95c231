#!/bin/sh
# Times filemaint's tidy (menu 1, board 1, an empty selection) of a list of 999
# entries with every other entry deleted, so that 499 entries have their data
# and description files renamed: once with the stored files spelled as built
# (FILE0003.BIN) and once all in lower case on disk (file0003.bin), which the
# name lookup must find without regard to case. The goal: the lower-case run
# within 2 times the exact-case run.
#   tests/bench/bench_tidy.sh [build-dir] [runs]   (default: build, 10 runs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-10}
cmake --build "$build" -j8 --target filemaint bench_tidy >/dev/null
program="$build/bin/filemaint"
maker=$(find "$build" -type f -name bench_tidy -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Mean wall time of one tidy in microseconds; the tree is made afresh before
# each run and its making is not timed.
mean_us() {
  total=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$maker" "$work/tree" "$1"
    cd "$work/tree/work"
    start=$(date +%s%N)
    printf '1\n1\n\n0\n' | BBSMES="$work/tree/host/" BBSTXT="$work/tree/host/" "$program" >/dev/null
    end=$(date +%s%N)
    cd "$work"
    total=$((total + end - start))
    i=$((i + 1))
  done
  echo $((total / runs / 1000))
}

# A first run of each warms the caches.
(runs=1; mean_us exact; mean_us lower) >/dev/null
exact=$(mean_us exact)
lower=$(mean_us lower)
ratio=$(awk -v l="$lower" -v e="$exact" 'BEGIN { printf "%.2f", (e > 0 ? l / e : 0) }')
printf '%-40s %12s %12s %7s\n' "tidy of 999 entries (499 renumbered)" "exact case" "lower case" "ratio"
printf '%-40s %10sus %10sus %7s\n' "" "$exact" "$lower" "$ratio"
