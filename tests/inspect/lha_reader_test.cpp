#include "filemaint/inspect/lha_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lha_builder.h"
#include "tests/support/test_support.h"

namespace {

// Writes bytes outside printable ASCII as \xNN, so Shift-JIS bytes, FFh separators and zero bytes
// can be told apart in a failure message. The backslash is escaped too, or a stored "\x41" would
// look like an escape.
std::string Hex(std::string_view s) {
  std::string out;
  // With a signed char, 82h would be sign-extended and print as FFFFFF82.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out;
}

// Every field of an entry in one line, for comparisons that show what differs.
std::string Describe(const ArchiveEntry& e) {
  char buffer[160];
  // The casts to unsigned types keep negative values at their width: a stamp of -5 prints as
  // FFFFFFFB.
  std::snprintf(buffer, sizeof buffer, "L%u packed %d original %d stamp %08X attr %04X crc %04X os %02X",
                e.Level, e.PackedSize, e.OriginalSize, static_cast<unsigned>(e.TimeStamp), e.Attribute,
                e.Crc, static_cast<unsigned char>(e.OsId));
  return Hex(e.Method) + " [" + Hex(e.Path) + "][" + Hex(e.Name) + "] " + buffer;
}

// Packed size, original size and stamp are all int32, so the compiler won't notice if two of them
// are swapped in a call.
ArchiveEntry Entry(std::uint8_t level, std::string method, std::int32_t packed, std::int32_t original,
                   std::int32_t stamp, std::uint16_t attribute, std::string path, std::string name,
                   std::uint16_t crc, char osId) {
  ArchiveEntry e;
  e.Level = level;
  e.Method = std::move(method);
  e.PackedSize = packed;
  e.OriginalSize = original;
  e.TimeStamp = stamp;
  e.Attribute = attribute;
  e.Path = std::move(path);
  e.Name = std::move(name);
  e.Crc = crc;
  e.OsId = osId;
  return e;
}

std::vector<std::string> Walk(const Bytes& bytes) {
  ByteSource source = MemorySource(bytes);
  ArchiveTable table;
  std::int16_t count = ReadArchiveFrom(source, table);
  std::vector<std::string> out;
  // Entries are numbered from 1 to count; index 0 holds no member.
  for (int i = 1; i <= count; ++i) out.push_back(Describe(table.Entries[static_cast<std::size_t>(i)]));
  return out;
}

// The same walk through the file and g_archive's cursor.
std::vector<std::string> WalkFile(const std::filesystem::path& path) {
  // Must come before the NextArchiveEntry calls, which hand out the entries of the archive read
  // last, in file order.
  std::int16_t count = ReadArchive(path.string());
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(Describe(NextArchiveEntry()));
  return out;
}

std::vector<std::string> Described(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> out;
  for (const ArchiveEntry& e : entries) out.push_back(Describe(e));
  return out;
}

Bytes DataFile(const std::string& name) {
  return ReadBytesFromFile(std::filesystem::path(MIRUN_INSPECT_DATA) / name);
}

// The high word 1E81h is the date: 15 years after 1980, month 4, day 1. The low word 4820h is the
// time: hour 9, minute 1, second 0.
const std::int32_t kNumbersDos = 0x1E814820;  // 1995-04-01 09:01:00
// DOS stamps count seconds in steps of two, so an even number is held exactly.
const std::int32_t kLeapDos = DosStamp(2000, 2, 29, 23, 59, 58);
const std::int32_t kYearEndDos = DosStamp(2024, 12, 31, 12, 34, 56);

// The real archives, as lhasa lists them (packed, original, method, CRC, date).
TEST(ReadArchive, RealLevel0Archive) {
  EXPECT_EQ(WalkFile(std::filesystem::path(MIRUN_INSPECT_DATA) / "lv0.lzh"),
            Described({
                Entry(0, "-lh5-", 518, 1092, kNumbersDos, 0x20, "", "NUMBERS.TXT", 0xEE59, ' '),
                Entry(0, "-lh0-", 7, 7, kLeapDos, 0x20, "", "HELLO.TXT", 0xE0D9, ' '),
                Entry(0, "-lh0-", 13, 13, kLeapDos, 0x20, "SUB\\DOC\\", "README.TXT", 0xBE01, ' '),
                Entry(0, "-lh5-", 13, 700, kYearEndDos, 0x20, "", "LONGFILE.TEX", 0x4CDA, ' '),
            }));
}

// Unlike level 0, the path keeps the FFh separators of its directory extension, and the long name
// is cut at 12 characters without the 8.3 split.
TEST(ReadArchive, RealLevel1Archive) {
  EXPECT_EQ(WalkFile(std::filesystem::path(MIRUN_INSPECT_DATA) / "lv1.lzh"),
            Described({
                Entry(1, "-lh5-", 518, 1092, kNumbersDos, 0, "", "NUMBERS.TXT", 0xEE59, '\0'),
                Entry(1, "-lh0-", 7, 7, kLeapDos, 0, "", "HELLO.TXT", 0xE0D9, '\0'),
                Entry(1, "-lh0-", 13, 13, kLeapDos, 0, "SUB\xFF" "DOC\xFF", "README.TXT", 0xBE01, '\0'),
                Entry(1, "-lh5-", 13, 700, kYearEndDos, 0, "", "LONGFILENAME", 0x4CDA, '\0'),
            }));
}

// Level 2 stamps are seconds since 1970 and are kept that way: 796726860 is 1995-04-01 09:01:00
// UTC, the moment that levels 0 and 1 hold in DOS form.
TEST(ReadArchive, RealLevel2Archive) {
  EXPECT_EQ(WalkFile(std::filesystem::path(MIRUN_INSPECT_DATA) / "lv2.lzh"),
            Described({
                Entry(2, "-lh5-", 518, 1092, 796726860, 0, "", "NUMBERS.TXT", 0xEE59, '\0'),
                Entry(2, "-lh0-", 7, 7, 951868798, 0, "", "HELLO.TXT", 0xE0D9, '\0'),
                Entry(2, "-lh0-", 13, 13, 951868798, 0, "SUB\xFF" "DOC\xFF", "README.TXT", 0xBE01, '\0'),
                Entry(2, "-lh5-", 13, 700, 1735648496, 0, "", "LONGFILENAME", 0x4CDA, '\0'),
            }));
}

// Every cut of the archive lists the members whose headers lie whole before
// the cut, through the bytes and through a file.
void ExpectEveryCutKeepsTheMembersWhoseHeadersAreWhole(const std::string& name, const Bytes& whole) {
  std::vector<std::string> all = Walk(whole);
  ScratchDir dir;
  std::size_t previous = 0;
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::string> got = Walk(cut);
    ASSERT_GE(got.size(), previous) << name << " cut at " << n;
    ASSERT_LE(got.size(), all.size());
    ASSERT_EQ(got, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(got.size())))
        << name << " cut at " << n;
    previous = got.size();
    if (n % 7 == 0 || n + 1 >= whole.size()) {
      WriteBytesToFile(dir / "CUT.LZH", cut);
      ASSERT_EQ(WalkFile(dir / "CUT.LZH"), got) << name << " cut at " << n;
    }
  }
  // Without the end marker every member is still there.
  EXPECT_EQ(previous, all.size());
  Bytes noMarker(whole.begin(), whole.end() - 1);
  EXPECT_EQ(Walk(noMarker), all) << name;
}

