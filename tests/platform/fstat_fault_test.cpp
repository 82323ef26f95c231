// An fstat that fails on a descriptor that just opened: the file is there, so
// the failure is never taken for a missing file (which would make a move
// create the destination list anew, emptying it, and the review call an
// existing data file missing). The run ends through the I/O error report with
// the failing call's code before anything is decided on it. The test binary
// is linked with --wrap=fstat, so that the look at one file's descriptor can
// be made to fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_file.h"
#include "tests/support/test_support.h"
#include "tools/host_writer.h"

extern "C" int __real_fstat(int fd, struct stat* st);

namespace {

// The errno the look at a descriptor of a file whose path ends with
// g_failingSuffix fails with; 0: every look goes on.
int g_failingErrno = 0;
std::string g_failingSuffix;

bool DescriptorEndsWith(int fd, const std::string& suffix) {
  char path[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n < 0) return false;
  std::string text(path, static_cast<std::size_t>(n));
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

extern "C" int __wrap_fstat(int fd, struct stat* st) {
  if (g_failingErrno != 0 && DescriptorEndsWith(fd, g_failingSuffix)) {
    errno = g_failingErrno;
    return -1;
  }
  return __real_fstat(fd, st);
}

namespace {

struct FailingLook {
  const char* what;
  int error;
  int code;  // the report's status
};

class FstatAfterOpen : public ::testing::TestWithParam<FailingLook> {};

// The opens that a missing file answers with false or a missing code: the
// destination list's (OpenIfPresent) and the review's data file's
// (OpenExistingFile, as its stored-file look makes it).
TEST_P(FstatAfterOpen, EndsTheRunInsteadOfCountingAsMissing) {
  const FailingLook& c = GetParam();
  ScratchDir dir;
  WriteTextToFile(dir / "files02.bbs", std::string(162, 'r'));
  const std::string name = (dir / "files02.bbs").string();
  g_failingSuffix = "/files02.bbs";
  EXPECT_EXIT(
      {
        g_failingErrno = c.error;
        DosFile file;
        (void)OpenIfPresent(file, name);
        std::exit(0);
      },
      ::testing::ExitedWithCode(c.code), "");
  EXPECT_EXIT(
      {
        g_failingErrno = c.error;
        DosFile file;
        (void)OpenExistingFile(file, name);
        std::exit(0);
      },
      ::testing::ExitedWithCode(c.code), "");
  // Without the failure the file opens.
  DosFile file;
  EXPECT_TRUE(OpenIfPresent(file, name));
}

std::string LookName(const ::testing::TestParamInfo<FailingLook>& look) { return look.param.what; }

INSTANTIATE_TEST_SUITE_P(Errors, FstatAfterOpen,
                         ::testing::Values(FailingLook{"ENOENT", ENOENT, 2}, FailingLook{"EIO", EIO, 30}), LookName);

}  // namespace
