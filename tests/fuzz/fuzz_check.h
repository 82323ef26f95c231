// What the fuzz targets share: the property check, and the console's standard
// output turned aside while an input runs. Each target is one file that defines
// LLVMFuzzerTestOneInput (and, when it needs one, LLVMFuzzerInitialize); it is
// built with libFuzzer by tools/run_fuzz.sh, and with fuzz_replay_test.cpp into a
// GoogleTest program that runs the inputs kept in the tree.
#pragma once

#include <string_view>

// Reports a property that an input broke. Under libFuzzer it writes the text
// to standard error and aborts, so the fuzzer saves the input; in the replay
// tests it throws, and the test fails naming the input.
[[noreturn]] void FuzzPropertyFailed(std::string_view target, std::string_view what);

// Standard output, which the programs' console writes to, goes to another file
// for the object's lifetime (the console is flushed before it comes back).
class StdoutTo {
 public:
  explicit StdoutTo(int fd);
  ~StdoutTo();
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  int saved_ = -1;
};

// /dev/null, opened once for the process.
int NullDescriptor();

// A directory under /tmp made for the process and removed, with everything in
// it, at its normal end.
const char* ProcessScratchDirectory(const char* prefix);
