/*
 * Checks that DosErrorFromErrno maps errno values to DOS codes by transfer direction, and that
 * ReportLine builds the exact runtime error text.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The DOS code of each errno, for a failed read (or lookup) and a failed write.
TEST(DosErrorFromErrno, CodesByDirection) {
  struct Case {
    int err;
    int read;
    int write;
  };
  // Only EIO and ENXIO depend on the direction: 30 for a read, 29 for a write.
  const Case cases[] = {
      {ENOENT, 2, 2},   {ENOTDIR, 3, 3},  {ENAMETOOLONG, 3, 3}, {EMFILE, 4, 4},  {ENFILE, 4, 4},
      {EACCES, 5, 5},   {EPERM, 5, 5},    {EEXIST, 5, 5},       {EBADF, 6, 6},   {EXDEV, 17, 17},
      {EIO, 30, 29},    {ENOSPC, 101, 101}, {EDQUOT, 101, 101}, {EFBIG, 101, 101}, {ENXIO, 30, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(DosErrorFromErrno(c.err, IoDirection::kRead), c.read);
    EXPECT_EQ(DosErrorFromErrno(c.err, IoDirection::kWrite), c.write);
  }
}

TEST(ReportLine, ThreeDigitsAndTheNameAsBuilt) {
  EXPECT_EQ(ReportLine(2, "open", "IDS.BBS"), "Runtime error 002 at open IDS.BBS.");
  EXPECT_EQ(ReportLine(203, "allocate", "IDS.BBS"), "Runtime error 203 at allocate IDS.BBS.");
  // With an empty name the space before it goes too, so the period directly follows the operation.
  EXPECT_EQ(ReportLine(101, "write", ""), "Runtime error 101 at write.");
}

}  // namespace
