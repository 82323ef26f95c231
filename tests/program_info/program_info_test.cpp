// --help and --version as the only argument: the usage or the version, status
// 0, before anything is loaded or opened; every other command line keeps its
// meaning.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"

#ifndef MIRUN_VERSION
#error "MIRUN_VERSION must give the suite's version"
#endif

namespace fs = std::filesystem;

namespace {

// A full sample host in a scratch directory, run as tools/try.sh runs it:
// drive C: is the tree and the current directory C:\BBS\.
class SampleHost {
 public:
  SampleHost() {
    RunOptions options;
    options.args = {(dir_ / "host").string()};
    RunResult made = RunProgram("make_sample_host", options);
    if (made.exitCode != 0) ADD_FAILURE() << "make_sample_host: " << made.output;
  }
  fs::path host() const { return dir_ / "host"; }
  RunResult Run(const std::string& program, std::vector<std::string> args,
                const std::string& input, std::map<std::string, std::optional<std::string>> env = {}) {
    RunOptions options;
    options.args = std::move(args);
    options.input = input;
    options.cwd = host() / "BBS";
    options.env = {{"MIRUN_DRIVE_C", host().string()}, {"BBSMES", "C:\\BBS\\"},
                   {"BBSTXT", "C:\\BBS\\"}};
    options.env.merge(env);
    return RunProgram(program, options);
  }

 private:
  ScratchDir dir_;
};

std::vector<std::string> CrLfLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(output.substr(start));  // not ended by CR LF: a fault
      lines.push_back("(no line end)");
      break;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct InfoCase {
  std::string name;
  std::string program;
  std::string argument;             // --help or --version
  std::vector<std::string> switches;  // the program's own switches, named in its usage
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class HelpAndVersion : public ::testing::TestWithParam<InfoCase> {
 protected:
  // The exact output for --version, or the shape and content of the usage.
  void ExpectInfo(const RunResult& run) {
    const InfoCase& c = GetParam();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    if (c.argument == "--version") {
      EXPECT_EQ(run.output, c.program + " " MIRUN_VERSION "\r\n");
      return;
    }
    std::vector<std::string> lines = CrLfLines(run.output);
    // It fits a 24-line screen with the shell's prompt after it.
    EXPECT_GE(lines.size(), 10u);
    EXPECT_LE(lines.size(), 23u);
    // Each line fits 80 columns: in Shift-JIS a character takes as many
    // columns as it has bytes.
    for (const std::string& line : lines) EXPECT_LT(line.size(), 80u) << ToUtf8(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind(ToSjis("使い方: " + c.program), 0), 0u) << ToUtf8(lines.front());
    EXPECT_EQ(lines.back(), ToSjis("説明書: man " + c.program));
    std::vector<std::string> named = c.switches;
    named.insert(named.end(), {"--help", "--version", "BBSMES", "BBSTXT", "MIRUN_DRIVE_C",
                               "MIRUN_CONSOLE"});
    for (const std::string& word : named) {
      EXPECT_NE(run.output.find(word), std::string::npos) << word;
    }
  }
};

// In a full host tree, with answers waiting that a normal run would act on
// (lastid's yes, filemaint's end): nothing is asked and no byte changes.
TEST_P(HelpAndVersion, InAFullHostTreeChangeNothing) {
  SampleHost sample;
  auto before = Snapshot(sample.host());
  RunResult run = sample.Run(GetParam().program, {GetParam().argument}, "Y\n0\n");
  ExpectInfo(run);
  EXPECT_EQ(Snapshot(sample.host()), before);
}

// In an empty directory, where a normal run reports the missing configuration
// file: no report, and nothing is created.
TEST_P(HelpAndVersion, InAnEmptyDirectoryLoadNothing) {
  ScratchDir empty;
  RunOptions options;
  options.args = {GetParam().argument};
  options.input = "Y\n0\n";
  options.cwd = empty.path();
  RunResult run = RunProgram(GetParam().program, options);
  ExpectInfo(run);
  EXPECT_TRUE(DirectoryNames(empty.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpAndVersion,
    ::testing::Values(InfoCase{"filemaint help", "filemaint", "--help", {"/A", "/B", "--check", "--quiet", "TZ"}},
                      InfoCase{"filemaint version", "filemaint", "--version", {}},
                      InfoCase{"entryinst help", "entryinst", "--help", {"ENTRY.LST", "IDS.BBS"}},
                      InfoCase{"entryinst version", "entryinst", "--version", {}},
                      InfoCase{"entrylist help", "entrylist", "--help", {"-B", "-H"}},
                      InfoCase{"entrylist version", "entrylist", "--version", {}},
                      InfoCase{"lastid help", "lastid", "--help", {"IDS.BAK"}},
                      InfoCase{"lastid version", "lastid", "--version", {}}),
    CaseName<InfoCase>);

TEST(HelpAndVersionConsole, TheUsageFollowsTheConsoleConversion) {
  SampleHost sample;
  RunResult run = sample.Run("entrylist", {"--help"}, "", {{"MIRUN_CONSOLE", "UTF-8"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.rfind("使い方: entrylist [-B | -H]", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("説明書: man entrylist"), std::string::npos);
}

struct MeaningCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> sameAs;  // the command line whose run it must equal
  std::string input;
};

void PrintTo(const MeaningCase& c, std::ostream* os) { *os << c.name; }

class OtherCommandLines : public ::testing::TestWithParam<MeaningCase> {};

// Each runs on its own fresh sample beside a run of the reference command
// line: the console bytes, the status and the tree afterwards are the same.
TEST_P(OtherCommandLines, KeepTheirMeaning) {
  const MeaningCase& c = GetParam();
  SampleHost sample;
  SampleHost reference;
  RunResult run = sample.Run(c.program, c.args, c.input);
  RunResult expected = reference.Run(c.program, c.sameAs, c.input);
  EXPECT_EQ(run.exitCode, expected.exitCode);
  EXPECT_EQ(ToUtf8(run.output), ToUtf8(expected.output));
  EXPECT_EQ(run.output.find(ToSjis("使い方")), std::string::npos);
  EXPECT_EQ(Snapshot(sample.host()), Snapshot(reference.host()));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OtherCommandLines,
    ::testing::Values(
        MeaningCase{"filemaint help and another argument", "filemaint", {"--help", "x"}, {}, "0\n"},
        MeaningCase{"filemaint version with a switch", "filemaint", {"--version", "/A"}, {"/A"},
                    "3\n1\n\n0\n"},
        MeaningCase{"entryinst help and version", "entryinst", {"--help", "--version"}, {}, ""},
        MeaningCase{"entrylist help and another argument", "entrylist", {"--help", "x"}, {}, ""},
        MeaningCase{"entrylist upper case HELP", "entrylist", {"--HELP"}, {}, ""},
        MeaningCase{"entrylist -help is the legend switch", "entrylist", {"-help"}, {"-H"}, ""},
        MeaningCase{"entrylist -H", "entrylist", {"-H"}, {"-h"}, ""},
        MeaningCase{"lastid version and another argument", "lastid", {"--version", "x"}, {}, "Y\n"}),
    CaseName<MeaningCase>);

}  // namespace
