#!/bin/sh
# Times filemaint's review (menu 3) as the sysop runs it, the whole process:
#   - a board of two entries, a 300-member archive of 32 KB members and a 10 MB
#     file that is no archive, both listed with another size: each is analysed
#     (answer 3) and left (answer 2), then the board's directory is searched for
#     data files beyond the list; beside cat of the two files. The goal: at most
#     1.5 times cat, aiming at 1.
#   - a board of one entry a file (the archive above, a 300-member archive of
#     100-byte members, the 10 MB file, a crafted 10 MB file of overlapping
#     extension chains), each analysed, beside cat of that file.
#   - the scaling table: reviews of 1,000 to 100,000 entries in order, with
#     the peak memory.
# The runs of each table are interleaved.
#   tests/bench/bench_analyse.sh [build-dir] [runs]   (default: build, 20 runs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-20}
cmake --build "$build" -j8 --target filemaint bench_analyse bench_run >/dev/null
. "$root/tests/bench/bench_common.sh"
program="$build/bin/filemaint"
maker=$(bench_tool bench_analyse)
runner=$(bench_tool bench_run)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$maker" archive "$work/MANY.LZH" 300 32768
"$maker" archive "$work/SMALL.LZH" 300 100
"$maker" plain "$work/PLAIN.BIN" 10485760
"$maker" chains "$work/CHAINS.LZH"

# review_job NAME HOST ANSWERS: the arguments of a review job.
review_job() {
  echo "$1 --stdin $3 --cwd $2/c/BBS --env MIRUN_DRIVE_C=$2/c --env BBSMES=$2/host/ --env BBSTXT=$2/host/" \
    "-- $program"
}

"$maker" board "$work/two" "$work/MANY.LZH" "$work/PLAIN.BIN"
printf '3\n1\n3\n2\n3\n2\n0\n' >"$work/two.answers"
printf '3\n1\n3\n2\n0\n' >"$work/one.answers"
eval "\"\$runner\" $runs $(review_job review "$work/two" "$work/two.answers") --next" \
  "cat -- cat $work/MANY.LZH $work/PLAIN.BIN" >"$work/two.txt"
r="$work/two.txt"
echo "review of two entries, each analysed: MANY.LZH (300 members) and PLAIN.BIN (10 MB), median of $runs runs:"
bench_table "$r" review "filemaint review" cat "cat of the two files"
bench_goal "review and analysis / cat" "$(bench_ratio_of "$r" review cat 2)" 1.5 1 "$(bench_ratio_of "$r" review cat 3)"

echo
echo "review of one entry, analysed, beside cat of its file, median of $runs runs:"
printf '  %-34s %10s %10s %7s\n' "file" "review" "cat" "ratio"
for f in MANY.LZH SMALL.LZH PLAIN.BIN CHAINS.LZH; do
  "$maker" board "$work/one" "$work/$f"
  eval "\"\$runner\" $runs $(review_job review "$work/one" "$work/one.answers") --next" \
    "cat -- cat $work/$f" >"$work/one.txt"
  a=$(bench_figure "$work/one.txt" review 2)
  c=$(bench_figure "$work/one.txt" cat 2)
  printf '  %-34s %8sus %8sus %7s\n' "$f ($(wc -c < "$work/$f") bytes)" "$a" "$c" "$(bench_ratio "$a" "$c")"
done

echo
echo "scaling: review of entries in order, median of 5 runs"
printf '  %8s %12s %10s %8s\n' "entries" "review" "per entry" "peak"
printf '3\n1\n0\n' >"$work/walk.answers"
for entries in ${BENCH_REVIEW_SIZES:-1000 10000 100000}; do
  "$maker" review "$work/walk" "$entries"
  eval "\"\$runner\" 5 $(review_job review "$work/walk" "$work/walk.answers")" >"$work/walk.txt"
  t=$(bench_figure "$work/walk.txt" review 2)
  printf '  %8s %10sus %8sus %6sKB\n' "$entries" "$t" \
    "$(awk -v t="$t" -v n="$entries" 'BEGIN { printf "%.2f", t / n }')" "$(bench_figure "$work/walk.txt" review 4)"
done
