#!/bin/sh
# Times filemaint --check over a board of 100,000 entries and their stored
# files, beside ls -l of the same directory (one directory read and one stat a
# file), and counts its system calls with strace -c -f: the goal is about one
# directory read and one stat per stored file.
#   tests/bench/bench_check.sh [build-dir] [runs] [entries]   (default: build, 5 runs, 100000)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
entries=${3:-100000}
cmake --build "$build" -j8 --target filemaint bench_check bench_run >/dev/null
. "$root/tests/bench/bench_common.sh"
program="$build/bin/filemaint"
maker=$(bench_tool bench_check)
runner=$(bench_tool bench_run)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$maker" "$work/tree" "$entries"
cd "$work/tree/work"
export BBSMES="$work/tree/host/" BBSTXT="$work/tree/host/"
stored=$(ls -f F01 | grep -c '^FILE')

# The audit finds nothing here: a run that ends with another status stops the
# benchmark. The runs of both programs are interleaved after a warming round.
"$runner" "$runs" check --env BBSMES="$BBSMES" --env BBSTXT="$BBSTXT" -- "$program" --check --quiet \
  --next list -- /bin/ls -l F01 >"$work/figures"
c=$(bench_figure "$work/figures" check 2)
l=$(bench_figure "$work/figures" list 2)
printf '%-36s %12s %12s %12s %7s\n' "board of $entries entries" "--check" "ls -l" "peak" "ratio"
printf '%-36s %10sus %10sus %10sKB %7s\n' "$stored stored files" "$c" "$l" \
  "$(bench_figure "$work/figures" check 4)" "$(bench_ratio "$c" "$l")"

if ! command -v strace >/dev/null 2>&1; then
  echo "(strace is not installed: no system call counts)"
  exit 0
fi
# strace -c: "% time  seconds  usecs/call  calls  [errors]  syscall"; calls is
# the fourth field, the name the last.
strace -c -f -o "$work/calls" "$program" --check --quiet >/dev/null || true
awk -v files="$stored" '
  $NF ~ /^(getdents64|getdents)$/ { dirreads += $4 }
  $NF ~ /^(newfstatat|fstatat64|statx|stat|lstat|fstat)$/ { stats += $4 }
  $NF ~ /^(openat|open)$/ { opens += $4 }
  $NF ~ /^(read|pread64)$/ { reads += $4 }
  $NF == "total" { total = $4 }
  END {
    printf "%-36s %10s %14s\n", "system calls of one audit", "calls", "per stored file"
    printf "%-36s %10d %14.3f\n", "directory reads (getdents64)", dirreads, dirreads / files
    printf "%-36s %10d %14.3f\n", "stats (newfstatat, fstat, statx)", stats, stats / files
    printf "%-36s %10d %14.3f\n", "opens", opens, opens / files
    printf "%-36s %10d %14.3f\n", "reads", reads, reads / files
    printf "%-36s %10d %14.3f\n", "all", total, total / files
  }' "$work/calls"
