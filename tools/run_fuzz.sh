#!/usr/bin/env bash
# Fuzzes every target of tests/fuzz (each *_fuzz.cpp) with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, one after the other, each
# for its share of the time:
#   tools/run_fuzz.sh [seconds [target...]]    (default 60 in all, every target)
#   tools/run_fuzz.sh --coverage [target...]   (line coverage over the corpora)
# Built with clang here, apart from the CMake build (which uses g++). Each
# target is seeded from the tree (tests/fuzz/seeds/TARGET,
# tests/fuzz/regressions/TARGET, and for inspect the archives of
# tests/inspect/data); its corpus grows in build-fuzz/corpus/TARGET, and what
# it finds is left in build-fuzz/artifacts/TARGET/. Fails when any target finds
# a crash, a leak, a timeout or a broken property.
#
# --coverage builds the targets (all, or those named) with clang's source-based
# coverage, runs each once over its corpus and seeds, and prints llvm-cov's
# report of every source file of the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${MIRUN_FUZZ_DIR:-$root/build-fuzz}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 4)}

mode=fuzz
if [ "${1:-}" = --coverage ]; then
  mode=coverage
  shift
  seconds=0
else
  seconds=${1:-60}
  case $seconds in
    '' | *[!0-9]*) echo "run_fuzz: seconds must be a whole number: $seconds" >&2; exit 2 ;;
  esac
  [ $# -eq 0 ] || shift
fi

if [ "$mode" = coverage ]; then
  "$root/tools/install_fuzz_deps.sh" --coverage
else
  "$root/tools/install_fuzz_deps.sh"
fi
cd "$root"

all_targets=$(for f in tests/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done)
targets=${*:-$all_targets}
for t in $targets; do
  [ -f "tests/fuzz/${t}_fuzz.cpp" ] || { echo "run_fuzz: no target $t in tests/fuzz" >&2; exit 2; }
done

# The sources of the programs but their main functions, and the fuzz support.
# Whole folders, so that a new source file cannot break the fuzz build.
sources=$(for f in platform/*.cpp hostcfg/*.cpp filemaint/*.cpp filemaint/inspect/*.cpp usertools/*.cpp; do
  grep -q '^int main(' "$f" || echo "$f"
done)

if [ "$mode" = fuzz ]; then
  flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
  objects=$out/obj
  bin=$out/bin
else
  flags="-std=c++20 -g -O1 -fprofile-instr-generate -fcoverage-mapping"
  objects=$out/cov-obj
  bin=$out/cov-bin
fi
rm -rf "$objects"
mkdir -p "$objects" "$bin"

# Every source into the object folder, in parallel (the path's "/" become "_").
export flags objects root
printf '%s\n' $sources tests/fuzz/fuzz_check.cpp tests/fuzz/fuzz_abort.cpp |
  xargs -P "$jobs" -I{} sh -c '
    clang++ $flags -fsanitize=fuzzer-no-link -I"$root" -c "$1" -o "$objects/$(echo "$1" | tr / _).o"' _ {}
ar rcs "$objects/libmirun.a" "$objects"/*.o

for t in $targets; do
  rm -f "$bin/${t}_fuzz"
  # shellcheck disable=SC2086
  clang++ $flags -fsanitize=fuzzer -I"$root" "tests/fuzz/${t}_fuzz.cpp" "$objects/libmirun.a" \
    -o "$bin/${t}_fuzz" &
done
wait
for t in $targets; do
  [ -x "$bin/${t}_fuzz" ] || { echo "run_fuzz: the target $t did not build" >&2; exit 1; }
done

# The seed folders of a target, from the tree.
seed_dirs() {
  dirs=
  for d in "tests/fuzz/seeds/$1" "tests/fuzz/regressions/$1"; do
    [ -d "$d" ] && dirs="$dirs $root/$d"
  done
  if [ "$1" = inspect ]; then
    # The folder also holds the archives' listings and their script.
    mkdir -p "$out/seeds/inspect"
    cp "$root"/tests/inspect/data/*.lzh "$out/seeds/inspect/"
    dirs="$dirs $out/seeds/inspect"
  fi
  echo "$dirs"
}

# Inputs longer than this are cut; the configuration target needs whole files.
max_len() {
  case $1 in
    config) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

if [ "$mode" = coverage ]; then
  rm -rf "$out/profiles"
  mkdir -p "$out/profiles"
  binaries=
  for t in $targets; do
    mkdir -p "$out/corpus/$t"
    # shellcheck disable=SC2046
    LLVM_PROFILE_FILE="$out/profiles/$t-%p.profraw" "$bin/${t}_fuzz" -runs=0 \
      -max_len="$(max_len "$t")" "$out/corpus/$t" $(seed_dirs "$t") >"$out/profiles/$t.log" 2>&1
    binaries="$binaries $bin/${t}_fuzz"
  done
  llvm-profdata merge -sparse "$out"/profiles/*.profraw -o "$out/profiles/merged.profdata"
  # The first binary, then every other one as -object.
  # shellcheck disable=SC2086
  set -- $binaries
  first=$1
  shift
  objects_args=
  for b in "$@"; do objects_args="$objects_args -object $b"; done
  # shellcheck disable=SC2086
  llvm-cov report "$first" $objects_args -instr-profile "$out/profiles/merged.profdata" $sources
  exit 0
fi

count=$(echo "$targets" | wc -w)
share=$((seconds / count))
[ "$share" -ge 1 ] || share=1
mkdir -p "$out/logs"
failed=
summary=
for t in $targets; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  log=$out/logs/$t.log
  echo "=== fuzzing $t for $share s"
  status=0
  # shellcheck disable=SC2046
  "$bin/${t}_fuzz" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
    "$out/corpus/$t" $(seed_dirs "$t") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  units=$(find "$out/corpus/$t" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    failed="$failed $t"
    summary="$summary
fuzz: $t FAILED (status $status; input in build-fuzz/artifacts/$t/, log $log)"
  else
    summary="$summary
fuzz: $t ok, ${runs:-?} runs in $share s, corpus $units inputs"
  fi
done
echo "$summary" | sed '/^$/d'
if [ -n "$failed" ]; then
  echo "run_fuzz: found a fault in:$failed" >&2
  exit 1
fi
