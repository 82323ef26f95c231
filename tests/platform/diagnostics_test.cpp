// What a diagnostic line says of a DOS name that failed with a DOS code: the
// Linux path it leads to, as on disk and absolute, and the cause in words,
// looked up where the code leaves it open (a refusal by mode has no errno).
#include "platform/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenHint = " (the programs open the host's files for reading and writing)";

// Drive Q: at a scratch directory for one test.
class ExplainNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("MIRUN_DRIVE_Q", dir.path().c_str(), 1);
    ::unsetenv("MIRUN_DRIVE_R");
    fs::create_directories(dir / "BBS" / "Dir");
    WriteTextToFile(dir / "BBS" / "IDS.BBS", "x");
    WriteTextToFile(dir / "BBS" / "RO.BBS", "x");
    SetReadOnly(dir / "BBS" / "RO.BBS", true);
    ASSERT_EQ(::mkfifo((dir / "BBS" / "PIPE").c_str(), 0644), 0);
    fs::create_symlink(dir / "BBS" / "nowhere", dir / "BBS" / "LINK");
  }
  void TearDown() override { ::unsetenv("MIRUN_DRIVE_Q"); }
  std::string At(const std::string& relative) const { return fs::canonical(dir.path()).string() + "/" + relative; }

  ScratchDir dir;
};

TEST_F(ExplainNameTest, PathAndCauseOfEachCode) {
  struct Case {
    std::string name;
    int code;
    std::string subject;
    std::string cause;
  };
  const Case cases[] = {
      {"Q:\\BBS\\RO.BBS", kDosAccessDenied, At("BBS/RO.BBS"),
       "read-only: its owner's write bit is clear" + std::string(kOpenHint)},
      {"Q:\\BBS\\DIR", kDosAccessDenied, At("BBS/Dir"), "Is a directory"},
      {"Q:\\BBS\\PIPE", kDosAccessDenied, At("BBS/PIPE"), "a FIFO, not a regular file"},
      {"Q:\\BBS\\LINK", kDosAccessDenied, At("BBS/LINK"),
       "No such file or directory (a symbolic link that leads nowhere)"},
      {"Q:\\BBS\\NONE.BBS", kDosFileNotFound, At("BBS/NONE.BBS"), "No such file or directory"},
      {"Q:\\NONE\\IDS.BBS", kDosPathNotFound, At("NONE/IDS.BBS"),
       "No such file or directory (a directory on the way is missing)"},
      {"Q:\\BBS\\IDS.BBS", kRuntimeReadPastEnd, At("BBS/IDS.BBS"),
       "a record cannot be read whole (the file ends inside it)"},
      {"Q:\\BBS\\IDS.BBS", kDosReadFault, At("BBS/IDS.BBS"), "Input/output error"},
      {"Q:\\BBS\\IDS.BBS", kDosWriteFault, At("BBS/IDS.BBS"), "Input/output error"},
      {"Q:\\BBS\\IDS.BBS", kDosTooManyOpenFiles, At("BBS/IDS.BBS"), "Too many open files"},
      {"Q:\\BBS\\IDS.BBS", kRuntimeShortWrite, At("BBS/IDS.BBS"), "No space left on device"},
      {"R:\\BBS\\IDS.BBS", kDosPathNotFound, "R:\\BBS\\IDS.BBS", "drive R: is not mapped (set MIRUN_DRIVE_R)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.code));
    Explanation explanation = ExplainName(c.name, c.code);
    EXPECT_EQ(explanation.subject, c.subject);
    EXPECT_EQ(explanation.cause, c.cause);
  }
}

// The errno of the failed call, when it gave the code, is the cause's words.
TEST_F(ExplainNameTest, TheFailedCallsOwnErrno) {
  // A file that opens now: what the failed call said. The path as on disk.
  EXPECT_EQ(DosErrorFromErrno(EACCES, IoDirection::kRead), kDosAccessDenied);
  Explanation denied = ExplainName("Q:\\BBS\\ids.bbs", kDosAccessDenied);
  EXPECT_EQ(denied.subject, At("BBS/IDS.BBS"));
  EXPECT_EQ(denied.cause, "Permission denied" + std::string(kOpenHint));
  EXPECT_EQ(DosErrorFromErrno(EROFS, IoDirection::kWrite), kDosAccessDenied);
  EXPECT_EQ(ExplainName("Q:\\BBS\\IDS.BBS", kDosAccessDenied).cause, "Read-only file system" + std::string(kOpenHint));
  EXPECT_EQ(DosErrorFromErrno(EDQUOT, IoDirection::kWrite), kRuntimeShortWrite);
  EXPECT_EQ(ExplainName("Q:\\BBS\\IDS.BBS", kRuntimeShortWrite).cause, "Disk quota exceeded");
  // Another code than the failed call's: the code's own words.
  EXPECT_EQ(ExplainName("Q:\\BBS\\IDS.BBS", kDosInvalidHandle).cause, "Bad file descriptor");
}

// A directory text names a directory that was read or locked, not a file
// opened: the failed call's words, never "Is a directory".
TEST_F(ExplainNameTest, ADirectoryText) {
  EXPECT_EQ(DosErrorFromErrno(EACCES, IoDirection::kRead), kDosAccessDenied);
  Explanation locked = ExplainName("Q:\\BBS\\DIR\\", kDosAccessDenied);
  EXPECT_EQ(locked.subject, At("BBS/Dir"));
  EXPECT_EQ(locked.cause, "Permission denied");
  EXPECT_EQ(ExplainName("Q:\\NONE\\", kDosPathNotFound).cause, "No such file or directory");
  EXPECT_EQ(ExplainName("", kDosReadFault).subject, fs::current_path().string());
}

TEST_F(ExplainNameTest, ADriveThatLiesAtNoDirectory) {
  ::setenv("MIRUN_DRIVE_R", (dir / "BBS" / "IDS.BBS").c_str(), 1);
  Explanation explanation = ExplainName("R:\\define.cfg", kDosPathNotFound);
  EXPECT_EQ(explanation.cause,
            "drive R: lies at " + (dir / "BBS" / "IDS.BBS").string() + ", which is no directory (check MIRUN_DRIVE_R)");
  ::unsetenv("MIRUN_DRIVE_R");
}

TEST_F(ExplainNameTest, ACreationFromTheDirectoriesOnTheWay) {
  EXPECT_EQ(ExplainCreation("Q:\\BBS\\IDS.BBS\\bak").cause,
            "Not a directory (" + At("BBS/IDS.BBS") + " is no directory)");
  EXPECT_EQ(ExplainCreation("Q:\\BBS\\NONE\\bak").cause,
            "No such file or directory (a directory on the way is missing)");
  EXPECT_EQ(ExplainCreation("R:\\bak").cause, "drive R: is not mapped (set MIRUN_DRIVE_R)");
}

}  // namespace
