#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path_scanner.h"
#include "platform/linux_path.h"
#include "platform/lookup_cache.h"
#include "platform/sjis.h"
#include "tests/support/test_support.h"

namespace {

TEST(DosNames, DriveAndCaseInsensitiveComponents) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "bbs/F01");
  WriteTextToFile(dir / "bbs/F01/file0001.bin", "x");
  ::setenv("MIRUN_DRIVE_C", dir.path().c_str(), 1);
  ResolvedName r = ResolveExisting("c:\\BBS\\f01\\FILE0001.BIN");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.path, (dir / "bbs/F01/file0001.bin").string());
  EXPECT_EQ(ResolveExisting("C:/BBS/F01/FILE0002.BIN").error, kDosFileNotFound);
  EXPECT_EQ(ResolveExisting("C:\\NONE\\FILE0001.BIN").error, kDosPathNotFound);
  EXPECT_EQ(ResolveExisting("D:\\FILE0001.BIN").error, kDosPathNotFound);
  ::unsetenv("MIRUN_DRIVE_C");
}

// "\\" separates unless it is the second byte of a double-byte character (ソ
// is 83 5C); "/" always separates, also after a lead byte.
TEST(DosNames, ShiftJisSecondBytesAreNoSeparators) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / ToSjis("ソフト"));
  WriteTextToFile(dir / ToSjis("ソフト") / "FILE0001.BIN", "x");
  std::filesystem::create_directories(dir / "\x83");
  WriteTextToFile(dir / "\x83" / "A", "y");
  std::string base = dir.path().string() + "/";
  ResolvedName r = ResolveExisting(base + ToSjis("ソフト\\file0001.bin"));
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.path, (dir / ToSjis("ソフト") / "FILE0001.BIN").string());
  r = ResolveExisting(base + "\x83/A");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.path, (dir / "\x83" / "A").string());
  EXPECT_EQ(ResolveForCreate(base + ToSjis("ソフト\\NEW.BIN"), "").path, (dir / ToSjis("ソフト") / "NEW.BIN").string());
}

TEST(DosNames, SameBytesFirstThenFirstInByteOrder) {
  ScratchDir dir;
  WriteTextToFile(dir / "abc", "1");
  WriteTextToFile(dir / "ABc", "2");
  WriteTextToFile(dir / "aBC", "3");
  EXPECT_EQ(ResolveExisting((dir / "aBC").string()).path, (dir / "aBC").string());
  EXPECT_EQ(ResolveExisting((dir / "ABC").string()).path, (dir / "ABc").string());
}

TEST(DosNames, CreationSpelling) {
  ScratchDir dir;
  WriteTextToFile(dir / "IDS.BBS", "");
  WriteTextToFile(dir / "files03.bbs", "");
  WriteTextToFile(dir / "Mixed.bbs", "");
  std::string base = dir.path().string() + "/";
  EXPECT_EQ(LinuxLastComponent(ResolveForCreate(base + "ids.bak", base + "IDS.BBS").path), "IDS.BAK");
  EXPECT_EQ(LinuxLastComponent(ResolveForCreate(base + "files03.bak", base + "files03.bbs").path),
            "files03.bak");
  EXPECT_EQ(LinuxLastComponent(ResolveForCreate(base + "FILES03.$$$", base + "files03.bbs").path),
            "files03.$$$");
  EXPECT_EQ(LinuxLastComponent(ResolveForCreate(base + "new.bak", base + "Mixed.bbs").path), "new.bak");
  // An existing entry keeps its own spelling.
  EXPECT_EQ(LinuxLastComponent(ResolveForCreate(base + "ids.bbs", "").path), "IDS.BBS");
}

TEST(DosFiles, RenameNeverReplaces) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  WriteTextToFile(dir / "file0003.bin", "3");
  WriteTextToFile(dir / "FILE0001.BIN", "1");
  EXPECT_EQ(RenameDosFile(base + "FILE0003.BIN", base + "file0001.bin"), kDosAccessDenied);
  EXPECT_EQ(RenameDosFile(base + "FILE0003.BIN", base + "FILE0002.BIN"), 0);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"FILE0001.BIN", "file0002.bin"}));
}

