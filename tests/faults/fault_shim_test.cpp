// The fault shim's simulations, held against scripts of file-system calls
// whose outcome is known: the switches that take a feature away from the file
// system, and the power loss that undoes what was not made durable. A wrong
// simulation would make every table that relies on it worthless.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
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
  fs::create_directories(dir);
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
  std::vector<std::string> counted;  // the counted calls' kinds, the refused ones too
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class ShimSwitch : public ::testing::TestWithParam<SwitchCase> {};

// The directory the scripts of switches and attributes begin with.
const Texts kSwitchTexts = {{"a", "A"}, {"b", "B"}};

TEST_P(ShimSwitch, RefusesOnlyWhatTheFileSystemLacksAndChangesNothing) {
  const SwitchCase& c = GetParam();
  ScratchDir dir;
  WriteTexts(dir.path(), kSwitchTexts);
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
                   "noreplace: EINVAL\nexchange: EINVAL\n", {{"a", "A"}, {"b", "B"}, {"d", "A"}},
                   {"rename", "rename", "link"}},
        SwitchCase{"without rename flags a plain rename goes on", true, false, {"rename a c"}, "",
                   {{"b", "B"}, {"c", "A"}}, {"rename"}},
        SwitchCase{"without hard links link fails with EPERM", false, true, {"link a c", "noreplace a d"},
                   "link: EPERM\n", {{"b", "B"}, {"d", "A"}}, {"link", "rename"}},
        SwitchCase{"with both switches only a plain rename is left", true, true,
                   {"noreplace a c", "link a c", "exchange a b", "rename a c"},
                   "noreplace: EINVAL\nlink: EPERM\nexchange: EINVAL\n", {{"b", "B"}, {"c", "A"}},
                   {"rename", "link", "rename", "rename"}},
        SwitchCase{"without either switch every call goes on", false, false, {"noreplace a c", "link c d", "exchange c b"},
                   "", {{"b", "A"}, {"c", "B"}, {"d", "A"}}, {"rename", "link", "rename"}}),
    CaseName<SwitchCase>);

// ---- the second selector on looks at a descriptor ----

