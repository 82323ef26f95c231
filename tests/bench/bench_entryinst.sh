#!/bin/sh
# Times entryinst over a user ID file of 32,767 users with 99 boards, 30 file
# boards and 10 DBSO boards (half of them with ENTRY.LST or EXCEPT.LST), beside
# cp of the same file, in one run with interleaved rounds:
#   rerun   entryinst on a file that it installed already (no bit changes)
#   fresh   entryinst on the file as made (nearly every record changes); the
#           file is put back before each run, untimed
# The goal: entryinst at most 3 times the copy, aiming at 1.5. Then the scaling
# table: the fresh run over 16,384 to 131,072 users, with the peak memory.
#   tests/bench/bench_entryinst.sh [build-dir] [runs]   (default: build, 20 runs)
# BENCH_ENTRYINST_ALSO="LABEL=PROGRAM ..." adds other builds of entryinst (a
# form of the code to compare) to the same interleaved rounds of the first
# table, each with its rerun and fresh run and their ratios to cp.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-20}
cmake --build "$build" -j8 --target entryinst bench_entryinst bench_run >/dev/null
. "$root/tests/bench/bench_common.sh"
program="$build/bin/entryinst"
maker=$(bench_tool bench_entryinst)
runner=$(bench_tool bench_run)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bench USERS RUNS [LABEL=PROGRAM...]: the host of USERS users, then the rerun,
# the fresh run and cp, and the rerun and fresh run of each other program, into
# $work/USERS.txt.
bench() {
  users=$1
  rounds=$2
  shift 2
  host="$work/host$users"
  "$maker" "$host" "$users"
  cp "$host/IDS.BBS" "$work/made$users.bbs"
  restore="cp '$work/made$users.bbs' '$host/IDS.BBS'"
  for other in "$@"; do
    set -- "$@" --next "rerun-${other%%=*}" --cwd "$host" -- "${other#*=}" \
      --next "fresh-${other%%=*}" --cwd "$host" --setup "$restore" -- "${other#*=}"
    shift
  done
  "$runner" "$rounds" \
    rerun --cwd "$host" -- "$program" --next \
    fresh --cwd "$host" --setup "$restore" -- "$program" --next \
    cp --cwd "$host" -- cp IDS.BBS "$work/copy.bbs" "$@" >"$work/$users.txt"
}

# shellcheck disable=SC2086  # the label=program pairs are words
bench 32767 "$runs" ${BENCH_ENTRYINST_ALSO:-}
r="$work/32767.txt"
size=$(wc -c < "$work/made32767.bbs")
echo "entryinst over 32,767 users ($size bytes), 139 boards, median of $runs runs:"
bench_table "$r" rerun "entryinst, file installed" fresh "entryinst, every record changes" cp "cp IDS.BBS"
bench_goal "entryinst (file installed) / cp" "$(bench_ratio_of "$r" rerun cp 2)" 3 1.5 \
  "$(bench_ratio_of "$r" rerun cp 3)"
bench_goal "entryinst (every record changes) / cp" "$(bench_ratio_of "$r" fresh cp 2)" 3 1.5 \
  "$(bench_ratio_of "$r" fresh cp 3)"
if [ -n "${BENCH_ENTRYINST_ALSO:-}" ]; then
  echo
  echo "other builds in the same rounds: median, its ratio to cp, the fastest runs' ratio:"
  printf '  %-30s %12s %6s %8s %14s %6s %8s\n' "" "installed" "/ cp" "fastest" "every record" "/ cp" "fastest"
  for other in $BENCH_ENTRYINST_ALSO; do
    label=${other%%=*}
    printf '  %-30s %10sus %6s %8s %12sus %6s %8s\n' "$label" \
      "$(bench_figure "$r" "rerun-$label" 2)" "$(bench_ratio_of "$r" "rerun-$label" cp 2)" \
      "$(bench_ratio_of "$r" "rerun-$label" cp 3)" "$(bench_figure "$r" "fresh-$label" 2)" \
      "$(bench_ratio_of "$r" "fresh-$label" cp 2)" "$(bench_ratio_of "$r" "fresh-$label" cp 3)"
  done
fi

echo
echo "scaling: entryinst (every record changes), median of 5 runs"
printf '  %10s %12s %14s %10s %10s %8s\n' "users" "entryinst" "per 1000 users" "cp" "ratio" "peak"
for users in ${BENCH_ENTRYINST_SIZES:-16384 32767 65536 131072}; do
  bench "$users" 5
  t="$work/$users.txt"
  e=$(bench_figure "$t" fresh 2)
  c=$(bench_figure "$t" cp 2)
  per=$(awk -v e="$e" -v u="$users" 'BEGIN { printf "%.0f", e * 1000 / u }')
  printf '  %10s %10sus %12sus %8sus %10s %6sKB\n' "$users" "$e" "$per" "$c" "$(bench_ratio "$e" "$c")" \
    "$(bench_figure "$t" fresh 4)"
  rm -rf "$work/host$users"
done
