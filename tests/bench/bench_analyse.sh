#!/bin/sh
# Times the review's analysis (the inspection probe, one process a run) on an
# archive of 300 members (of 32 KB and of 100 bytes), on a 10 MB file that is
# no archive and on a crafted 10 MB file of overlapping extension chains,
# beside cat of the same file to /dev/null. The goal: within 3 times of cat.
#   tests/bench/bench_analyse.sh [build-dir] [runs]   (default: build, 20 runs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-20}
cmake --build "$build" -j8 --target inspect_probe bench_analyse >/dev/null
probe=$(find "$build" -type f -name inspect_probe -perm -u+x | head -n 1)
maker=$(find "$build" -type f -name bench_analyse -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$maker" archive "$work/MANY.LZH" 300 32768
"$maker" archive "$work/SMALL.LZH" 300 100
"$maker" plain "$work/PLAIN.BIN" 10485760
"$maker" chains "$work/CHAINS.LZH"

. "$root/tests/bench/mean_us.sh"

printf '%-34s %10s %10s %7s\n' "file" "analyse" "cat" "ratio"
for f in MANY.LZH SMALL.LZH PLAIN.BIN CHAINS.LZH; do
  size=$(wc -c < "$work/$f")
  # A first run of each warms the page cache.
  "$probe" "$work/$f" >/dev/null
  cat "$work/$f" >/dev/null
  a=$(mean_us "$probe" "$work/$f")
  c=$(mean_us cat "$work/$f")
  ratio=$(awk -v a="$a" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? a / c : 0) }')
  printf '%-34s %8sus %8sus %7s\n' "$f ($size bytes)" "$a" "$c" "$ratio"
done
