// What the fuzz targets share. Each target is one file that defines
// LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize when it needs one). It is
// built with libFuzzer by tools/run_fuzz.sh, and with fuzz_replay_test.cpp by
// CMake into a GoogleTest program that runs the inputs kept in the tree.
#pragma once

#include <string>
#include <string_view>

// Reports a property that an input broke. Under libFuzzer it writes the text
// to standard error and aborts, so that the fuzzer keeps the input; in the
// replay tests it throws, and the test fails naming the input.
[[noreturn]] void FuzzPropertyFailed(std::string_view target, std::string_view what);

// One file descriptor (standard output or input, which the console uses) made
// to refer to another file for the object's lifetime. The console's output is
// sent before the descriptor changes and before it comes back.
class Redirected {
 public:
  Redirected(int which, int to);
  ~Redirected();
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  int which_;
  int saved_;
};

// /dev/null, opened once for the process.
int NullDescriptor();

// A fresh directory under /tmp, removed with everything in it at the
// process's normal end. Without a trailing "/".
std::string ProcessScratchDirectory(std::string_view prefix);

// Writes the bytes as the whole content of the file; false when it cannot.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