TEST(ReadArchive, EveryCutOfARealArchiveKeepsTheMembersWhoseHeadersAreWhole) {
  for (const char* name : {"lv0.lzh", "lv1.lzh", "lv2.lzh", "twelve.lzh"}) {
    ExpectEveryCutKeepsTheMembersWhoseHeadersAreWhole(name, DataFile(name));
  }
}

TEST(ReadArchive, Level0NameIsSplitIntoPathAndAnEightThreeName) {
  struct Case {
    std::string stored, path, name;
  };
  // The path runs up to and including the last backslash or colon, and the rest is cut to eight
  // characters plus three. In the last case the path is cut at 67 characters, 10 + 1 + 56, and so
  // loses its closing backslash.
  const Case cases[] = {
      {"SUB\\DOC\\README.TXT", "SUB\\DOC\\", "README.TXT"},
      {"LONGFILENAME.TEXT", "", "LONGFILE.TEX"},
      {"A:X.DOC", "A:", "X.DOC"},
      {"\x95\\.TXT", "", "\x95\\.TXT"},  // 5Ch as the second byte of a double-byte character
      {"", "", ""},
      {std::string(10, 'D') + "\\" + std::string(70, 'E') + "\\F.C", std::string(10, 'D') + "\\" +
           std::string(56, 'E'), "F.C"},
  };
  for (const Case& c : cases) {
    LhaMember m;
    m.level = 0;
    m.name = c.stored;
    m.data = {1, 2, 3};
    m.stamp = 0x12345678;
    m.attribute = 0x21;
    m.method = "-lz4-";
    EXPECT_EQ(Walk(ArchiveBytes({m})),
              Described({Entry(0, "-lz4-", 3, 3, 0x12345678, 0x21, c.path, c.name, 0x1234, ' ')}))
        << Hex(c.stored);
  }
}

