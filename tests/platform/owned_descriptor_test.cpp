// The one owner of a descriptor, and the types that keep theirs in it: an
// open file, a directory's lock and a scanned directory are moved, never
// copied, and whatever a move leaves or lands on is closed exactly once.
#include "platform/owned_descriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/directory_scan.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/host_lock.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A descriptor of its own for each test: /dev/null opened.
int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

static_assert(!std::is_copy_constructible_v<OwnedDescriptor> && !std::is_copy_assignable_v<OwnedDescriptor>);
static_assert(std::is_nothrow_move_constructible_v<OwnedDescriptor> &&
              std::is_nothrow_move_assignable_v<OwnedDescriptor>);
static_assert(!std::is_copy_constructible_v<DosFile> && std::is_move_constructible_v<DosFile> &&
              std::is_move_assignable_v<DosFile>);
static_assert(!std::is_copy_constructible_v<DirectoryLock> && std::is_move_constructible_v<DirectoryLock> &&
              std::is_move_assignable_v<DirectoryLock>);
static_assert(!std::is_copy_constructible_v<ScannedDirectory> && std::is_move_constructible_v<ScannedDirectory> &&
              std::is_move_assignable_v<ScannedDirectory>);

TEST(OwnedDescriptor, ClosesWhatItHoldsOnceAndOnlyThat) {
  int fd = OpenNull();
  ASSERT_GE(fd, 0);
  {
    OwnedDescriptor owned(fd);
    EXPECT_TRUE(owned.IsOpen());
    EXPECT_EQ(owned.Get(), fd);
  }
  EXPECT_FALSE(IsOpenDescriptor(fd)) << "the owner's end closes the descriptor";

  OwnedDescriptor none;
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.Get(), -1);
  EXPECT_EQ(none.Close(), EBADF);
}

TEST(OwnedDescriptor, MovesHandTheDescriptorOn) {
  int first = OpenNull();
  int second = OpenNull();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  OwnedDescriptor a(first);
  OwnedDescriptor b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Get(), first);
  EXPECT_TRUE(IsOpenDescriptor(first));

  // A move onto a holder closes what it held.
  OwnedDescriptor c(second);
  c = std::move(b);
  EXPECT_FALSE(IsOpenDescriptor(second));
  EXPECT_EQ(c.Get(), first);
  EXPECT_FALSE(b.IsOpen());

  // A move onto itself keeps it.
  OwnedDescriptor& alias = c;
  c = std::move(alias);
  EXPECT_EQ(c.Get(), first);
  EXPECT_TRUE(IsOpenDescriptor(first));

  EXPECT_EQ(c.Close(), 0);
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(IsOpenDescriptor(first));
}

TEST(OwnedDescriptor, ReleaseGivesUpWithoutClosingAndResetKeepsErrno) {
  int fd = OpenNull();
  ASSERT_GE(fd, 0);
  OwnedDescriptor owned(fd);
  EXPECT_EQ(owned.Release(), fd);
  EXPECT_FALSE(owned.IsOpen());
  EXPECT_TRUE(IsOpenDescriptor(fd));

  owned.Reset(fd);
  errno = ENOSPC;
  owned.Reset();
  EXPECT_EQ(errno, ENOSPC) << "a failure's errno survives the close on the way out";
  EXPECT_FALSE(IsOpenDescriptor(fd));
}

class MovedOwners : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    WriteTextToFile(dir / "a" / "one.txt", "one");
    WriteTextToFile(dir / "b" / "two.txt", "two");
  }
  std::string Name(const std::string& relative) const { return (dir / relative).string(); }

  ScratchDir dir;
};

std::string ReadAll(DosFile& file) {
  std::string text(16, '\0');
  std::size_t got = 0;
  EXPECT_EQ(ReadBytes(file, text.data(), text.size(), got), 0);
  text.resize(got);
  return text;
}

TEST_F(MovedOwners, AFileMovedReadsOnAndTheOneMovedOntoIsClosed) {
  DosFile one;
  ASSERT_EQ(OpenExistingFile(one, Name("a/one.txt")), 0);
  const int oneFd = one.Descriptor();
  std::string first(1, '\0');
  std::size_t got = 0;
  ASSERT_EQ(ReadBytes(one, first.data(), 1, got), 0);

  DosFile moved(std::move(one));
  EXPECT_FALSE(one.IsOpen());
  EXPECT_EQ(CloseFile(one), kDosInvalidHandle) << "nothing is left to close in the file moved from";
  EXPECT_EQ(moved.Descriptor(), oneFd);
  EXPECT_EQ(moved.Name(), Name("a/one.txt"));
  EXPECT_EQ(moved.Position(), 1);
  EXPECT_EQ(ReadAll(moved), "ne");

  DosFile two;
  ASSERT_EQ(OpenExistingFile(two, Name("b/two.txt")), 0);
  const int twoFd = two.Descriptor();
  two = std::move(moved);
  EXPECT_FALSE(IsOpenDescriptor(twoFd)) << "the file moved onto is closed";
  EXPECT_EQ(two.Descriptor(), oneFd);
  EXPECT_EQ(two.Path(), Name("a/one.txt"));
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(CloseFile(two), 0);
  EXPECT_FALSE(IsOpenDescriptor(oneFd));
}

TEST_F(MovedOwners, ALockMovedStaysHeldAndTheOneMovedOntoIsLetGo) {
  DirectoryLock a;
  ASSERT_EQ(LockDirectory(a, Name("a"), LockMode::kExclusive), 0);
  DirectoryLock moved(std::move(a));
  EXPECT_FALSE(a.Held());
  EXPECT_TRUE(moved.Held());
  DirectoryLock other;
  EXPECT_EQ(LockDirectory(other, Name("a"), LockMode::kShared), kLockBusy) << "the moved lock still holds a";

  DirectoryLock b;
  ASSERT_EQ(LockDirectory(b, Name("b"), LockMode::kExclusive), 0);
  b = std::move(moved);
  EXPECT_FALSE(moved.Held());
  EXPECT_TRUE(b.Held());
  EXPECT_EQ(LockDirectory(other, Name("b"), LockMode::kExclusive), 0) << "b's lock went with the move onto it";
  other.Release();
  EXPECT_EQ(LockDirectory(other, Name("a"), LockMode::kShared), kLockBusy);

  b.Release();
  EXPECT_FALSE(b.Held());
  EXPECT_EQ(LockDirectory(other, Name("a"), LockMode::kExclusive), 0);
}

TEST_F(MovedOwners, AScannedDirectoryMovedLooksOnAndTheOneMovedFromLooksAtNothing) {
  ScannedDirectory a;
  ASSERT_EQ(ScanDirectory(a, Name("a")), 0);
  ScannedDirectory moved(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(a.Names().empty());
  EntryFacts facts;
  EXPECT_EQ(LookAtEntry(a, "one.txt", facts), kDosInvalidHandle);
  ASSERT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Names(), (std::vector<std::string>{"one.txt"}));
  ASSERT_EQ(LookAtEntry(moved, "one.txt", facts), 0);
  EXPECT_TRUE(facts.present);
  EXPECT_EQ(facts.size, 3);

  ScannedDirectory b;
  ASSERT_EQ(ScanDirectory(b, Name("b")), 0);
  b = std::move(moved);
  EXPECT_EQ(b.Names(), (std::vector<std::string>{"one.txt"}));
  ASSERT_EQ(LookAtEntry(b, "one.txt", facts), 0);
  EXPECT_TRUE(facts.present);
  EXPECT_EQ(LookAtEntry(b, "two.txt", facts), 0);
  EXPECT_FALSE(facts.present) << "b now looks into a";
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
