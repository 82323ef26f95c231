// The fault shim's simulations, held against scripts of file-system calls
// whose outcome is known: the switches that take a feature away from the file
// system, and the power loss that undoes what was not made durable. A wrong
// simulation would make every table that relies on it worthless.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"

#ifndef MIRUN_FS_SCRIPT
#error "MIRUN_FS_SCRIPT must name the built script program"
#endif

namespace {

namespace fs = std::filesystem;

// A directory's files by relative path, with their contents as text;
// directories as "name/" with an empty text.
using Texts = std::map<std::string, std::string>;

Texts TextsOf(const fs::path& dir) {
  Texts texts;
  for (const auto& [path, bytes] : Snapshot(dir)) texts[path] = std::string(bytes.begin(), bytes.end());
  return texts;
}

void WriteTexts(const fs::path& dir, const Texts& texts) {
  for (const auto& [path, text] : texts) {
    if (path.ends_with('/')) fs::create_directories(dir / path);
    else WriteTextToFile(dir / path, text);
  }
}

faults::Invocation Script(const fs::path& dir, const std::vector<std::string>& ops) {
  faults::Invocation run;
  run.program = MIRUN_FS_SCRIPT;
  run.options.args = ops;
  run.options.cwd = dir;
  return run;
}

std::string ShowTexts(const Texts& texts) {
  std::string out;
  for (const auto& [path, text] : texts) out += "  " + path + (path.ends_with('/') ? "" : " = \"" + text + "\"") + "\n";
  return out;
}

// ---- switches ----

struct SwitchCase {
  std::string name;
  bool noRenameFlags;
  bool noLink;
  std::vector<std::string> script;
  std::string said;       // what the script reports of its failed calls
  Texts after;            // the directory afterwards
  std::vector<std::string> counted;  // the counted calls' kinds
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class ShimSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ShimSwitch, RefusesOnlyWhatTheFileSystemLacksAndChangesNothing) {
  const SwitchCase& c = GetParam();
  ScratchDir dir;
  WriteTexts(dir.path(), {{"a", "A"}, {"b", "B"}});
  faults::Fault fault;
  fault.noRenameFlags = c.noRenameFlags;
  fault.noLink = c.noLink;
  const faults::CountedRun run = faults::CountChangingCalls(Script(dir.path(), c.script), fault);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.errors;
  EXPECT_EQ(run.result.output, c.said);
  EXPECT_EQ(TextsOf(dir.path()), c.after) << ShowTexts(TextsOf(dir.path()));
  std::vector<std::string> kinds;
  for (const faults::ChangingCall& call : run.calls) kinds.push_back(call.kind);
  EXPECT_EQ(kinds, c.counted);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ShimSwitch,
    ::testing::Values(
        SwitchCase{"without rename flags a rename that must not replace or that exchanges fails with EINVAL",
                   true, false, {"noreplace a c", "exchange a b", "link a d"},
                   "noreplace: EINVAL\nexchange: EINVAL\n", {{"a", "A"}, {"b", "B"}, {"d", "A"}}, {"link"}},
        SwitchCase{"without rename flags a plain rename goes on", true, false, {"rename a c"}, "",
                   {{"b", "B"}, {"c", "A"}}, {"rename"}},
        SwitchCase{"without hard links link fails with EPERM", false, true, {"link a c", "noreplace a d"},
                   "link: EPERM\n", {{"b", "B"}, {"d", "A"}}, {"rename"}},
        SwitchCase{"with both switches only a plain rename is left", true, true,
                   {"noreplace a c", "link a c", "exchange a b", "rename a c"},
                   "noreplace: EINVAL\nlink: EPERM\nexchange: EINVAL\n", {{"b", "B"}, {"c", "A"}}, {"rename"}},
        SwitchCase{"without either switch every call goes on", false, false, {"noreplace a c", "link c d", "exchange c b"},
                   "", {{"b", "A"}, {"c", "B"}, {"d", "A"}}, {"rename", "link", "rename"}}),
    CaseName<SwitchCase>);

}  // namespace