TEST(DosFiles, ReadOnlyCannotBeOpenedForWriting) {
  ScratchDir dir;
  WriteTextToFile(dir / "ro", "1");
  SetReadOnly(dir / "ro", true);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(file, (dir / "ro").string()), kDosAccessDenied);
  EXPECT_EQ(OpenExistingFile(file, dir.path().string()), kDosAccessDenied);
  EXPECT_EQ(RemoveDosFile((dir / "ro").string()), kDosAccessDenied);
  EXPECT_EQ(OpenFileForReading(file, (dir / "ro").string()), 0);
}

// A FIFO in a file's place is no file: every open refuses it at once instead of
// waiting for a writer (or, opened for writing too, reading forever).
TEST(DosFiles, AFifoIsRefusedWithoutWaiting) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "files04.bbs").c_str(), 0644), 0);
  DosFile file;
  for (const char* name : {"files04.bbs", "FILES04.BBS"}) {
    std::string path = dir.path().string() + "/" + name;
    EXPECT_EQ(OpenFileForReading(file, path), kDosAccessDenied) << name;
    EXPECT_EQ(OpenExistingFile(file, path), kDosAccessDenied) << name;
    EXPECT_FALSE(file.IsOpen()) << name;
  }
  // A regular file opened the same way reads as before (the flag is cleared).
  WriteTextToFile(dir / "a.dat", "abc");
  ASSERT_EQ(OpenFileForReading(file, (dir / "a.dat").string()), 0);
  EXPECT_EQ(::fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace

namespace {

TEST(DosNames, LookupSeesChangesMadeByOthers) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  WriteTextToFile(dir / "file0001.bin", "1");
  EXPECT_EQ(ResolveExisting(base + "FILE0001.BIN").error, 0);  // builds the cached listing
  EXPECT_EQ(ResolveExisting(base + "FILE0002.BIN").error, kDosFileNotFound);
  WriteTextToFile(dir / "file0002.bin", "2");  // another program adds a file
  std::filesystem::remove(dir / "file0001.bin");
  EXPECT_EQ(ResolveExisting(base + "FILE0002.BIN").error, 0);
  EXPECT_EQ(ResolveExisting(base + "FILE0001.BIN").error, kDosFileNotFound);
}

TEST(DosNames, OwnRenamesKeepTheListingRight) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  for (int i = 1; i <= 5; ++i) WriteTextToFile(dir / ("file000" + std::to_string(i) + ".bin"), "x");
  EXPECT_EQ(RemoveDosFile(base + "FILE0001.BIN"), 0);
  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(RenameDosFile(base + "FILE000" + std::to_string(i) + ".BIN",
                            base + "FILE000" + std::to_string(i - 1) + ".BIN"), 0);
  }
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{
                                            "file0001.bin", "file0002.bin", "file0003.bin",
                                            "file0004.bin"}));
  EXPECT_EQ(ResolveExisting(base + "FILE0005.BIN").error, kDosFileNotFound);
  EXPECT_EQ(ResolveExisting(base + "FILE0004.BIN").error, 0);
}

}  // namespace

namespace {

// Each failing file service gives its DOS code and changes nothing on disk.
TEST(DosFiles, FailuresGiveTheirDosCodes) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  WriteTextToFile(dir / "ro.dat", "keep");
  SetReadOnly(dir / "ro.dat", true);
  WriteTextToFile(dir / "a.dat", "a");
  std::filesystem::create_directory(dir / "sub");
  const std::vector<std::string> before = DirectoryNames(dir.path());

  DosFile file;
  struct Case {
    const char* what;
    int got;
    int expected;
  };
  const Case cases[] = {
      {"create over a read-only file", CreateDosFile(file, base + "RO.DAT"), kDosAccessDenied},
      {"create over a directory", CreateDosFile(file, base + "SUB"), kDosAccessDenied},
      {"create in a missing directory", CreateDosFile(file, base + "none/x.dat"), kDosPathNotFound},
      {"create on an unmapped drive", CreateDosFile(file, "Q:\\X.DAT"), kDosPathNotFound},
      {"remove a missing file", RemoveDosFile(base + "b.dat"), kDosFileNotFound},
      {"remove a directory", RemoveDosFile(base + "sub"), kDosAccessDenied},
      {"rename a missing file", RenameDosFile(base + "b.dat", base + "c.dat"), kDosFileNotFound},
      {"rename into a missing directory", RenameDosFile(base + "a.dat", base + "none/a.dat"),
       kDosPathNotFound},
      {"make an existing directory", MakeDirectory(base + "SUB"), kDosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(DirectoryNames(dir.path()), before);
  EXPECT_EQ(ReadBytesFromFile(dir / "ro.dat"), Bytes({'k', 'e', 'e', 'p'}));
}

TEST(DosFiles, ARenameMovesAReadOnlyFile) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  WriteTextToFile(dir / "RO.DAT", "keep");
  SetReadOnly(dir / "RO.DAT", true);
  EXPECT_EQ(RenameDosFile(base + "ro.dat", base + "moved.dat"), 0);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"MOVED.DAT"}));
}

}  // namespace

