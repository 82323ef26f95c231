# Sourced by the benchmark scripts. mean_us COMMAND [ARGS...]: the mean wall
# time of one run of the command in microseconds, over $runs runs, its output
# thrown away.
mean_us() {
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" >/dev/null
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}
