// The frame: switches, the menu's answers and the end of input at every prompt.
#include <gtest/gtest.h>

#include "filemaint/menu.h"
#include "filemaint/state.h"
#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

TEST(ParseSwitches, OnlyTheSecondCharacterOfASwitchCounts) {
  struct Case {
    std::vector<std::string> args;
    bool reviewAll;
  };
  const Case cases[] = {
      {{}, false},         {{"/a"}, true},      {{"-A"}, true},   {{"/Afoo"}, true},
      {{"A"}, false},      {{"a"}, false},      {{"/"}, false},   {{"-"}, false},
      {{"/C"}, false},     {{"/b"}, false},     {{"/B", "x", "-a"}, true},
      {{"x/A"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings{"filemaint"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    g_maint.ReviewAll = !c.reviewAll;
    ParseSwitches(static_cast<int>(strings.size()), argv.data());
    EXPECT_EQ(g_maint.ReviewAll, c.reviewAll) << (c.args.empty() ? "" : c.args.front());
  }
}

class Menu : public MaintHost {};

TEST_F(Menu, Answers) {
  const std::string pass(kMenuPass);
  const std::string ask(kBoardAsk);
  const std::string aborted(kAborted);
  struct Case {
    const char* input;
    std::string afterBanner;  // UTF-8
  };
  const Case cases[] = {
      {"0\n", pass},
      {"", pass},  // the end of input ends as the answer 0 does
      {"\n0\n", pass + pass},
      {"x\n0\n", pass + pass},
      {"2 \n0\n", pass + pass},
      {"4\n9\n0\n", pass + pass + pass},
      {"256\n", pass},
      {"0x\n0\n", pass + pass},
      // Move asks for the source board; its 0 returns without a message.
      {" 2\n0\n0\n", pass + std::string(kFromPrefix) + ask + pass},
      // The review asks for a board; its 0 aborts.
      {"+3\n0\n0\n", pass + ask + aborted + pass},
      // Delete and tidy.
      {"$1\n0\n0\n", pass + ask + aborted + pass},
      {"257\n0\n0\n", pass + ask + aborted + pass},
      {"-255\n0\n0\n", pass + ask + aborted + pass},
      {"1\n\n0\n", pass + ask + aborted + pass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult run = Run(c.input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Console(std::string(kBanner) + c.afterBanner));
    EXPECT_EQ(run.errors, "");
  }
}

TEST_F(Menu, SwitchesChangeNothingOutsideTheReview) {
  RunResult run = Run("0\n", {"/A", "-b", "/x", "plain"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Console(std::string(kBanner) + std::string(kMenuPass)));
}

// The end of input at any prompt writes a line end and ends as after the
// answer 0, without the step that the prompt would start.
TEST_F(Menu, EndOfInputAtEveryPrompt) {
  WriteList(1, {Entry("ONE.LZH"), Entry("TWO.LZH", 10, 1)});
  PutData(1, 1);
  PutData(1, 2);
  const std::string pass(kMenuPass);
  const std::string ask(kBoardAsk);
  const std::string from(kFromPrefix);
  struct Case {
    const char* input;
    std::string afterBanner;
  };
  const Case cases[] = {
      {"1\n", pass + ask + "\n"},
      {"1\n?\n", pass + ask + "\n0001: GAMES    Games\n0002: TOOLSTools\n0003: DOCS     Docs\n\n" + ask + "\n"},
      {"1\n1\n", pass + ask + "\n" + std::string(kSelectAsk) + "\n"},
      {"2\n", pass + from + ask + "\n"},
      {"2\n1\n", pass + from + ask + "\n" + std::string(kMoveAsk) + "\n"},
      {"2\n1\n2\n", pass + from + ask + "\n" + std::string(kMoveAsk) + "\n" + std::string(kToPrefix) + ask + "\n"},
      {"3\n", pass + ask + "\n"},
  };
  Tree before = Snapshot(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult run = Run(c.input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Console(std::string(kBanner) + c.afterBanner));
    Tree after = Snapshot(work);
    // Only delete and tidy's new list, created before its selection prompt,
    // stays behind (empty), as after an invalid selection.
    if (after.erase("files01.$$$") == 1) {
      EXPECT_EQ(ReadBytesFromFile(work / "files01.$$$"), Bytes{});
      std::filesystem::remove(work / "files01.$$$");
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
