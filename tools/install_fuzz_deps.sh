#!/usr/bin/env bash
# Installs what tools/run_fuzz.sh needs when it is missing: clang with
# libFuzzer and the sanitizer runtimes (Debian's clang and libclang-rt-dev),
# and with --coverage also llvm-profdata and llvm-cov (Debian's llvm).
set -euo pipefail
coverage=false
[ "${1:-}" = --coverage ] && coverage=true

have_coverage_tools() {
  ! $coverage || { command -v llvm-profdata >/dev/null 2>&1 && command -v llvm-cov >/dev/null 2>&1; }
}

have_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstdint>' '#include <cstddef>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' > "$probe/p.cpp"
  if clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    rm -rf "$probe"
    return 0
  fi
  rm -rf "$probe"
  return 1
}

if have_fuzzer && have_coverage_tools; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install_fuzz_deps: clang with libFuzzer (or llvm-cov) is missing; run this as root to install it" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
if ! have_coverage_tools; then
  apt-get install -y llvm
fi
if have_fuzzer; then
  exit 0
fi
# The runtimes' package is named after clang's major version on Debian.
apt-get install -y clang
major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
apt-get install -y "libclang-rt-$major-dev" || apt-get install -y libclang-rt-dev
have_fuzzer
