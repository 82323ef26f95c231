// The analysis end to end: the probe program calls AnalyseFile on each file it
// is given, and the console bytes are compared whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/inspect/zone_files.h"
#include "tools/lha_builder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The listing's heading, with CR LF line ends as the console sends them. Each file's output begins
// with a further empty line, which the expectations add.
const std::string kHead =
    "LHA Packed file.\r\n"
    "  Name          Original    Packed  Date     Time\r\n"
    "--------------  --------  -------- -------- --------\r\n";
const std::string kListRule = "--------------  --------  -------- -------- --------\r\n";
const std::string kDumpHead =
    "<First 80bytes>                                  Character\r\n"
    "----------------------------------------------- ----------------\r\n";
const std::string kDumpRule = "----------------------------------------------- ----------------\r\n";

std::string Probe() { return std::string(MIRUN_PROBE_DIR) + "/inspect_probe"; }

fs::path Data(const std::string& name) { return fs::path(MIRUN_INSPECT_DATA) / name; }

// TZ "UTC0" by default: the DOS rule's zero hours, so that a listing does not
// depend on the machine's zone (TZ unset takes the system's).
RunResult Analyse(const std::vector<fs::path>& files, std::optional<std::string> tz = "UTC0",
                  std::map<std::string, std::optional<std::string>> env = {}) {
  RunOptions options;
  for (const fs::path& f : files) options.args.push_back(f.string());
  options.env = std::move(env);
  options.env["TZ"] = tz;
  options.closedInput = true;
  return RunProgram(Probe(), options);
}

// The error stream must be empty and the exit code 0 as well, so a test for damaged input also
// fails on a stray message.
void ExpectOutput(const RunResult& r, const std::string& expected) {
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, expected);
}

// Names, sizes and dates as lhasa lists the same archives (data/*.lhasa.txt,
// where lhasa shows the names in lower case); the times are those the files had
// when archived.
TEST(AnalyseFile, ListsRealArchivesOfEachHeaderLevel) {
  // The two listings differ only in the last name: the level 0 archive gives LONGFILE.TEX, the
  // other two LONGFILENAME.
  const std::string level0 =
      "\r\n" + kHead +
      "NUMBERS.TXT         1092       518 95-04-01 09:01:00 \r\n"
      "HELLO.TXT              7         7 00-02-29 23:59:58 \r\n"
      "README.TXT            13        13 00-02-29 23:59:58 \r\n"
      "LONGFILE.TEX         700        13 24-12-31 12:34:56 \r\n" +
      kListRule;
  const std::string level12 =
      "\r\n" + kHead +
      "NUMBERS.TXT         1092       518 95-04-01 09:01:00 \r\n"
      "HELLO.TXT              7         7 00-02-29 23:59:58 \r\n"
      "README.TXT            13        13 00-02-29 23:59:58 \r\n"
      "LONGFILENAME         700        13 24-12-31 12:34:56 \r\n" +
      kListRule;
  ExpectOutput(Analyse({Data("lv0.lzh")}), level0);
  ExpectOutput(Analyse({Data("lv1.lzh")}), level12);
  ExpectOutput(Analyse({Data("lv2.lzh")}), level12);
  // Only level 2 follows the zone; levels 0 and 1 keep their DOS stamps.
  ExpectOutput(Analyse({Data("lv1.lzh")}, "JST-9"), level12);
  // Nine hours are added, so 23:59:58 on 29 February becomes 08:59:58 on 1 March: the date has to
  // roll over with the time.
  ExpectOutput(Analyse({Data("lv2.lzh")}, "JST-9"),
               "\r\n" + kHead +
                   "NUMBERS.TXT         1092       518 95-04-01 18:01:00 \r\n"
                   "HELLO.TXT              7         7 00-03-01 08:59:58 \r\n"
                   "README.TXT            13        13 00-03-01 08:59:58 \r\n"
                   "LONGFILENAME         700        13 24-12-31 21:34:56 \r\n" +
                   kListRule);
  // What follows the three letters, "5EDT", is not a plain number, so the shift is 0 and the
  // listing equals the one without a zone.
  ExpectOutput(Analyse({Data("lv2.lzh")}, "EST5EDT"), level12);
}

