#!/bin/sh
# Fuzzes the archive header reader, the dump and the analysis, then
# entryinst's list-file reader (against the byte-by-byte reading), with
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer for a
# bounded time, each target for the seconds given:
#   tools/run_fuzz.sh [seconds]      (default 60)
# Built with clang here, apart from the CMake build (which uses g++). Seeds
# come from tests/inspect/data; the corpora grow in build-fuzz/corpus and
# build-fuzz/list-corpus.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${MIRUN_FUZZ_DIR:-$root/build-fuzz}

"$root/tools/install_fuzz_deps.sh"
mkdir -p "$out/corpus"
cd "$root"
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" \
  tests/fuzz/inspect_fuzz.cpp \
  filemaint/inspect/*.cpp hostcfg/text_helpers.cpp platform/*.cpp \
  -o "$out/inspect_fuzz"

# Only the archives seed it (the folder also holds their listings and script).
mkdir -p "$out/seeds"
cp "$root"/tests/inspect/data/*.lzh "$out/seeds/"

"$out/inspect_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 "$out/corpus" "$out/seeds"

clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" \
  tests/fuzz/list_reader_fuzz.cpp \
  usertools/list_file_reader.cpp platform/*.cpp \
  -o "$out/list_reader_fuzz"
mkdir -p "$out/list-corpus"
"$out/list_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=1024 -print_final_stats=1 "$out/list-corpus"