TEST(ReadArchive, Level1ExtensionsSetNamePathAndAttributeAndAreTakenFromTheSkipSize) {
  LhaMember commented;
  commented.level = 1;
  commented.name = "BASE.TXT";
  commented.data = Bytes(40, 0xAA);
  commented.osId = 'U';
  // Differs from the 40 data bytes, to show that the original size is read from the header and not
  // derived.
  commented.originalSize = 99;
  commented.stamp = kLeapDos;
  // An extension takes three bytes besides its data, for its type and the size of the next one:
  // 200 + 3 and 8 + 3. A third value of nullopt leaves the announced size to the builder.
  commented.extensions = {{0x3F, Bytes(200, 'c'), std::nullopt}, DirectoryExtension("DIR\xFFSUB\xFF")};
  LhaMember renamed = commented;
  // The attribute is stored low byte first, so 23h 01h reads as 0123h. Type 00h doesn't replace
  // the CRC, which stays 1234h.
  renamed.extensions = {NameExtension("RENAMED.DOC"), {0x40, {0x23, 0x01}, std::nullopt},
                        {0x00, {0x55, 0x66}, std::nullopt}};
  // Extensions without data bytes: the empty texts become Name and Path.
  LhaMember emptied = commented;
  // Two directory extensions: the later, empty one replaces "DIR".
  emptied.extensions = {DirectoryExtension("DIR\xFF"), DirectoryExtension(""), NameExtension("")};
  // Skip size 40 + 203 + 11; PackedSize is the data alone.
  EXPECT_EQ(Walk(ArchiveBytes({commented, renamed, emptied})),
            Described({
                Entry(1, "-lh0-", 40, 99, kLeapDos, 0, "DIR\xFFSUB\xFF", "BASE.TXT", 0x1234, 'U'),
                Entry(1, "-lh0-", 40, 99, kLeapDos, 0x0123, "", "RENAMED.DOC", 0x1234, 'U'),
                Entry(1, "-lh0-", 40, 99, kLeapDos, 0, "", "", 0x1234, 'U'),
            }));
}

