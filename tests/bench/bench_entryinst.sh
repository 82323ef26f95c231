#!/bin/sh
# Times entryinst over a user ID file of 32,767 users with 99 boards, 30 file
# boards and 10 DBSO boards (half of them with ENTRY.LST or EXCEPT.LST), beside
# cp of the same file. The goal: entryinst within 10 times the copy.
#   tests/bench/bench_entryinst.sh [build-dir] [runs]   (default: build, 20 runs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-20}
cmake --build "$build" -j8 --target entryinst bench_entryinst >/dev/null
build=$(cd "$build" && pwd)
program="$build/bin/entryinst"
maker=$(find "$build" -type f -name bench_entryinst -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$maker" "$work/host" 32767
cd "$work/host"

. "$root/tests/bench/mean_us.sh"

# A first run of each warms the page cache; entryinst gives the same file on
# every run after the first.
"$program" >/dev/null
cp IDS.BBS "$work/copy.bbs"
e=$(mean_us "$program")
c=$(mean_us cp IDS.BBS "$work/copy.bbs")
size=$(wc -c < IDS.BBS)
ratio=$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? e / c : 0) }')
printf '%-28s %10s %10s %7s\n' "IDS.BBS" "entryinst" "cp" "ratio"
printf '%-28s %8sus %8sus %7s\n' "32767 users ($size bytes)" "$e" "$c" "$ratio"
