// MakeDirPath in-process over a scratch tree mapped as drive Q.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "filemaint/operations.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class MakeDirPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("MIRUN_DRIVE_Q", dir.path().c_str(), 1);
    ::setenv("MIRUN_CONSOLE", "CP932", 1);  // Shift-JIS bytes, whatever the locale
  }
  void TearDown() override { ::unsetenv("MIRUN_DRIVE_Q"); }

  // The console output of one call.
  static std::string Output(const std::string& path) {
    FlushConsole();
    ::testing::internal::CaptureStdout();
    MakeDirPath(path);
    FlushConsole();
    return ::testing::internal::GetCapturedStdout();
  }

  ScratchDir dir;
};

TEST_F(MakeDirPathTest, CreatesEachMissingDirectoryOnce) {
  EXPECT_EQ(Output("Q:\\A\\B\\C\\"), Console("ディレクトリ Q:\\A を作成しました\n"
                                             "ディレクトリ Q:\\A\\B を作成しました\n"
                                             "ディレクトリ Q:\\A\\B\\C を作成しました\n"));
  EXPECT_TRUE(fs::is_directory(dir / "A/B/C"));
  EXPECT_EQ(Output("Q:\\a\\b\\C\\"), "");  // found without regard to case
  EXPECT_EQ(Output("Q:\\A\\B\\D\\"), Console("ディレクトリ Q:\\A\\B\\D を作成しました\n"));
}

TEST_F(MakeDirPathTest, PathsThatNameNothingToCreate) {
  WriteTextToFile(dir / "FILE", "a file counts as present");
  for (const std::string path : {"", "Q:\\NEW", "Q:\\", "Q:\\FILE\\", "\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Output(path), "");
  }
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"FILE"}));
}

// A second byte 5Ch (ソ is 83 5C) belongs to its character: one directory
// ソフト, never one named by its lone lead byte.
TEST_F(MakeDirPathTest, ShiftJisSecondByteIsNoSeparator) {
  EXPECT_EQ(Output(ToSjis("Q:\\ソフト\\bak\\")), Console("ディレクトリ Q:\\ソフト を作成しました\n"
                                                      "ディレクトリ Q:\\ソフト\\bak を作成しました\n"));
  EXPECT_TRUE(fs::is_directory(dir / ToSjis("ソフト") / "bak"));
  // A path whose last byte is such a second byte does not end with "\\".
  EXPECT_EQ(Output(ToSjis("Q:\\表")), "");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{ToSjis("ソフト")}));
}

TEST_F(MakeDirPathTest, DirectoryThatCannotBeCreatedEndsWithStatusOne) {
  WriteTextToFile(dir / "FILE", "");
  // Below a file nothing can be created; nothing after it is tried.
  EXPECT_EXIT(MakeDirPath("Q:\\FILE\\SUB\\MORE\\"), ::testing::ExitedWithCode(1),
              "^review_tests: /.*/FILE/SUB: Not a directory \\(/.*/FILE is no directory\\)\n$");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"FILE"}));
}

}  // namespace