TEST(ReadArchive, Level2NameOnlyFromItsExtension) {
  LhaMember plain;
  plain.level = 2;
  plain.data = Bytes(5, 1);
  // Negative on purpose: the stamp is passed on as a signed number.
  plain.stamp = -5;
  plain.osId = 'U';
  LhaMember named = plain;
  // The attribute has a single data byte here and is still taken, as 0002h.
  named.extensions = {{0x00, {1, 2}, std::nullopt}, NameExtension("NAMED.LZH"),
                      DirectoryExtension("a\xFF" "b\xFF"), {0x40, {0x02}, std::nullopt}};
  EXPECT_EQ(Walk(ArchiveBytes({plain, named})),
            Described({
                Entry(2, "-lh0-", 5, 5, -5, 0, "", "", 0x1234, 'U'),
                Entry(2, "-lh0-", 5, 5, -5, 0x02, "a\xFF" "b\xFF", "NAMED.LZH", 0x1234, 'U'),
            }));
}

// LHA for OS-9/68k (OS id 'K') stores a level-2 header's total size without
// its own two bytes: such a header is read two bytes longer, and the next
// member is found after it. Other OS ids and levels keep their sizes.
TEST(ReadArchive, Os9Level2HeaderIsTwoBytesLongerThanItsSize) {
  LhaMember os9 = Os9Member();
  os9.method = "-lh5-";
  os9.extensions = {NameExtension("OS9FILE.TXT"), DirectoryExtension("SRC\xFF"),
                    {0x40, {0x21, 0}, std::nullopt}};
  os9.data = Bytes(30, 'k');
  os9.originalSize = 77;
  os9.stamp = 796694400;
  LhaMember os9Bare = os9;  // without extensions: the size field says 24
  os9Bare.extensions = {};
  os9Bare.data = Bytes(3, 'b');
  LhaMember dos;
  dos.level = 2;
  dos.extensions = {NameExtension("DOS.TXT")};
  dos.data = Bytes(4, 'd');
  LhaMember level1;
  level1.level = 1;
  level1.osId = 'K';
  level1.name = "LEVEL1.K";
  level1.extensions = {DirectoryExtension("L1\xFF")};
  level1.data = Bytes(6, 'l');
  Bytes archive = ArchiveBytes({os9, dos, os9Bare, level1, os9});
  const std::vector<std::string> expected = Described({
      Entry(2, "-lh5-", 30, 77, 796694400, 0x21, "SRC\xFF", "OS9FILE.TXT", 0x1234, 'K'),
      Entry(2, "-lh0-", 4, 4, 0, 0, "", "DOS.TXT", 0x1234, 'M'),
      Entry(2, "-lh5-", 3, 77, 796694400, 0, "", "", 0x1234, 'K'),
      Entry(1, "-lh0-", 6, 6, 0, 0, "L1\xFF", "LEVEL1.K", 0x1234, 'K'),
      Entry(2, "-lh5-", 30, 77, 796694400, 0x21, "SRC\xFF", "OS9FILE.TXT", 0x1234, 'K'),
  });
  EXPECT_EQ(Walk(archive), expected);
  ScratchDir dir;
  WriteBytesToFile(dir / "OS9.LZH", archive);
  EXPECT_EQ(WalkFile(dir / "OS9.LZH"), expected);
  ExpectEveryCutKeepsTheMembersWhoseHeadersAreWhole("OS-9 archive", archive);

  // The same short size under any other OS id: its chain runs past the
  // header, and the member is dropped.
  for (char osId : {'M', 'U', 'k', '9'}) {
    LhaMember other = os9;
    other.osId = osId;
    EXPECT_EQ(Walk(ArchiveBytes({dos, other, dos})), std::vector<std::string>{expected[1]}) << osId;
  }

  // A header whose chain ends at its stored size, where the file ends: the
  // two bytes an OS id 'K' adds lie past the end, so that member is cut short.
  LhaMember atEnd = dos;
  atEnd.data = {};
  LhaMember os9AtEnd = atEnd;
  os9AtEnd.osId = 'K';
  EXPECT_EQ(Walk(ArchiveBytes({dos, atEnd}, false)).size(), 2u);
  EXPECT_EQ(Walk(ArchiveBytes({dos, os9AtEnd}, false)).size(), 1u);
  Bytes withTheTwoBytes = ArchiveBytes({dos, os9AtEnd}, false);
  Append(withTheTwoBytes, {0, 0});
  EXPECT_EQ(Walk(withTheTwoBytes).size(), 2u);
}