// Level-2 stamps in the zone that TZ names from the zone database (a TZDIR of
// the test's own, where "Japan" lies nine hours east), or with TZ unset in the
// system's zone: /etc/localtime, replaced by that zone in a mount namespace
// of the run's own.
TEST(AnalyseFile, Level2StampsInTheZoneOfTheDatabaseOrOfTheSystem) {
  const std::string nineHoursEast = Analyse({Data("lv2.lzh")}, "JST-9").output;
  ScratchDir zones;
  WriteFixedZone(zones / "Japan", 9 * 3600, "JST");
  for (const char* tz : {"Japan", ":Japan"}) {
    ExpectOutput(Analyse({Data("lv2.lzh")}, tz, {{"TZDIR", zones.path().string()}}), nineHoursEast);
  }

  if (!fs::exists("/etc/localtime")) GTEST_SKIP() << "no /etc/localtime to stand in for";
  RunOptions probe;
  probe.args = {"-m", "true"};
  probe.closedInput = true;
  if (RunProgram("/usr/bin/unshare", probe).exitCode != 0) {
    GTEST_SKIP() << "cannot make a mount namespace (needs root and unshare)";
  }
  RunOptions options;
  options.args = {"-m", "sh", "-c", "mount --bind \"$1\" /etc/localtime && exec \"$2\" \"$3\"", "sh",
                  (zones / "Japan").string(), Probe(), Data("lv2.lzh").string()};
  options.env["TZ"] = std::nullopt;
  options.closedInput = true;
  ExpectOutput(RunProgram("/usr/bin/unshare", options), nineHoursEast);
}

TEST(AnalyseFile, ListsTheFirstEightMembersOnly) {
  // The closing rule comes straight after the eighth member; nothing in the output tells that
  // members were left out.
  ExpectOutput(Analyse({Data("twelve.lzh")}),
               "\r\n" + kHead +
                   "M01.DAT                2         2 03-01-01 10:01:00 \r\n"
                   "M02.DAT                4         4 03-02-02 10:02:02 \r\n"
                   "M03.DAT                6         6 03-03-03 10:03:02 \r\n"
                   "M04.DAT                8         8 03-04-04 10:04:04 \r\n"
                   "M05.DAT               10        10 03-05-05 10:05:04 \r\n"
                   "M06.DAT               12        12 03-06-06 10:06:06 \r\n"
                   "M07.DAT               14        14 03-07-07 10:07:06 \r\n"
                   "M08.DAT               16        16 03-08-08 10:08:08 \r\n" +
                   kListRule);
}

// A level-2 header of LHA for OS-9/68k (OS id 'K'), whose total size leaves
// out its own two bytes, is listed, and the member after it is found.
TEST(AnalyseFile, ListsOs9Level2Archives) {
  LhaMember os9 = Os9Member();
  os9.method = "-lh5-";
  os9.extensions = {NameExtension("startup"), DirectoryExtension("CMDS\xFF")};
  os9.data = Bytes(300, 's');
  os9.originalSize = 1024;
  os9.stamp = 796694400;
  LhaMember next = os9;
  next.extensions = {NameExtension("README.os9")};
  next.data = Bytes(12, 'r');
  next.originalSize = 12;
  next.stamp = 796694400 + 3600 + 61;
  ScratchDir dir;
  WriteBytesToFile(dir / "OS9.LZH", ArchiveBytes({os9, next}));
  ExpectOutput(Analyse({dir / "OS9.LZH"}),
               "\r\n" + kHead +
                   "startup             1024       300 95-04-01 00:00:00 \r\n"
                   "README.os9            12        12 95-04-01 01:01:01 \r\n" +
                   kListRule);
}

TEST(AnalyseFile, WideNumbersPushTheLineAndNamesAreShownSafely) {
  LhaMember big;
  big.level = 2;
  big.extensions = {NameExtension("BIG.DAT")};
  big.originalSize = 1234567890;
  big.data = Bytes(5, 0);
  // This is midnight UTC on 1 April 1995; huge takes it over with the copy of big.
  big.stamp = 796694400;
  LhaMember huge = big;
  huge.originalSize = -1;
  huge.packedField = 2000000000;  // past the end of the file: the walk ends after it
  // The control bytes 01h and 7Fh must appear as dots, while the double-byte characters 83h 65h
  // and 83h 4Ch pass unchanged. The literal is split because "B" would otherwise be read as a
  // further digit of \x01.
  huge.extensions = {NameExtension("A\x01" "B\x7F\x83\x65\x83\x4C.T")};
  LhaMember one;
  // No stamp is set here, and the row shows 80-00-00: a DOS date word of 0 means year 1980, month
  // 0, day 0.
  one.level = 0;
  one.name = "ONE";
  ScratchDir dir;
  // huge has to be last, since no member after it would be reached.
  WriteBytesToFile(dir / "WIDE.LZH", ArchiveBytes({big, one, huge}));
  // Ten digits of original size push the rest of the line one column to the right. In the last row
  // the packed size fills its ten columns, so -1 and 2000000000 stand together as -12000000000.
  ExpectOutput(Analyse({dir / "WIDE.LZH"}),
               "\r\n" + kHead +
                   "BIG.DAT        1234567890         5 95-04-01 00:00:00 \r\n"
                   "ONE                    0         0 80-00-00 00:00:00 \r\n"
                   "A.B.\x83\x65\x83\x4C.T" + std::string(12, ' ') + "-12000000000 95-04-01 00:00:00 \r\n" +
                   kListRule);
}

