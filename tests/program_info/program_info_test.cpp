// --help and --version as the only argument: the usage or the version, status
// 0, before anything is loaded or opened; an argument that begins with "--"
// and that the program does not know (for entryinst and lastid any that
// begins with "-") refused before anything is loaded, with a usage line on
// standard error and status 2; every other command line keeps its meaning.
#include <gtest/gtest.h>

#include <algorithm>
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
    RunResult made = RunMakeSampleHost(dir_ / "host");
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

// The descriptions of the switches and variables begin at one column: on a
// line of two blanks, a name (ASCII) and blanks, and on a line that carries
// one on (more blanks first, after the first such line).
void ExpectDescriptionsLineUp(const std::vector<std::string>& lines) {
  std::size_t column = 0;
  for (const std::string& line : lines) {
    std::size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    std::size_t at = std::string::npos;
    if (text == 2) {
      std::size_t nameEnd = line.find(' ', text);
      bool ascii = nameEnd != std::string::npos &&
                   std::all_of(line.begin() + 2, line.begin() + static_cast<std::ptrdiff_t>(nameEnd),
                               [](char c) { return c > ' ' && c <= '~'; });
      if (!ascii) continue;
      at = line.find_first_not_of(' ', nameEnd);
      EXPECT_GE(at, nameEnd + 2) << "one blank only after the name: " << ToUtf8(line);
    } else if (text > 2 && column != 0) {
      at = text;
    } else {
      continue;
    }
    if (column == 0) column = at;
    EXPECT_EQ(at, column) << ToUtf8(line);
  }
  EXPECT_NE(column, 0u) << "no switch or variable is described";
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
    ExpectDescriptionsLineUp(lines);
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
        MeaningCase{"entrylist -help is the legend switch", "entrylist", {"-help"}, {"-H"}, ""},
        MeaningCase{"entrylist -H", "entrylist", {"-H"}, {"-h"}, ""},
        MeaningCase{"entrylist ignores two parameters", "entrylist", {"-B", "x"}, {}, ""},
        MeaningCase{"entrylist ignores a lone minus sign", "entrylist", {"-"}, {}, ""},
        MeaningCase{"filemaint ignores other parameters", "filemaint", {"-a", "x", "-"}, {"/A"},
                    "3\n1\n\n0\n"},
        MeaningCase{"entryinst takes a parameter without a minus sign as none", "entryinst", {"x"}, {}, ""},
        MeaningCase{"lastid takes a parameter without a minus sign as none", "lastid", {"x"}, {}, "Y\n"}),
    CaseName<MeaningCase>);

struct RefusalCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::string input;  // what a run that went on would act on
  std::string said;   // the line on standard error
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedCommandLines : public ::testing::TestWithParam<RefusalCase> {};

// Refused before anything is loaded or read: nothing on standard output, no
// byte of the host changed (entryinst would rewrite IDS.BBS, lastid remove a
// user, filemaint run its menu), the input left unread, and in an empty
// directory no missing configuration reported.
TEST_P(RefusedCommandLines, WithAUsageLineOnStandardErrorAndStatus2) {
  const RefusalCase& c = GetParam();
  SampleHost sample;
  auto before = Snapshot(sample.host());
  RunResult run = sample.Run(c.program, c.args, c.input);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(ToUtf8(run.output), "");
  EXPECT_EQ(run.errors, c.said + "\n");
  EXPECT_EQ(run.inputRead, 0);
  EXPECT_EQ(Snapshot(sample.host()), before);

  ScratchDir empty;
  RunOptions options;
  options.args = c.args;
  options.input = c.input;
  options.cwd = empty.path();
  RunResult elsewhere = RunProgram(c.program, options);
  EXPECT_EQ(elsewhere.exitCode, 2);
  EXPECT_EQ(ToUtf8(elsewhere.output), "");
  EXPECT_EQ(elsewhere.errors, c.said + "\n");
}

const std::string kFilemaintUsage =
    " (usage: filemaint [/A] [/B], or filemaint --check [--quiet] [board ...]; see filemaint --help)";
const std::string kEntryinstUsage = " (usage: entryinst, without arguments; see entryinst --help)";
const std::string kEntrylistUsage = " (usage: entrylist [-B | -H]; see entrylist --help)";
const std::string kLastidUsage = " (usage: lastid, without arguments; see lastid --help)";

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusedCommandLines,
    ::testing::Values(
        RefusalCase{"entryinst dry run", "entryinst", {"--dry-run"}, "",
                    "entryinst: --dry-run: unknown argument" + kEntryinstUsage},
        RefusalCase{"entryinst -h", "entryinst", {"-h"}, "", "entryinst: -h: unknown argument" + kEntryinstUsage},
        RefusalCase{"entryinst a lone minus sign", "entryinst", {"x", "-"}, "",
                    "entryinst: -: unknown argument" + kEntryinstUsage},
        RefusalCase{"entryinst help and version", "entryinst", {"--help", "--version"}, "",
                    "entryinst: --help: valid only as the only argument" + kEntryinstUsage},
        RefusalCase{"lastid -y", "lastid", {"-y"}, "Y\n", "lastid: -y: unknown argument" + kLastidUsage},
        RefusalCase{"lastid version and another argument", "lastid", {"--version", "x"}, "Y\n",
                    "lastid: --version: valid only as the only argument" + kLastidUsage},
        RefusalCase{"filemaint a misspelt check", "filemaint", {"--chek"}, "",
                    "filemaint: --chek: unknown argument" + kFilemaintUsage},
        RefusalCase{"filemaint check after a switch", "filemaint", {"/A", "--check"}, "0\n",
                    "filemaint: --check: valid only as the first argument" + kFilemaintUsage},
        RefusalCase{"filemaint quiet without check", "filemaint", {"--quiet"}, "0\n",
                    "filemaint: --quiet: unknown argument" + kFilemaintUsage},
        RefusalCase{"filemaint help and another argument", "filemaint", {"--help", "x"}, "0\n",
                    "filemaint: --help: valid only as the only argument" + kFilemaintUsage},
        RefusalCase{"filemaint version with a switch", "filemaint", {"--version", "/A"}, "3\n1\n\n0\n",
                    "filemaint: --version: valid only as the only argument" + kFilemaintUsage},
        RefusalCase{"entrylist help and another argument", "entrylist", {"--help", "x"}, "",
                    "entrylist: --help: valid only as the only argument" + kEntrylistUsage},
        RefusalCase{"entrylist upper case HELP", "entrylist", {"--HELP"}, "",
                    "entrylist: --HELP: unknown argument" + kEntrylistUsage},
        RefusalCase{"entrylist an unknown long option after a switch", "entrylist", {"-B", "--all"}, "",
                    "entrylist: --all: unknown argument" + kEntrylistUsage},
        RefusalCase{"entrylist a double minus sign", "entrylist", {"--"}, "",
                    "entrylist: --: unknown argument" + kEntrylistUsage},
        RefusalCase{"an argument that is not ASCII", "entrylist", {"--\xE3\x81\x82\x01"}, "",
                    "entrylist: --????: unknown argument" + kEntrylistUsage}),
    CaseName<RefusalCase>);

}  // namespace