// The name field holds 12 characters and the path field 67. The limits apply to the name in the
// header and to extension texts alike.
TEST(ReadArchive, LongNamesAndPathsAreCutToTheirFields) {
  LhaMember one;
  one.level = 1;
  one.name = "ABCDEFGHIJKLMNOPQRST";
  LhaMember two;
  two.level = 2;
  two.extensions = {NameExtension(std::string(300, 'n')), DirectoryExtension(std::string(1000, 'p'))};
  std::vector<std::string> got = Walk(ArchiveBytes({one, two}));
  EXPECT_EQ(got, Described({
                     Entry(1, "-lh0-", 0, 0, 0, 0, "", "ABCDEFGHIJKL", 0x1234, 'M'),
                     Entry(2, "-lh0-", 0, 0, 0, 0, std::string(67, 'p'), std::string(12, 'n'), 0x1234, 'M'),
                 }));
}

// A file that is not taken for an archive, and walks that end early.
TEST(ReadArchive, ProbeAndQuietEnds) {
  LhaMember good;
  good.level = 2;
  good.extensions = {NameExtension("GOOD.TXT")};
  good.data = Bytes(30, 'g');
  const std::string goodLine = Describe(Entry(2, "-lh0-", 30, 30, 0, 0, "", "GOOD.TXT", 0x1234, 'M'));

  LhaMember level3 = good;
  level3.levelByte = 3;
  // Only the low byte of the 16-bit header size comes first, and for 0100h that is 0.
  LhaMember size256 = good;  // 26 + 3 + 8 + 219 = 256: its first byte reads as the end marker
  size256.extensions.push_back({0x3F, Bytes(216, 'x'), std::nullopt});
  LhaMember tiny = good;
  // The third value overrides the announced size. With type and next size an extension needs at
  // least 3, so 2 and 1 can't be right.
  tiny.extensions = {{0x3F, {}, std::uint16_t{2}}};
  LhaMember zeroExtension = good;
  zeroExtension.extensions = {{0x3F, {}, std::uint16_t{1}}};
  // H is 26 + 11 = 37, so the next header would be at p - 63. Following it could make the walk go
  // round forever.
  LhaMember backwards = good;  // next header at p + H - 100: not beyond p
  backwards.packedField = -100;
  LhaMember level0Back;
  level0Back.level = 0;
  level0Back.name = "X";
  level0Back.packedField = -25;  // next header at p + 23 + 2 - 25 = p
  LhaMember level1Back;
  level1Back.level = 1;
  level1Back.name = "X";
  level1Back.packedField = -28;  // q + S = p + 28 - 28
  LhaMember outside = good;      // data announced far past the end of the file
  outside.packedField = 0x7FFFFFFF;
  // Has its own name because its packed size differs from goodLine, which the loop below demands
  // of each GOOD.TXT line.
  outside.extensions = {NameExtension("FAR.TXT")};
  LhaMember pastHeader = good;   // its name extension ends one byte past the header
  // Announces 36 bytes where the extension needs 37.
  pastHeader.headerSizeField = 26 + 11 - 1;
  LhaMember level1PastSkip;      // extensions of 13 bytes in a skip size of 12
  level1PastSkip.level = 1;
  level1PastSkip.name = "X";
  level1PastSkip.extensions = {{0x3F, Bytes(10, 'c'), std::nullopt}};
  level1PastSkip.packedField = 12;
  // Extensions are subtracted from the skip size to get the packed size: 13 - 13 = 0 is valid,
  // while 12 - 13 would be negative.
  LhaMember level1FillsSkip = level1PastSkip;  // exactly filling it: packed size 0
  level1FillsSkip.packedField = 13;

  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t count;
  };
  // 4Dh reads as a header size of 77 and the zero at the level byte as level 0. The next header
  // would be at 77 + 2 = 79, past the 64 bytes, so the walk ends with one member.
  Bytes exe(64, 0);
  exe[0] = 'M';
  exe[1] = 'Z';
  Bytes zeroFirst = ArchiveBytes({good});
  zeroFirst[0] = 0;
  // Where a bad member stands between two good ones, the count of 1 shows that the walk stops
  // there and doesn't look for the next header.
  const Case cases[] = {
      {"empty", {}, 0},
      {"one byte", {0x20}, 0},
      {"24 bytes", Bytes(24, 0x16), 0},
      {"first byte 0", zeroFirst, 0},
      {"level 3 first", ArchiveBytes({level3}), 0},
      {"level 3 second", ArchiveBytes({good, level3, good}), 1},
      {"header of 256 bytes", ArchiveBytes({good, size256, good}), 1},
      {"extension of 2 bytes", ArchiveBytes({good, tiny, good}), 1},
      {"extension of 1 byte", ArchiveBytes({zeroExtension, good}), 0},
      {"level 2 next header before it", ArchiveBytes({good, backwards, good}), 1},
      {"level 0 next header at its start", ArchiveBytes({good, level0Back}), 1},
      {"level 1 next header at its start", ArchiveBytes({level1Back}), 0},
      {"data past the end", ArchiveBytes({good, outside}), 2},
      {"level 2 extension past the header size", ArchiveBytes({good, pastHeader, good}), 1},
      {"level 1 extensions past the skip size", ArchiveBytes({good, level1PastSkip, good}), 1},
      {"level 1 extensions filling the skip size", ArchiveBytes({level1FillsSkip, good}), 2},
      {"EXE taken for level 0", exe, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = Walk(c.bytes);
    EXPECT_EQ(got.size(), c.count) << c.what;
    for (const std::string& line : got) {
      if (line.find("GOOD.TXT") != std::string::npos) {
        EXPECT_EQ(line, goodLine) << c.what;
      }
    }
  }
  // The length is given because a string made from the bare literal would end at its first zero.
  EXPECT_EQ(Walk(exe), Described({Entry(0, std::string("\0\0\0\0\0", 5), 0, 0, 0, 0, "", "", 0, ' ')}));
  EXPECT_EQ(Walk(ArchiveBytes({level1FillsSkip}))[0],
            Describe(Entry(1, "-lh0-", 0, 0, 0, 0, "", "X", 0x1234, 'M')));
  // The announced size is reported although the file is shorter: a member counts once its header
  // is whole, whether or not its data is there.
  EXPECT_EQ(Walk(ArchiveBytes({good, outside}))[1],
            Describe(Entry(2, "-lh0-", 0x7FFFFFFF, 30, 0, 0, "", "FAR.TXT", 0x1234, 'M')));
}