TEST(AnalyseFile, DescribesOtherFilesByKindAndDump) {
  ScratchDir dir;
  WriteTextToFile(dir / "TEN.TXT", "0123\tABCD\n");
  WriteBytesToFile(dir / "EMPTY.BIN", {});
  WriteBytesToFile(dir / "ONE.BIN", {0xE9});
  Bytes com = {0xEB, 0x3C, 0x90};
  // The file is longer than the 80 bytes that are dumped, so five full rows are expected: the one
  // with the first three bytes and four of 41h.
  com.resize(100, 0x41);
  WriteBytesToFile(dir / "PROG.COM", com);
  // A short row is filled up to 48 columns, three for each of 16 bytes, so the characters line up:
  // 10 bytes leave 18 spaces, 1 byte leaves 45. Tab and line feed appear as dots.
  ExpectOutput(Analyse({dir / "TEN.TXT"}),
               "\r\nText or unknown.\r\n" + kDumpHead +
                   "30 31 32 33 09 41 42 43 44 0A " + std::string(18, ' ') + "0123.ABCD.\r\n" + kDumpRule);
  // An empty file still gets its kind, the heading and the rule, with no row between them.
  ExpectOutput(Analyse({dir / "EMPTY.BIN"}), "\r\nText or unknown.\r\n" + kDumpHead + kDumpRule);
  ExpectOutput(Analyse({dir / "ONE.BIN"}),
               "\r\nText or unknown.\r\n" + kDumpHead + "E9 " + std::string(45, ' ') + "\xE9\r\n" + kDumpRule);
  // Bytes from 80h up, such as EBh and 90h, go to the character column as they are, not as dots.
  std::string rows = "EB 3C 90 41 41 41 41 41 41 41 41 41 41 41 41 41 \xEB<\x90" "AAAAAAAAAAAAA\r\n";
  for (int i = 0; i < 4; ++i) {
    rows += "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n";
  }
  ExpectOutput(Analyse({dir / "PROG.COM"}), "\r\n*.COM File.\r\n" + kDumpHead + rows + kDumpRule);
}

TEST(AnalyseFile, DamagedOrMissingFilesNeverEndTheProgram) {
  ScratchDir dir;
  Bytes archive = ReadBytesFromFile(Data("lv0.lzh"));
  // Cut inside the first header: no member, so the bytes are dumped.
  WriteBytesToFile(dir / "CUT.LZH", Bytes(archive.begin(), archive.begin() + 30));
  // Cut inside the data of the third member: the first three stay.
  WriteBytesToFile(dir / "PART.LZH", Bytes(archive.begin(), archive.begin() + 0x280));
  fs::create_directory(dir / "ADIR");
  // One run takes all four files, so each must also be handled correctly after a damaged one
  // before it.
  RunResult r = Analyse({dir / "CUT.LZH", dir / "PART.LZH", dir / "MISSING.BIN", dir / "ADIR"});
  // The 30 bytes make one full row and one of 14, which is filled with 6 spaces.
  std::string cut =
      "\r\nText or unknown.\r\n" + kDumpHead +
      "21 76 2D 6C 68 35 2D 06 02 00 00 44 04 00 00 20 !v-lh5-....D... \r\n"
      "48 81 1E 20 00 0B 4E 55 4D 42 45 52 53 2E " + std::string(6, ' ') + "H\x81. ..NUMBERS.\r\n" +
      kDumpRule;
  std::string part =
      "\r\n" + kHead +
      "NUMBERS.TXT         1092       518 95-04-01 09:01:00 \r\n"
      "HELLO.TXT              7         7 00-02-29 23:59:58 \r\n"
      "README.TXT            13        13 00-02-29 23:59:58 \r\n" +
      kListRule;
  // The missing file and the directory each add just an empty line, with no message and no change
  // of exit code.
  ExpectOutput(r, cut + part + "\r\n" + "\r\n");
}

TEST(AnalyseFile, FindsTheReviewsDataFileThroughItsDrive) {
  ScratchDir dir;
  fs::create_directories(dir / "bbs" / "f01");
  fs::copy_file(Data("lv0.lzh"), dir / "bbs" / "f01" / "file0001.bin");
  RunOptions options;
  // The path is in upper case and the files below the drive's directory in lower case, so finding
  // the file needs a match without regard to case.
  options.args = {"C:\\BBS\\F01\\FILE0001.BIN"};
  options.env["MIRUN_DRIVE_C"] = dir.path().string();
  options.env["TZ"] = std::nullopt;
  options.closedInput = true;
  RunResult r = RunProgram(Probe(), options);
  EXPECT_EQ(r.exitCode, 0);
  // The 2 is the leading CR LF. This test is about finding the file, so it compares the heading
  // and one row only.
  EXPECT_EQ(r.output.substr(0, 2 + kHead.size()), "\r\n" + kHead);
  EXPECT_NE(r.output.find("LONGFILE.TEX         700        13 24-12-31 12:34:56 \r\n"), std::string::npos);
}

}  // namespace
