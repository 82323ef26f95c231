# Sourced by the benchmark scripts, with $build set to a configured build
# directory: finds the benchmark programs and reads and formats the figures
# that bench_run prints (one line a job: NAME MEDIAN_US MIN_US PEAK_KB).

# bench_tool NAME: the path of a benchmark program built in the tree (the test
# programs' directory); fails when it is not built.
bench_tool() {
  if [ ! -x "$build/tests/bin/$1" ]; then
    echo "bench: $build/tests/bin/$1 is not built (a build directory configured with the tests?)" >&2
    return 1
  fi
  echo "$build/tests/bin/$1"
}

# bench_figure FILE JOB COLUMN: a figure of a job from bench_run's output
# (2 the median in microseconds, 3 the fastest run, 4 the peak memory in KB).
bench_figure() {
  awk -v job="$2" -v col="$3" '$1 == job { print $col }' "$1"
}

# bench_table FILE JOB LABEL [JOB LABEL...]: a table of the jobs' median,
# fastest run and peak memory, one line a job shown by its label.
bench_table() {
  bench_table_file=$1
  shift
  printf '  %-34s %10s %10s %10s\n' "" "median" "fastest" "peak"
  while [ $# -ge 2 ]; do
    printf '  %-34s %8sus %8sus %8sKB\n' "$2" "$(bench_figure "$bench_table_file" "$1" 2)" \
      "$(bench_figure "$bench_table_file" "$1" 3)" "$(bench_figure "$bench_table_file" "$1" 4)"
    shift 2
  done
}

# bench_ratio A B: A divided by B, two decimals.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

# bench_goal NAME RATIO LIMIT AIM [FASTEST-RATIO]: one line of a goal's figure
# (the ratio of the medians), whether it is met, and the ratio of the fastest
# runs beside it (the runs least disturbed on a shared machine).
bench_goal() {
  verdict=$(awk -v r="$2" -v l="$3" -v a="$4" 'BEGIN {
    if (r <= a) print "met, and the aim"; else if (r <= l) print "met"; else print "NOT MET" }')
  fastest=""
  [ $# -ge 5 ] && fastest="fastest runs $5, "
  printf '%-44s %6s  (%sat most %s, aim %s: %s)\n' "$1" "$2" "$fastest" "$3" "$4" "$verdict"
}

# bench_ratio_of FILE JOB-A JOB-B COLUMN: the ratio of two jobs' figures.
bench_ratio_of() {
  bench_ratio "$(bench_figure "$1" "$2" "$4")" "$(bench_figure "$1" "$3" "$4")"
}