TEST(ReadArchive, HeadersCutShortDropTheirMember) {
  LhaMember good;
  good.level = 1;
  good.name = "KEEP.TXT";
  LhaMember commented = good;
  commented.name = "CUT.TXT";
  commented.extensions = {{0x3F, Bytes(300, 'c'), std::nullopt}, DirectoryExtension("D\xFF")};
  Bytes whole = ArchiveBytes({good, commented});
  // From this offset the base header takes 27 + 7 = 34 bytes. The comment's data lies at 35 to 334
  // and the directory's two bytes at 338 and 339, so a cut at 339 loses the FFh.
  std::size_t second = MemberBytes(good).size();
  // Cut in the base header, in the comment's data, in the directory's data,
  // and before the last size field.
  for (std::size_t cut : {second + 10, second + 40, second + 339, whole.size() - 2}) {
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<std::string> got = Walk(bytes);
    ASSERT_EQ(got.size(), 1u) << cut;
    EXPECT_NE(got[0].find("[KEEP.TXT]"), std::string::npos);
  }
  EXPECT_EQ(Walk(whole).size(), 2u);
}

TEST(ReadArchive, TableHoldsThreeHundredMembers) {
  // One more than the table holds; the last is dropped without an error.
  std::vector<LhaMember> members(301);
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i].level = static_cast<int>(i % 3);
    members[i].name = "M" + std::to_string(i + 1);
    // Level 2 has no name in its base header, so the name is given in both places and all three
    // levels can be checked alike.
    members[i].extensions = {NameExtension("M" + std::to_string(i + 1))};
    members[i].data = Bytes(i % 5, 0x33);
  }
  ScratchDir dir;
  WriteBytesToFile(dir / "MANY.LZH", ArchiveBytes(members));
  ASSERT_EQ(ReadArchive((dir / "MANY.LZH").string()), 300);
  for (int i = 1; i <= 300; ++i) {
    ArchiveEntry e = NextArchiveEntry();
    ASSERT_EQ(e.Name, "M" + std::to_string(i));
    ASSERT_EQ(e.Level, (i - 1) % 3);
    ASSERT_EQ(e.PackedSize, (i - 1) % 5);
  }
  // Past the members read: cleared entries.
  EXPECT_EQ(Describe(NextArchiveEntry()), Describe(ArchiveEntry{}));
  EXPECT_EQ(Describe(NextArchiveEntry()), Describe(ArchiveEntry{}));
}