struct LookCase {
  std::string name;
  std::string ops;  // MIRUN_FAULT_OPS
  long match;       // only the match-th matching call fails; 0: every one
  std::vector<std::string> script;
  std::string said;                  // what the script reports of its failed calls
  std::vector<std::string> matched;  // the matched lookups: "op errno", errno 0 when passed
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class ShimDescriptorLook : public ::testing::TestWithParam<LookCase> {};

// "fstat" names the look at an open descriptor of the file, whichever call
// makes it; "stat" the look at the file's name. Another file's descriptor is
// never matched.
TEST_P(ShimDescriptorLook, FailsOnlyTheLooksItNames) {
  const LookCase& c = GetParam();
  ScratchDir dir;
  WriteTexts(dir.path(), kSwitchTexts);
  faults::Fault fault;
  fault.failPath = "a$";
  fault.failOps = c.ops;
  fault.failErrno = "ENOENT";
  fault.failMatch = c.match;
  const faults::CountedRun run = faults::CountChangingCalls(Script(dir.path(), c.script), fault);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.errors;
  EXPECT_EQ(run.result.output, c.said);
  std::vector<std::string> matched;
  for (const faults::MatchedLookup& lookup : run.lookups) {
    // A descriptor's path is whole; a name is as the call gave it.
    EXPECT_EQ(lookup.path, lookup.op == "fstat" ? (dir / "a").string() : "a");
    matched.push_back(lookup.op + " " + std::to_string(lookup.error));
  }
  EXPECT_EQ(matched, c.matched);
}

const std::string kNotFound = std::to_string(ENOENT);

INSTANTIATE_TEST_SUITE_P(
    Scripts, ShimDescriptorLook,
    ::testing::Values(
        LookCase{"fstat fails every look at the file's descriptor and no other",
                 "fstat",
                 0,
                 {"look a fstat", "look a fstat64", "look a fstatat", "look a fstatat64", "look a statx", "look b fstat",
                  "look a stat"},
                 "look: ENOENT\nlook: ENOENT\nlook: ENOENT\nlook: ENOENT\nlook: ENOENT\n",
                 {"fstat " + kNotFound, "fstat " + kNotFound, "fstat " + kNotFound, "fstat " + kNotFound,
                  "fstat " + kNotFound}},
        LookCase{"stat fails the look at the name, not at a descriptor", "stat", 0,
                 {"look a fstat", "look a fstatat", "look a statx", "look a stat"}, "look: ENOENT\n",
                 {"stat " + kNotFound}},
        LookCase{"a match number fails only that look", "fstat,stat", 2,
                 {"look a stat", "look a fstat", "look a fstat"}, "look: ENOENT\n",
                 {"stat 0", "fstat " + kNotFound, "fstat 0"}}),
    CaseName<LookCase>);

// Owner and mode changes are counted, each call as "chown" or "chmod", so
// that a table of every counted call cuts a run at them too; a power loss
// keeps them, as a change of the inode that counts as durable at once.
TEST(ShimAttributes, OwnerAndModeChangesAreCountedAndKeptByAPowerLoss) {
  const std::vector<std::string> script = {"chown a", "lchown a", "fchown a", "fchownat a", "chmod a 600",
                                           "mkdir cut-here"};
  std::vector<std::string> kinds;
  {
    ScratchDir dir;
    WriteTexts(dir.path(), kSwitchTexts);
    for (const faults::ChangingCall& call : faults::CountChangingCalls(Script(dir.path(), script)).calls) {
      kinds.push_back(call.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"chown", "chown", "chown", "chown", "chmod", "mkdir"}));
  ScratchDir dir;
  fs::create_directories(dir / "d");
  fs::create_directories(dir / "journal");
  WriteTexts(dir / "d", kSwitchTexts);
  faults::Fault fault;
  fault.at = static_cast<long>(kinds.size());
  fault.action = "power";
  fault.journal = (dir / "journal").string();
  const RunResult run = faults::RunWithFault(Script(dir / "d", script), fault);
  EXPECT_EQ(run.signal, SIGKILL) << run.errors;
  EXPECT_EQ(fs::status(dir / "d" / "a").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(TextsOf(dir / "d"), kSwitchTexts);
}

}  // namespace

namespace {

// ---- power loss ----

struct PowerCase {
  std::string name;
  Texts before;                     // the directory before the script
  std::vector<std::string> script;  // cut just after its last call
  Texts whole;                      // after a loss that undoes all unsynced data
  std::optional<Texts> torn = {};   // after a torn loss, when it differs
  std::string said = {};            // what the script writes (link counts)
};

void PrintTo(const PowerCase& c, std::ostream* out) { *out << c.name; }

class ShimPowerLoss : public ::testing::TestWithParam<std::tuple<PowerCase, bool>> {};

std::string Repeat(std::size_t count, char c) { return std::string(count, c); }

TEST_P(ShimPowerLoss, KeepsOnlyWhatWasMadeDurable) {
  const auto& [c, torn] = GetParam();
  // The script's last call is the cut: the loss comes just before it.
  std::vector<std::string> script = c.script;
  script.push_back("mkdir cut-here");
  long total = 0;
  {
    ScratchDir counting;
    WriteTexts(counting / "d", c.before);
    total = static_cast<long>(faults::CountChangingCalls(Script(counting / "d", script)).calls.size());
  }
  ScratchDir dir;
  fs::create_directories(dir / "d");
  fs::create_directories(dir / "journal");
  WriteTexts(dir / "d", c.before);
  faults::Fault fault;
  fault.at = total;
  fault.action = torn ? "power-torn" : "power";
  fault.journal = (dir / "journal").string();

  const RunResult run = faults::RunWithFault(Script(dir / "d", script), fault);

  EXPECT_EQ(run.signal, SIGKILL) << run.errors;
  EXPECT_EQ(run.output, c.said);
  const Texts& expected = torn && c.torn ? *c.torn : c.whole;
  const Texts after = TextsOf(dir / "d");
  EXPECT_EQ(after, expected) << "left:\n" << ShowTexts(after) << "expected:\n" << ShowTexts(expected);
  EXPECT_TRUE(fs::is_empty(dir / "journal")) << "the shim leaves files in its journal";
}

const Texts kA = {{"a", "old"}};

std::vector<PowerCase> PowerCases() {
  const std::string sector(600, 'o');
  const Texts big = {{"a", Repeat(1100, 'o')}};
  return {
      // Data, followed by file.
      {"data written and never synced is undone", kA, {"append a NEW"}, kA},
      {"a sync makes the data durable", kA, {"append a NEW", "sync a"}, {{"a", "oldNEW"}}},
      {"fdatasync makes the data durable", kA, {"append a NEW", "datasync a"}, {{"a", "oldNEW"}}},
      {"data written after the last sync goes back to that sync", kA, {"append a X", "sync a", "append a Y"},
       {{"a", "oldX"}}},
      {"a truncation that is not synced is undone", kA, {"truncate a 1"}, kA},
      {"an open that truncates an existing file is undone with what it wrote", kA, {"replace a NEW"}, kA},
      {"a new file in a synced directory is empty until it is synced", kA,
       {"create b", "append b DATA", "syncdir ."}, {{"a", "old"}, {"b", ""}}},
      {"a new file synced with its directory is kept", kA, {"create b", "append b DATA", "sync b", "syncdir ."},
       {{"a", "old"}, {"b", "DATA"}}},
      {"data moves with its file: a new list renamed into place unsynced is empty", kA,
       {"replace t NEW", "rename t a", "syncdir ."}, {{"a", ""}}},
      {"a new list synced, then renamed into place, is whole", kA,
       {"replace t NEW", "sync t", "rename t a", "syncdir ."}, {{"a", "NEW"}}},
      // Names, followed by directory.
      {"a new file in an unsynced directory is gone", kA, {"create b", "append b DATA", "sync b"}, kA},
      {"a removed file comes back", kA, {"unlink a"}, kA},
      {"a removal synced with its directory stays", kA, {"unlink a", "syncdir ."}, {}},
      {"a rename within a directory is renamed back", kA, {"rename a b"}, kA},
      {"a rename that replaced a file brings that file back", {{"a", "A"}, {"b", "B"}}, {"rename a b"},
       {{"a", "A"}, {"b", "B"}}},
      {"only the changes after the directory's last sync are undone", kA,
       {"noreplace a b", "syncdir .", "noreplace b c"}, {{"b", "old"}}},
      {"changes are undone latest first", kA, {"rename a b", "create a", "rename a c", "rename b a"}, kA},
      {"an exchange is made back", {{"a", "A"}, {"b", "B"}}, {"exchange a b"}, {{"a", "A"}, {"b", "B"}}},
      {"an exchange synced with its directory stays", {{"a", "A"}, {"b", "B"}}, {"exchange a b", "syncdir ."},
       {{"a", "B"}, {"b", "A"}}},
      {"a link is undone", kA, {"link a b"}, kA},
      {"a link and an unlink are undone: the file keeps its one name", kA, {"link a b", "unlink a"}, kA},
      {"a link synced, its unlink not: the file has two names", kA, {"link a b", "syncdir .", "unlink a"},
       {{"a", "old"}, {"b", "old"}}},
      {"a rename into a directory, neither synced: back at its old name", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a"}, {{"a", "A"}, {"d/", ""}}},
      {"a rename into a directory, only the target synced: two names", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a", "syncdir d"}, {{"a", "A"}, {"d/", ""}, {"d/a", "A"}}},
      {"a rename into a directory, only the source synced: the file is lost", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a", "syncdir ."}, {{"d/", ""}}},
      {"a rename into a directory, both synced: moved", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a", "syncdir d", "syncdir ."}, {{"d/", ""}, {"d/a", "A"}}},
      {"a new directory goes with what is in it", kA,
       {"mkdir d", "create d/x", "sync d/x", "syncdir d", "rename a d/a", "syncdir d"}, kA},
      {"a new directory synced in its parent stays", kA, {"mkdir d", "syncdir ."}, {{"a", "old"}, {"d/", ""}}},
      // What holds a removed file leaves every link count in the tree true.
      {"a file moved into another directory has one link during the run", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a", "links d/a"}, {{"a", "A"}, {"d/", ""}}, {}, "links d/a: 1\n"},
      {"a file renamed by link and unlink has one link during the run", kA, {"link a b", "unlink a", "links b"}, kA,
       {}, "links b: 1\n"},
      {"a file moved, then removed and synced there, comes back at its old name", {{"a", "A"}, {"d/", ""}},
       {"rename a d/a", "unlink d/a", "syncdir d"}, {{"a", "A"}, {"d/", ""}}},
      {"a removed directory comes back", {{"a", "old"}, {"e/", ""}}, {"rmdir e"}, {{"a", "old"}, {"e/", ""}}},
      // Torn: the unsynced data kept up to the last 512-byte boundary inside the changed region.
      {"an append across sectors is torn at the last boundary", {{"a", sector}}, {"fill a 1000 n"},
       {{"a", sector}}, Texts{{"a", sector + Repeat(936, 'n')}}},
      {"a change within one sector is undone whole", kA, {"append a NEW"}, kA, kA},
      {"an overwrite in place keeps the new data up to the boundary, the old after it", big,
       {"put a 100 " + Repeat(700, 'n')}, big,
       Texts{{"a", Repeat(100, 'o') + Repeat(412, 'n') + Repeat(588, 'o')}}},
      {"a new file's unsynced data is torn at a boundary", kA, {"create b", "fill b 1300 x", "syncdir ."},
       {{"a", "old"}, {"b", ""}}, Texts{{"a", "old"}, {"b", Repeat(1024, 'x')}}},
      {"a truncation is never torn shorter than the old size", big, {"truncate a 10"}, big, big},
  };
}

std::string PowerName(const ::testing::TestParamInfo<std::tuple<PowerCase, bool>>& info) {
  return TestNameOf((std::get<1>(info.param) ? "torn " : "whole ") + std::get<0>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ShimPowerLoss, ::testing::Combine(::testing::ValuesIn(PowerCases()), ::testing::Bool()),
                         PowerName);

}  // namespace