namespace {

// Lower-case files, so that every lookup of the built (upper-case) names needs
// the directory's listing.
std::string FreshDirectoryOfFiles(const ScratchDir& dir, int count) {
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%04d.bin", i);
    WriteTextToFile(dir / name, "x");
  }
  return dir.path().string() + "/";
}

std::string Built(const std::string& base, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "FILE%04d.BIN", i);
  return base + name;
}

// The program's own renames keep the listing true: a lookup after them reads
// no listing, also in a directory just made. While the directory's stamp is
// still that of the files' making, each lookup that needs the listing reads
// it again (two, for the first rename), and once more after the first rename,
// whose stamp is the program's own: 3 readings for 117 lookups, not one each.
TEST(DosNames, OwnRenamesNeedNoListingAfterThem) {
  ScratchDir dir;
  std::string base = FreshDirectoryOfFiles(dir, 40);
  ASSERT_EQ(ResolveExisting(Built(base, 1)).error, 0);
  long before = GetLookupCounts().listingsRead;
  for (int i = 2; i <= 40; ++i) {
    ASSERT_EQ(RenameDosFile(Built(base, i), Built(base, 100 + i)), 0);
    ResolvedName moved = ResolveExisting(Built(base, 100 + i));
    EXPECT_EQ(moved.error, 0);
    EXPECT_EQ(std::string(LinuxLastComponent(moved.path)), SjisLowerCase(NameAfterLastSeparator(Built(base, 100 + i))))
        << "spelled like its source";
    EXPECT_EQ(ResolveExisting(Built(base, i)).error, kDosFileNotFound);
  }
  EXPECT_LE(GetLookupCounts().listingsRead - before, 3);
}

// A listing read while the directory's stamp was recent is read again at a
// miss, so another program's change in the same clock tick is seen; once the
// clock has moved past the stamp, the listing is trusted and a change by
// another program shows in the stamp.
TEST(DosNames, ChangesByOthersAreSeenEarlyAndLate) {
  ScratchDir dir;
  std::string base = FreshDirectoryOfFiles(dir, 3);
  EXPECT_EQ(ResolveExisting(Built(base, 4)).error, kDosFileNotFound);
  WriteTextToFile(dir / "file0004.bin", "4");  // at once, likely in the same tick
  EXPECT_EQ(ResolveExisting(Built(base, 4)).error, 0);
  ::usleep(30'000);
  EXPECT_EQ(ResolveExisting(Built(base, 5)).error, kDosFileNotFound);  // read again, now trusted
  long trusted = GetLookupCounts().listingsRead;
  EXPECT_EQ(ResolveExisting(Built(base, 6)).error, kDosFileNotFound);
  EXPECT_EQ(GetLookupCounts().listingsRead, trusted) << "a trusted listing answers a miss";
  std::filesystem::rename(dir / "file0001.bin", dir / "file0005.bin");
  EXPECT_EQ(ResolveExisting(Built(base, 5)).error, 0);
  EXPECT_EQ(ResolveExisting(Built(base, 1)).error, kDosFileNotFound);
}

// A directory on the path that resolved to another spelling is looked at
// again when its parent changes: another program's new directory of that
// name is found, not the one held from before, also when it is spelled alike.
TEST(DosNames, ADirectoryReplacedByAnotherProgramIsFollowed) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  const std::string name = base + "BBS\\F01\\FILE0001.BIN";
  struct Tree {
    const char* file;
    const char* text;
  };
  // Each tree takes the place of the one before under the same directory
  // names; the stamps are left to age, so that the listings are trusted.
  const Tree trees[] = {{"bbs/f01/file0001.bin", "first"},
                        {"bbs/f01/File0001.bin", "second"},
                        {"bbs/f01/FILE0001.bin", "third"}};
  for (std::size_t i = 0; i < std::size(trees); ++i) {
    if (i > 0) std::filesystem::rename(dir / "bbs", dir / ("old" + std::to_string(i)));
    std::filesystem::path file = dir / trees[i].file;
    std::filesystem::create_directories(file.parent_path());
    WriteTextToFile(file, trees[i].text);
    ::usleep(30'000);
    for (int round = 0; round < 2; ++round) {  // the second uses what the first left held
      ResolvedName r = ResolveExisting(name);
      ASSERT_EQ(r.error, 0) << trees[i].file;
      EXPECT_EQ(r.path, file.string());
      EXPECT_EQ(ReadText(r.path), trees[i].text);
    }
  }
}

// Within a look for drawing a plan a directory is looked at once, but a file
// the program makes in it is seen at once.
TEST(DosNames, ASnapshotEndsAtTheProgramsOwnChange) {
  ScratchDir dir;
  std::string base = FreshDirectoryOfFiles(dir, 2);
  BeginLookupSnapshot();
  EXPECT_EQ(ResolveExisting(Built(base, 3)).error, kDosFileNotFound);
  DosFile file;
  ASSERT_EQ(CreateDosFile(file, Built(base, 3), Built(base, 1)), 0);
  ASSERT_EQ(CloseFile(file), 0);
  ResolvedName made = ResolveExisting(Built(base, 3));
  EndLookupSnapshot();
  EXPECT_EQ(made.error, 0);
  EXPECT_EQ(LinuxLastComponent(made.path), "file0003.bin");
}

}  // namespace