TEST(ReadArchive, FileReadThroughItsWindowMatchesTheBytes) {
  // Members larger than the read window, with headers that straddle it.
  std::vector<LhaMember> members;
  for (int i = 0; i < 40; ++i) {
    LhaMember m;
    m.level = i % 3;
    m.name = "F" + std::to_string(i);
    m.extensions = {NameExtension("F" + std::to_string(i)),
                    {0x3F, Bytes(static_cast<std::size_t>(100 * i), 'c'), std::nullopt}};
    // The growing sizes put the headers at changing offsets against the window.
    m.data = Bytes(static_cast<std::size_t>(997 * i + 8190), static_cast<std::uint8_t>(i));
    members.push_back(m);
  }
  Bytes bytes = ArchiveBytes(members);
  ScratchDir dir;
  WriteBytesToFile(dir / "BIG.LZH", bytes);
  std::vector<std::string> fromMemory = Walk(bytes);
  ASSERT_EQ(fromMemory.size(), 40u);
  EXPECT_EQ(WalkFile(dir / "BIG.LZH"), fromMemory);
}

// Failing to open is not an error to the caller: the count is 0, as for an empty file.
TEST(ReadArchive, FileThatCannotBeOpenedHasNoMembers) {
  ScratchDir dir;
  EXPECT_EQ(ReadArchive((dir / "MISSING.LZH").string()), 0);
  EXPECT_EQ(ReadArchive(dir.path().string()), 0);  // a directory
}

TEST(ReadAt, OneGateRefusesWhatDoesNotFit) {
  Bytes bytes(10, 7);
  ByteSource source = MemorySource(bytes);
  EXPECT_TRUE(ReadAt(source, 0, 10));
  // Reading nothing at the very end is allowed; one byte further, at 11, even that is refused.
  EXPECT_TRUE(ReadAt(source, 10, 0));
  EXPECT_FALSE(ReadAt(source, 1, 10));
  EXPECT_FALSE(ReadAt(source, -1, 1));
  EXPECT_FALSE(ReadAt(source, 11, 0));
  // Adding 2 to this offset would overflow, so the check can't be a plain comparison of the sum.
  EXPECT_FALSE(ReadAt(source, INT64_MAX, 2));
  // 5 + SIZE_MAX wraps round to 4, which would seem to fit in 10 bytes.
  EXPECT_FALSE(ReadAt(source, 5, SIZE_MAX));
}

}  // namespace
