// Runs every input kept in the tree for one fuzz target through the target as
// libFuzzer runs an input: the regressions (inputs that once broke or slowed
// what it fuzzes) and its seeds. Each input is one test; it passes when the
// target ends with every property kept. Built once per target, with
// MIRUN_FUZZ_SUITE (the target's name as the suite's prefix) and
// MIRUN_FUZZ_INPUTS (its folders separated by ";", each optionally followed by
// "/*" and a suffix that its files must have).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct PropertyFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Input {
  std::string name;  // folder and file, for the test's name
  std::filesystem::path path;
};

// The input as GoogleTest shows the parameter of a test.
void PrintTo(const Input& input, std::ostream* out) { *out << input.path.string(); }

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  std::string folders = MIRUN_FUZZ_INPUTS;
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    std::size_t end = std::min(folders.find(';', begin), folders.size());
    std::string folder = folders.substr(begin, end - begin);
    begin = end + 1;
    if (folder.empty()) continue;
    std::string suffix;
    if (std::size_t star = folder.find("/*"); star != std::string::npos) {
      suffix = folder.substr(star + 2);
      folder.resize(star);
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::string file = entry.path().filename().string();
      if (!entry.is_regular_file() || file.size() < suffix.size() ||
          file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      files.push_back(entry.path());
    }
    // A folder that is not there is a fault of the build, not an empty set.
    if (error) throw std::runtime_error("no folder " + folder);
    std::sort(files.begin(), files.end());
    // Unique across the folders: regressions_inspect, seeds_file_entry, inspect_data.
    std::filesystem::path where(folder);
    std::string kind = where.parent_path().filename().string() + "_" + where.filename().string();
    for (const auto& file : files) inputs.push_back({kind + "_" + file.filename().string(), file});
  }
  return inputs;
}

class Replay : public ::testing::TestWithParam<Input> {
 protected:
  static void SetUpTestSuite() {
    static bool initialized = false;
    if (!initialized && LLVMFuzzerInitialize != nullptr) {
      int argc = 0;
      char** argv = nullptr;
      LLVMFuzzerInitialize(&argc, &argv);
    }
    initialized = true;
  }
};

TEST_P(Replay, EndsWithItsPropertiesKept) {
  std::ifstream in(GetParam().path, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().path;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const PropertyFailure& failure) {
    ADD_FAILURE() << GetParam().path << ": " << failure.what();
  }
}

INSTANTIATE_TEST_SUITE_P(MIRUN_FUZZ_SUITE, Replay, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<Input>& input) {
                           return TestNameOf(input.param.name);
                         });

}  // namespace

void FuzzPropertyFailed(std::string_view target, std::string_view what) {
  throw PropertyFailure(std::string(target) + "_fuzz: " + std::string(what));
}