namespace {

// Another program's change in a directory while the program changes it in a
// run of its own changes (a step) is seen after the run: the listing is read
// again rather than stamped with a stamp that holds that change too.
TEST(DosNames, AChangeByAnotherProgramDuringARunOfOwnChangesIsSeen) {
  ScratchDir dir;
  std::string base = FreshDirectoryOfFiles(dir, 3);
  ::usleep(30'000);  // the listing is trusted from here on
  ASSERT_EQ(ResolveExisting(Built(base, 1)).error, 0);
  ASSERT_EQ(ResolveExisting(Built(base, 9)).error, kDosFileNotFound);
  BeginOwnChangeRun();
  ASSERT_EQ(RenameDosFile(Built(base, 1), Built(base, 4)), 0);
  WriteTextToFile(dir / "file0009.bin", "9");  // another program, meanwhile
  ASSERT_EQ(RenameDosFile(Built(base, 2), Built(base, 5)), 0);
  EndOwnChangeRun();
  ::usleep(30'000);
  EXPECT_EQ(ResolveExisting(Built(base, 9)).error, 0);
  EXPECT_EQ(ResolveExisting(Built(base, 4)).error, 0);
  EXPECT_EQ(ResolveExisting(Built(base, 1)).error, kDosFileNotFound);
}

// Two directories whose names differ only in case: a name spelled exactly
// like one of them opens the file in that one, whichever was looked up first.
TEST(DosFiles, DirectoriesDifferingInCaseOpenTheirOwnFiles) {
  ScratchDir dir;
  std::string base = dir.path().string() + "/";
  std::filesystem::create_directory(dir / "Sub");
  std::filesystem::create_directory(dir / "SUB");
  WriteTextToFile(dir / "Sub" / "a.dat", "mixed");
  WriteTextToFile(dir / "SUB" / "a.dat", "upper");
  ::usleep(30'000);
  for (const char* first : {"SUB", "Sub"}) {
    SCOPED_TRACE(std::string("looked up first: ") + first);
    ASSERT_EQ(ResolveExisting(base + first + "\\A.DAT").error, 0);
    for (const auto& [spelled, text] : {std::pair{"Sub", "mixed"}, std::pair{"SUB", "upper"}}) {
      DosFile file;
      ASSERT_EQ(OpenFileForReading(file, base + spelled + "/a.dat"), 0) << spelled;
      std::uint8_t bytes[5] = {};
      MustRead(file, bytes);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), text) << spelled;
    }
  }
}

}  // namespace
