// The property report of the libFuzzer builds: the fuzzer keeps an input that aborts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_check.h"

void FuzzPropertyFailed(std::string_view target, std::string_view what) {
  std::fprintf(stderr, "%s_fuzz: %s\n", std::string(target).c_str(), std::string(what).c_str());
  std::abort();
}
