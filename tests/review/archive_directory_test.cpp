// The archive directory of a board directory in the Linux form whose last
// component ends in a lead byte: the "/" after it still separates, as the
// lookups read the name, so bak lies below the board's directory.
#include <gtest/gtest.h>

#include "tests/review/review_fixture.h"

namespace review_test {
namespace {

TEST_F(ReviewHost, ArchiveBelowADirectoryEndingInALeadByte) {
  const std::string directory = "L\x83/";  // relative to the current directory
  WriteBoards({{"Files", 0, 0, directory, "FILES    "}});
  const fs::path disk = work / "L\x83";
  fs::create_directories(disk / "MESS");
  WriteListBytes(1, RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)}));
  WriteTextToFile(disk / "FILE0001.BIN", kTextData);
  WriteTextToFile(disk / "MESS" / "MESS0001.TXT", "about A");

  RunResult run = Review("4\n");

  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(fs::is_directory(disk / "bak")) << "no bak below the board's directory";
  EXPECT_EQ(DirectoryNames(disk / "bak"), (std::vector<std::string>{"FILE0001.$$$", "MESS0001.$$$"}));
  EXPECT_TRUE(DirectoryNames(disk / "MESS").empty());
  EXPECT_EQ(DirectoryNames(work), (std::vector<std::string>{"F01", "L\x83", "files01.bbs"}))
      << "nothing is archived into the current directory";
}

}  // namespace
}  // namespace review_test
