#!/bin/sh
# Times filemaint's tidy (menu 1, board 1, an empty selection) of a list of 999
# entries of which every other one is deleted, so that 499 entries have their
# data and description files renamed, on drive C: (C:\BBS\F01\): once with
# every name on disk spelled as built (FILE0003.BIN) and once all in lower case
# (bbs\f01\file0003.bin), which the name lookup must find without regard to
# case; beside a plain loop (bench_tidy plain) that does the same on disk - the
# list read, the new list written and synced, the same renames, the list put
# in place with its backup, and the three changed directories synced - without
# the recorded plan and the name lookups. The tree is made afresh before each
# run, untimed; the runs are interleaved. The goals: the tidy at most 1.5 times
# the plain loop (aim 1.1), the lower-case tidy within 1.2 times the exact one.
# Then the scaling table up to 70,000 entries, with the peak memory.
#   tests/bench/bench_tidy.sh [build-dir] [runs]   (default: build, 15 runs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-15}
cmake --build "$build" -j8 --target filemaint bench_tidy bench_run >/dev/null
. "$root/tests/bench/bench_common.sh"
program="$build/bin/filemaint"
maker=$(bench_tool bench_tidy)
runner=$(bench_tool bench_run)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1\n1\n\n0\n' >"$work/answers"

# job NAME CASE ENTRIES: the arguments of a tidy job on its own tree.
tidy_job() {
  tree="$work/$1"
  base="$tree/c/BBS"
  [ "$2" = lower ] && base="$tree/c/bbs"
  echo "$1 --setup '$maker make $tree $2 $3' --stdin $work/answers --cwd $base" \
    "--env MIRUN_DRIVE_C=$tree/c --env BBSMES=$tree/host/ --env BBSTXT=$tree/host/ -- $program"
}
plain_job() {
  echo "$1 --setup '$maker make $work/$1 $2 $3' -- $maker plain $work/$1 $2"
}

# bench ENTRIES RUNS OUT: the four jobs, interleaved.
bench() {
  eval "\"\$runner\" $2 $(tidy_job exact exact "$1") --next $(tidy_job lower lower "$1") --next" \
    "$(plain_job plain exact "$1") --next $(plain_job plainlower lower "$1")" >"$3"
}

bench 999 "$runs" "$work/999.txt"
r="$work/999.txt"
echo "tidy of 999 entries (499 renumbered, 998 renames), median of $runs runs:"
bench_table "$r" exact "filemaint, exact case" lower "filemaint, lower case on disk" \
  plain "plain loop, exact case" plainlower "plain loop, lower case"
bench_goal "tidy / plain loop" "$(bench_ratio_of "$r" exact plain 2)" 1.5 1.1 "$(bench_ratio_of "$r" exact plain 3)"
bench_goal "tidy, lower case / exact case" "$(bench_ratio_of "$r" lower exact 2)" 1.2 1.2 \
  "$(bench_ratio_of "$r" lower exact 3)"
printf '%-44s %6s\n' "(tidy / plain loop, both in lower case)" "$(bench_ratio_of "$r" lower plainlower 2)"

echo
echo "scaling: tidy of every other entry deleted, median of 3 runs"
printf '  %8s %12s %10s %12s %10s %8s %12s %10s\n' "entries" "exact" "per entry" "lower" "per entry" \
  "peak" "plain loop" "ratio"
for entries in ${BENCH_TIDY_SIZES:-999 7000 70000}; do
  t="$work/scale$entries.txt"
  bench "$entries" 3 "$t"
  e=$(bench_figure "$t" exact 2)
  l=$(bench_figure "$t" lower 2)
  p=$(bench_figure "$t" plain 2)
  printf '  %8s %10sus %8sus %10sus %8sus %6sKB %10sus %10s\n' "$entries" "$e" \
    "$(awk -v t="$e" -v n="$entries" 'BEGIN { printf "%.1f", t / n }')" "$l" \
    "$(awk -v t="$l" -v n="$entries" 'BEGIN { printf "%.1f", t / n }')" "$(bench_figure "$t" lower 4)" \
    "$p" "$(bench_ratio "$e" "$p")"
done
rm -rf "$work/exact" "$work/lower" "$work/plain" "$work/plainlower"
