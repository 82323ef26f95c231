// make_sample_host DIR: writes a small host tree for trying the four programs.
//
// DIR holds the host's drive C: run the programs with MIRUN_DRIVE_C=DIR,
// BBSMES and BBSTXT set to C:\BBS\ and the current directory DIR/BBS, where the
// configuration, the user ID file IDS.BBS and the file lists files<nn>.bbs lie.
// The configuration names every board directory on drive C: (C:\BBS\F01\ ...).
//
// DIR must be missing, empty, or a tree that this program wrote before (it
// holds the marker file); such a tree is emptied and written afresh. Every
// byte written is fixed, so two runs give the same tree.
#include <sys/xattr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/number_text.h"
#include "records/byte_fields.h"
#include "records/config_records.h"
#include "records/file_entry.h"
#include "records/user_record.h"
#include "tools/host_writer.h"
#include "tools/lha_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerName = ".mirun-sample-host";
constexpr std::string_view kMarkerText =
    "A sample host tree written by make_sample_host; it may be removed and written again.\n";
// The host's base directory below the drive: C:\BBS\.
constexpr std::string_view kBaseName = "BBS";

// ---------------------------------------------------------------------------
// Small helpers

// Shift-JIS bytes of a UTF-8 text.
std::string Sj(std::string_view utf8) { return ToSjis(utf8); }

// A Shift-JIS text file of DOS lines: "\n" becomes CR LF.
Bytes DosText(std::string_view utf8) {
  std::string sjis = Sj(utf8);
  Bytes out;
  for (char c : sjis) {
    if (c == '\n') out.push_back('\r');
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// Deterministic filler for binary data files.
Bytes PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : out) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return out;
}

// Marks a stored file with the DOS archive attribute, as uploads on the host
// carry it. Where the file system keeps no extended attributes it stays unset.
void SetArchiveAttribute(const fs::path& path) {
  static constexpr char kValue[] = "0x20";  // with its NUL byte
  (void)::setxattr(path.c_str(), "user.DOSATTRIB", kValue, sizeof kValue, 0);
}

// ---------------------------------------------------------------------------
// LHA archives, stored method -lh0-

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Unix time of a local time in Japan (nine hours ahead of UTC).
std::uint32_t UnixStampFromJst(const LocalTime& t) {
  std::int64_t seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                         t.minute * 60 + t.second - 9 * 3600;
  return static_cast<std::uint32_t>(seconds);
}

struct Member {
  std::string name;       // Shift-JIS
  std::string directory;  // "\"-separated, ending with "\"; empty for none
  Bytes data;
  LocalTime time;
};

// A directory as the extension headers keep it: FFh separators, FFh at the end.
std::string ExtensionPath(std::string_view directory) {
  std::string out(directory);
  for (char& c : out) {
    if (c == '\\') c = '\xFF';
  }
  return out;
}

// A stored (-lh0-) member as an MS-DOS archiver writes it, with its checksum
// and CRCs. Level 0 keeps the directory in the name, level 1 in an extension
// header; level 2 keeps every name in extension headers, a Unix stamp, and the
// CRC of its whole header.
LhaMember StoredMember(int level, const Member& m) {
  LhaMember out;
  out.level = level;
  out.method = "-lh0-";
  out.data = m.data;
  out.crc = LhaCrc16(m.data);
  out.attribute = 0x20;
  out.osId = 'M';
  out.headerChecksum = true;
  const LocalTime& t = m.time;
  if (level == 0) {
    out.name = m.directory + m.name;
    out.stamp = DosStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
  } else if (level == 1) {
    out.name = m.name;
    out.stamp = DosStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (!m.directory.empty()) out.extensions.push_back(DirectoryExtension(ExtensionPath(m.directory)));
  } else {
    out.stamp = static_cast<std::int32_t>(UnixStampFromJst(t));
    out.extensions.push_back({0x00, Bytes(2, 0), std::nullopt});  // the header's CRC
    out.extensions.push_back(NameExtension(m.name));
    if (!m.directory.empty()) out.extensions.push_back(DirectoryExtension(ExtensionPath(m.directory)));
    out.extensions.push_back({0x40, Bytes{0x20, 0x00}, std::nullopt});  // MS-DOS attribute
    out.headerCrc = true;
    out.padZeroSizeByte = true;
  }
  return out;
}

// A whole archive: the members of one header level and the end marker.
Bytes Archive(int level, const std::vector<Member>& members) {
  std::vector<LhaMember> stored;
  for (const Member& m : members) stored.push_back(StoredMember(level, m));
  return ArchiveBytes(stored);
}

// ---------------------------------------------------------------------------
// Other stored files

// A small DOS program in EXE form that prints its message: a 32-byte header,
// then the code at offset 32. The entry point lies after the message, so that
// the byte at offset 20 (the low byte of IP) is not taken for an archive level.
Bytes DosExe(std::string_view message) {
  Bytes code;
  PutText(code, message);
  PutText(code, "\r\n$");
  while (code.size() % 16 != 0) code.push_back(0);
  const auto entry = static_cast<std::uint16_t>(code.size());
  const Bytes program = {
      0x0E,              // push cs
      0x1F,              // pop ds
      0xBA, 0x00, 0x00,  // mov dx, 0 (the message)
      0xB4, 0x09,        // mov ah, 9
      0xCD, 0x21,        // int 21h
      0xB8, 0x00, 0x4C,  // mov ax, 4C00h
      0xCD, 0x21,        // int 21h
  };
  Append(code, program);
  const std::size_t headerSize = 32;
  const std::size_t fileSize = headerSize + code.size();
  const auto codeParagraphs = static_cast<std::uint16_t>((code.size() + 15) / 16);
  Bytes h;
  PutText(h, "MZ");
  PutU16(h, static_cast<std::uint16_t>(fileSize % 512));        // bytes in the last page
  PutU16(h, static_cast<std::uint16_t>((fileSize + 511) / 512));  // pages
  PutU16(h, 0);                                                  // relocations
  PutU16(h, static_cast<std::uint16_t>(headerSize / 16));       // header paragraphs
  PutU16(h, 0x0010);                                             // minimum extra paragraphs
  PutU16(h, 0xFFFF);                                             // maximum extra paragraphs
  PutU16(h, codeParagraphs);                                     // SS
  PutU16(h, 0x0100);                                             // SP
  PutU16(h, 0);                                                  // checksum
  PutU16(h, entry);                                              // IP
  PutU16(h, 0);                                                  // CS
  PutU16(h, 0x001C);                                             // relocation table
  PutU16(h, 0);                                                  // overlay
  h.resize(headerSize, 0);
  Append(h, code);
  return h;
}

// A small DOS program in COM form (loaded at 100h) that prints its message.
Bytes DosCom(std::string_view message) {
  Bytes out = {
      0xBA, 0x0B, 0x01,  // mov dx, 10Bh (the message)
      0xB4, 0x09,        // mov ah, 9
      0xCD, 0x21,        // int 21h
      0xB8, 0x00, 0x4C,  // mov ax, 4C00h
      0xCD, 0x21,        // int 21h
  };
  // The message follows the code.
  out[1] = static_cast<std::uint8_t>((0x100 + out.size()) & 0xFF);
  out[2] = static_cast<std::uint8_t>((0x100 + out.size()) >> 8);
  PutText(out, message);
  PutText(out, "\r\n$");
  return out;
}

// An image-like binary: a signature, the machine and the artist in fixed fields,
// a comment ended by Ctrl-Z, then data. The text fields cover offsets 0..29, so
// the byte at 20 is never taken for an archive's header level.
Bytes ImageFile(std::string_view signature, std::string_view artist, std::string_view comment,
                std::size_t size, std::uint32_t seed) {
  Bytes out;
  PutText(out, signature);
  PutText(out, "PC98");
  std::string artistField(artist);
  artistField.resize(18, ' ');
  PutText(out, artistField);
  PutText(out, comment);
  out.push_back(0x1A);
  Bytes data = PseudoRandomBytes(size > out.size() ? size - out.size() : 0, seed);
  Append(out, data);
  return out;
}

// ---------------------------------------------------------------------------
// Configuration

struct BoardFields {
  const char* title;  // UTF-8
  std::int16_t levelA;
  std::int16_t levelB;
  const char* directory;  // as the host keeps it, drive C:
};

// boards.cfg: board 0 and a dozen boards.
const std::array<BoardFields, 13> kBoards = {{
    {"システム連絡", 0, 0, "C:\\BBS\\B00\\"},
    {"総合掲示板", 1, 1, "C:\\BBS\\B01\\"},
    {"初心者質問箱", 0, 1, "C:\\BBS\\B02\\"},
    {"パソコン通信", 1, 2, "C:\\BBS\\B03\\"},
    {"ゲーム談話室", 2, 2, "C:\\BBS\\B04\\"},
    {"音楽の部屋", 1, 1, "C:\\BBS\\B05\\"},
    {"鉄道ファン", 2, 3, "C:\\BBS\\B06\\"},
    {"料理とグルメ", 1, 1, "C:\\BBS\\B07\\"},
    {"旅行記", 1, 1, "C:\\BBS\\B08\\"},
    {"プログラミング", 3, 3, "C:\\BBS\\B09\\"},
    {"アニメ・漫画", 2, 2, "C:\\BBS\\B10\\"},
    {"（未使用）", 99, 99, "C:\\BBS\\B11\\"},
    {"シスオペ会議室", 9, 9, "C:\\BBS\\B12\\"},
}};

struct FileBoardFields {
  BoardFields board;
  const char* shortName;  // padded to the 9 characters that the board prompt compares
};

// fboards.cfg: file boards 1..5.
const std::array<FileBoardFields, 5> kFileBoards = {{
    {{"ツール・ユーティリティ", 1, 1, "C:\\BBS\\F01\\"}, "TOOLS    "},
    {{"フリーソフト・ゲーム", 1, 1, "C:\\BBS\\F02\\"}, "GAMES    "},
    {{"ＣＧ・画像", 2, 2, "C:\\BBS\\F03\\"}, "GRAPHICS "},
    {{"文書・テキスト", 0, 1, "C:\\BBS\\F04\\"}, "DOCS     "},
    {{"音楽データ", 3, 3, "C:\\BBS\\F05\\"}, "MUSIC    "},
}};

// dbso.cfg: DBSO boards 1..3, each with its DBSO<nn>.CFG.
const std::array<BoardFields, 3> kDbsoBoards = {{
    {"ソフトウェア紹介", 1, 1, "C:\\BBS\\D01\\"},
    {"書籍データベース", 2, 2, "C:\\BBS\\D02\\"},
    {"イベント情報", 0, 0, "C:\\BBS\\D03\\"},
}};

// The Linux directory of a configuration directory text C:\BBS\X\ below the root.
fs::path BoardPath(const fs::path& root, std::string_view directory) {
  fs::path path = root;
  std::string_view rest = directory.substr(3);  // after "C:\"
  while (!rest.empty()) {
    std::size_t cut = rest.find('\\');
    path /= std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  return path;
}

Bytes BoardRecordBytes(const BoardFields& b, std::string_view shortName) {
  return BoardBytes(Sj(b.title), b.levelA, b.levelB, b.directory, shortName);
}

void WriteDefine(const fs::path& base) {
  Bytes define(kDefineRecordSize, 0);
  // The host's own settings lie in the opaque bytes; its name stands at the front.
  StoreText(define, 0, 40, Sj("ＭＩＲＵＮ　サンプル局"));
  StoreU16(define, kDefineIdLength, 8);
  StoreU8(define, kDefineShowExtraName, 1);
  WriteBytesToFile(base / "define.cfg", define);
}

// channel.cfg: four lines with a label, modem texts and a few pairs.
void WriteChannels(const fs::path& base) {
  constexpr std::size_t kLabel = 2, kLabelMax = 5, kTexts = 10, kTextMax = 80;
  constexpr std::size_t kPairTexts = 259, kPairTextMax = 16, kPairCodes = 599, kPairCodeMax = 4;
  Bytes all;
  for (int channel = 1; channel <= 4; ++channel) {
    Bytes r(kChannelRecordSize, 0);
    r[0] = 1;
    r[1] = static_cast<std::uint8_t>(channel == 4 ? 2 : 1);
    StoreText(r, kLabel, kLabelMax, "CH" + std::to_string(channel));
    StoreU16(r, 8, static_cast<std::uint16_t>(channel == 4 ? 9600 : 2400));
    StoreText(r, kTexts, kTextMax, "ATZ");
    StoreText(r, kTexts + 81, kTextMax, "AT&F&C1&D2S0=1");
    StoreText(r, kTexts + 162, kTextMax, "ATH");
    const std::array<std::pair<const char*, const char*>, 3> pairs = {{
        {"一般", "G"}, {"会員", "M"}, {"ゲスト", "GST"},
    }};
    for (std::size_t j = 0; j < pairs.size(); ++j) {
      StoreText(r, kPairTexts + 17 * j, kPairTextMax, Sj(pairs[j].first));
      StoreText(r, kPairCodes + 5 * j, kPairCodeMax, pairs[j].second);
    }
    r[kChannelPairCount] = static_cast<std::uint8_t>(pairs.size());
    Append(all, r);
  }
  WriteBytesToFile(base / "channel.cfg", all);
}

void WriteBoards(const fs::path& root, const fs::path& base) {
  Bytes boards;
  for (const BoardFields& b : kBoards) {
    Append(boards, BoardRecordBytes(b, {}));
    fs::create_directories(BoardPath(root, b.directory));
  }
  WriteBytesToFile(base / "boards.cfg", boards);

  Bytes fileBoards;
  for (const FileBoardFields& f : kFileBoards) {
    Append(fileBoards, BoardRecordBytes(f.board, f.shortName));
    fs::create_directories(BoardPath(root, f.board.directory) / "MESS");
  }
  WriteBytesToFile(base / "fboards.cfg", fileBoards);

  Bytes dbso;
  for (std::size_t i = 0; i < kDbsoBoards.size(); ++i) {
    const BoardFields& d = kDbsoBoards[i];
    Bytes r = BoardRecordBytes(d, {});
    r.resize(kDbsoRecordSize, 0);
    StoreText(r, 88, 41, std::to_string(12 * (i + 1)));
    Append(dbso, r);
    // DBSO<nn>.CFG: a few 24-byte entries of the host's own.
    fs::path dir = BoardPath(root, d.directory);
    fs::create_directories(dir);
    Bytes entries;
    for (int e = 1; e <= 3 + static_cast<int>(i); ++e) {
      Bytes entry(kDbsoEntrySize, 0);
      StoreText(entry, 0, 12, Sj("項目") + std::to_string(e));
      StoreU16(entry, 14, static_cast<std::uint16_t>(e * 10));
      Append(entries, entry);
    }
    WriteBytesToFile(dir / ("DBSO" + ZeroPad(static_cast<std::uint16_t>(i + 1), 2) + ".CFG"),
                     entries);
  }
  WriteBytesToFile(base / "dbso.cfg", dbso);
}

void WriteOtherConfiguration(const fs::path& base) {
  fs::create_directories(base / "txt");
  WriteBytesToFile(base / "txt" / "BSTAT.CFG", Bytes(kBoardStatusRecordSize, 0));
  WriteBytesToFile(base / "sleep.cfg", Bytes(kSleepRecordSize, 0));
}

// ---------------------------------------------------------------------------
// Users

struct SampleUser {
  const char* id;  // UTF-8
  std::uint8_t level;
  const char* extraName;  // UTF-8
  std::vector<int> boards;
  std::vector<int> fileBoards;
  std::vector<int> dbsoBoards;
};

// IDS.BBS in registration order: the sysop first, the newest (unconfirmed,
// level 0) registrations last.
const std::vector<SampleUser> kUsers = {
    {"SYSOP", 9, "管理人", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, {1, 2, 3, 4, 5}, {1, 2, 3}},
    {"TAROU", 3, "山田太郎", {1, 2, 3, 4, 6, 9}, {1, 2, 3}, {1, 2}},
    {"HANAKO", 3, "鈴木花子", {1, 2, 5, 7, 8}, {1, 4}, {2}},
    {"KENJI", 2, "佐藤健二", {1, 3, 4, 6}, {1, 2}, {1}},
    {"MIDORI", 2, "高橋みどり", {1, 2, 5, 7}, {4}, {}},
    {"石川", 3, "石川五郎", {1, 3, 9, 10}, {1, 3}, {1}},
    {"NAOKI", 1, "田中直樹", {1, 2, 4}, {2}, {}},
    {"YUMI", 5, "伊藤由美", {1, 2, 3, 5, 7, 8, 12}, {1, 2, 3, 4, 5}, {1, 2, 3}},
    {"HIROSHI", 2, "渡辺浩", {1, 3, 9}, {1}, {1}},
    {"AKEMI", 1, "中村明美", {1, 2, 7}, {4}, {3}},
    {"さくら", 2, "小林さくら", {1, 5, 10}, {3}, {}},
    {"MAKOTO", 3, "加藤誠", {1, 3, 4, 9}, {1, 2}, {1, 2}},
    {"JUNKO", 1, "吉田順子", {1, 2, 8}, {}, {3}},
    {"TAKESHI", 4, "山本武", {1, 3, 4, 6, 9, 12}, {1, 2, 3, 5}, {1, 2}},
    {"Mika", 1, "松本美香", {1, 2, 5}, {4}, {}},
    {"SHIGERU", 2, "井上茂", {1, 6, 8}, {2}, {}},
    {"KAZUYA", 1, "木村和也", {1, 4, 10}, {2}, {1}},
    {"RIEKO", 2, "林理恵子", {1, 5, 7}, {4, 5}, {3}},
    {"OSAMU", 3, "清水修", {1, 3, 9}, {1, 3}, {1, 2}},
    {"のぞみ", 1, "山崎希", {1, 2, 10}, {3}, {}},
    {"TETSUYA", 2, "森哲也", {1, 4, 6}, {2}, {}},
    {"ERIKO", 1, "池田恵理子", {1, 7, 8}, {4}, {3}},
    {"SATOSHI", 0, "橋本聡", {1, 4}, {}, {}},
    {"NORIKO", 2, "阿部典子", {1, 2, 5}, {4}, {}},
    {"YOUSUKE", 1, "石井洋介", {1, 3, 9}, {1}, {1}},
    {"MASAMI", 2, "山下雅美", {1, 7, 8}, {3, 4}, {3}},
    {"DAISUKE", 1, "中島大輔", {1, 4, 10}, {2}, {}},
    {"TOMOKO", 3, "小川智子", {1, 2, 5, 9}, {1, 4}, {2}},
    {"鉄道屋", 1, "前田隆", {1, 6, 8}, {3}, {}},
    {"SHINJI", 1, "岡田真司", {1, 4, 6}, {2}, {}},
    {"KAORI", 2, "長谷川香織", {1, 2, 5, 7}, {4, 5}, {3}},
    {"YOSHIO", 1, "藤田義男", {1, 3}, {1}, {}},
    {"MAYUMI", 1, "後藤真由美", {1, 2, 7}, {4}, {}},
    {"KOUJI", 0, "近藤浩二", {1, 4}, {2}, {}},
    {"AYAKO", 0, "村上綾子", {1}, {}, {}},
    {"TAKUMI", 0, "遠藤拓海", {1}, {}, {}},
};

void WriteUsers(const fs::path& base) {
  std::vector<UserRecord> records;
  for (const SampleUser& u : kUsers) {
    UserRecord r;  // every byte of the host's own zero
    StoreText(r.bytes, kUserId, kUserIdMax, Sj(u.id));
    r.bytes[kUserLevel] = u.level;
    StoreText(r.bytes, kExtraName, kExtraNameMax, Sj(u.extraName));
    for (int k : u.boards) SetEntryBit(BoardEntries(r), static_cast<std::size_t>(k));
    for (int k : u.fileBoards) SetEntryBit(FileBoardEntries(r), static_cast<std::size_t>(k));
    for (int k : u.dbsoBoards) SetEntryBit(DbsoBoardEntries(r), static_cast<std::size_t>(k));
    records.push_back(r);
  }
  WriteBytesToFile(base / "IDS.BBS", RecordBytes(records));
}

// ENTRY.LST and EXCEPT.LST: one ID a line, in registration order.
void WriteListFiles(const fs::path& root) {
  auto dir = [&](std::string_view directory) { return BoardPath(root, directory); };
  // Railway fans: listed members only; a line in lower case still matches.
  WriteBytesToFile(dir(kBoards[6].directory) / "ENTRY.LST",
                   DosText("TAROU\nKENJI\n鉄道屋\nshinji\n"));
  // Games: everyone but the listed users.
  WriteBytesToFile(dir(kBoards[4].directory) / "EXCEPT.LST",
                   DosText("NAOKI\nSATOSHI\nKOUJI\n"));
  // Programming: both lists; ENTRY.LST decides.
  WriteBytesToFile(dir(kBoards[9].directory) / "ENTRY.LST",
                   DosText("MAKOTO\nTAKESHI\nOSAMU\nTOMOKO\n"));
  WriteBytesToFile(dir(kBoards[9].directory) / "EXCEPT.LST", DosText("KAZUYA\n"));
  // Sysop council: written by a DOS editor, ended with Ctrl-Z.
  Bytes council = DosText("YUMI\nTAKESHI\n");
  council.push_back(0x1A);
  WriteBytesToFile(dir(kBoards[12].directory) / "ENTRY.LST", council);
  // Games file board: everyone but one user.
  WriteBytesToFile(dir(kFileBoards[1].board.directory) / "EXCEPT.LST", DosText("KOUJI\n"));
}

// ---------------------------------------------------------------------------
// File boards

struct SampleEntry {
  std::string fileName;  // Shift-JIS; "!" first marks the entry deleted
  std::string uploader;  // UTF-8
  const char* date;      // yy-mm-dd
  Bytes data;            // the stored file; empty with dataMissing
  bool dataMissing = false;
  std::int32_t sizeDelta = 0;  // recorded Size minus the stored file's length
  std::string description;     // UTF-8; empty: no description file
  bool newMark = false;        // NumberMark
};

// Info: the uploader in 9 columns, then the date; the listing shows the uploader.
std::string InfoText(const SampleEntry& e) {
  std::string uploader = Sj(e.uploader);
  uploader.resize(9, ' ');
  return uploader + e.date;
}

FileEntry EntryRecord(const SampleEntry& e, int number) {
  FileEntry r;
  StoreText(r.bytes, kFileName, kFileNameMax, e.fileName);
  StoreText(r.bytes, kInfo, kInfoMax, InfoText(e));
  StoreU32(r.bytes, kSize,
           static_cast<std::uint32_t>(static_cast<std::int32_t>(e.data.size()) + e.sizeDelta));
  r.bytes[kNumberMark] = e.newMark ? 1 : 0;
  r.bytes[kEndMark] = 1;
  // The host's own bytes: a small value in them shows that the tools carry them.
  StoreU16(r.bytes, 39, static_cast<std::uint16_t>(number * 3));
  return r;
}

void WriteStoredFiles(const fs::path& dir, int number, const Bytes& data, bool dataMissing,
                      const std::string& description) {
  if (!dataMissing) {
    fs::path path = dir / StoredDataName(number);
    WriteBytesToFile(path, data);
    SetArchiveAttribute(path);
  }
  if (!description.empty()) {
    fs::path path = dir / "MESS" / StoredDescriptionName(number);
    WriteBytesToFile(path, DosText(description));
    SetArchiveAttribute(path);
  }
}

// The list files<nn>.bbs in the base directory and the stored files of its
// live entries in the board directory.
void WriteFileBoard(const fs::path& root, const fs::path& base, int board,
                    const std::vector<SampleEntry>& entries) {
  fs::path dir = BoardPath(root, kFileBoards[static_cast<std::size_t>(board - 1)].board.directory);
  std::vector<FileEntry> records;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SampleEntry& e = entries[i];
    int number = static_cast<int>(i) + 1;
    records.push_back(EntryRecord(e, number));
    if (e.fileName.front() != '!') {
      WriteStoredFiles(dir, number, e.data, e.dataMissing, e.description);
    }
  }
  WriteBytesToFile(base / ListName(board), RecordBytes(records));
}

void WriteToolsBoard(const fs::path& root, const fs::path& base) {
  const LocalTime t1{1995, 4, 1, 9, 1, 0};
  const LocalTime t2{1995, 6, 12, 21, 30, 14};
  const LocalTime t3{1996, 2, 29, 23, 59, 58};

  Bytes arctool = Archive(0, {
      {"ARCTOOL.DOC", "", DosText("書庫管理ツール ARCTOOL 取扱説明書\n\n起動: ARCTOOL [書庫名]\n"), t1},
      {"ARCTOOL.CFG", "", DosText("; ARCTOOL 設定ファイル\nEDITOR=VZ\nTEMP=C:\\TMP\n"), t1},
      {"README.TXT", "DOC\\", DosText("最初にお読みください。\n"), t1},
  });
  Bytes dirsort = Archive(1, {
      {"DIRSORT.DOC", "", DosText("ディレクトリ整列ツール\n使い方: DIRSORT [/R] [パス]\n"), t2},
      {"LIST.TXT", "SAMPLE\\", DosText("整列結果の例\nAUTOEXEC.BAT\nCONFIG.SYS\n"), t2},
  });
  Bytes kanjied = Archive(2, {
      {"KANJIED.DOC", "", DosText("漢字エディタ KANJIED\n全角・半角の混在した文書を編集します。\n"), t3},
      {Sj("説明.TXT"), "", DosText("うるう日に作った版です。\n"), t3},
      {"REI.TXT", "SAMPLE\\", DosText("例文：吾輩は猫である。名前はまだ無い。\n"), t3},
  });
  Bytes broken = Archive(0, {
      {"CONV.DOC", "", DosText("文字コード変換ツール\nシフトJIS と JIS を相互に変換します。\n"), t2},
      {"CONV.TBL", "", PseudoRandomBytes(600, 7), t2},
  });
  const std::size_t brokenFullSize = broken.size();
  broken.resize(brokenFullSize / 2);  // the upload broke off in the second member
  Bytes lost = Archive(0, {{"LOST.DOC", "", DosText("登録されていない書庫です。\n"), t1}});

  std::vector<SampleEntry> entries = {
      {"ARCTOOL.LZH", "TAROU", "95-04-01", arctool, false, 0,
       "書庫管理ツールです。\nLHA 形式の書庫を一覧します。\n", false},
      {"DIRSORT.LZH", "KENJI", "95-06-12", dirsort, false, 0,
       "ディレクトリを名前順に整列します。\n", false},
      {"KANJIED.LZH", "石川", "96-02-29", kanjied, false, 512,
       "漢字エディタ（転送が途中で切れたかもしれません）\n", false},
      {"!", "HANAKO", "95-07-01", {}, true, 0, "", false},
      {"HELLO.EXE", "MAKOTO", "95-08-15", DosExe("Hello from the sample host."), false, 0,
       "ＥＸＥ形式の小さなプログラムです。\n", false},
      {"BEEP.COM", "YUMI", "95-09-03", DosCom("Beep! (a tiny COM program)"), false, 0, "", false},
      {"READ.ME", "SYSOP", "95-09-10",
       DosText("ツール・ユーティリティのボードへようこそ。\nアップロードの前に説明文を用意してください。\n"),
       false, 0, "", false},
      {"OLDTOOL.LZH", "OSAMU", "95-10-01", {}, true, 0, "古い版です。本体が見つかりません。\n",
       false},
      {"!ONVERT.LZH", "TAKESHI", "95-11-20", {}, true, 0, "", false},
      {"CONV.LZH", "TOMOKO", "96-01-05", broken, false,
       static_cast<std::int32_t>(brokenFullSize - broken.size()),
       "文字コード変換ツール（壊れた書庫）\n", true},
  };
  WriteFileBoard(root, base, 1, entries);

  // Stored files without an entry, beyond the end of the list.
  fs::path dir = BoardPath(root, kFileBoards[0].board.directory);
  WriteStoredFiles(dir, 12, lost, false, "");
  WriteStoredFiles(dir, 13, DosText("どの一覧にも載っていないテキストです。\n"), false,
                   "登録漏れの説明文\n");
}

void WriteGamesBoard(const fs::path& root, const fs::path& base) {
  const LocalTime t{1995, 12, 24, 18, 0, 0};
  std::vector<Member> pack;
  for (int i = 1; i <= 10; ++i) {
    std::string name = "STAGE" + ZeroPad(static_cast<std::uint16_t>(i), 2) + ".DAT";
    pack.push_back({name, "STAGE\\", PseudoRandomBytes(100 + static_cast<std::size_t>(i) * 37,
                                                       static_cast<std::uint32_t>(i)),
                    {t.year, t.month, t.day, t.hour, i, 2 * i}});
  }
  pack.insert(pack.begin(), Member{"GAMEPACK.DOC", "", DosText("ゲーム詰め合わせ\n全十面です。\n"), t});
  Bytes gamepack = Archive(2, pack);
  Bytes puzzle = Archive(0, {
      {"PUZZLE.DOC", "", DosText("パズルゲーム\n矢印キーで駒を動かします。\n"), {1995, 5, 5, 5, 5, 4}},
      {"PUZZLE.DAT", "", PseudoRandomBytes(256, 11), {1995, 5, 5, 5, 5, 4}},
  });
  Bytes rpg = Archive(1, {
      {"RPG.DOC", "", DosText("ロールプレイングゲーム作成キット\n"), {1996, 3, 3, 15, 45, 30}},
      {"MAP01.DAT", "DATA\\", PseudoRandomBytes(300, 21), {1996, 3, 3, 15, 45, 30}},
  });
  std::vector<SampleEntry> entries = {
      {"GAMEPACK.LZH", "NAOKI", "95-12-24", gamepack, false, 0,
       "ゲームの詰め合わせです。\n書庫に十一のファイルがあります。\n", true},
      {"PUZZLE.LZH", "KAZUYA", "95-05-05", puzzle, false, 0, "パズルゲームです。\n", false},
      {"!HOOT.LZH", "TETSUYA", "95-06-30", {}, true, 0, "", false},
      {"RPGKIT.LZH", "DAISUKE", "96-03-03", rpg, false, -100, "ＲＰＧ作成キット\n", false},
      {"DICE.COM", "SHINJI", "96-03-10", DosCom("Dice: 4"), false, 0, "", false},
  };
  WriteFileBoard(root, base, 2, entries);
}

void WriteGraphicsBoard(const fs::path& root, const fs::path& base) {
  std::vector<SampleEntry> entries = {
      {"NEKO.MAG", "さくら", "95-04-10", ImageFile("MAKI02  ", Sj("さくら"), Sj("ねこの絵"), 1500, 31), false, 0,
       "昼寝をするねこの絵です。\n", false},
      {"!", "のぞみ", "95-04-22", {}, true, 0, "", false},
      {"!UJI.PIC", "MASAMI", "95-05-01", {}, true, 0, "", false},
      {"YAMA.MAG", "鉄道屋", "95-05-18", ImageFile("MAKI02  ", Sj("鉄道屋"), Sj("富士山"), 2200, 32), false, 0,
       "山の風景です。\n", false},
      {"SAKURA.PIC", "のぞみ", "95-06-02", ImageFile("PIC", Sj("のぞみ"), Sj("桜並木"), 900, 33), false, 0, "",
       true},
  };
  WriteFileBoard(root, base, 3, entries);
}

void WriteDocsBoard(const fs::path& root, const fs::path& base) {
  std::vector<SampleEntry> entries = {
      {"GUIDE.TXT", "SYSOP", "95-04-01",
       DosText("ＭＩＲＵＮ　サンプル局　利用の手引き\n\n１．ログインの方法\n２．掲示板の読み方\n"
              "３．ファイルのアップロード\n"),
       false, 0, "利用の手引きです。\n最初にお読みください。\n", false},
      {"FAQ.TXT", "YUMI", "95-05-20",
       DosText("よくある質問\n\nＱ．パスワードを忘れました。\nＡ．シスオペまでメールをください。\n"),
       false, 0, "", false},
      {"KIYAKU.DOC", "SYSOP", "95-04-01",
       DosText("利用規約\n\n第１条　この局は趣味の局です。\n第２条　他人の迷惑になる書き込みを禁じます。\n"),
       false, 0, "利用規約です。\n", false},
      {"HISTORY.TXT", "HANAKO", "96-01-15",
       DosText("当局の歩み\n1995年4月　開局\n1995年12月　回線を増設\n"), false, 64, "", false},
  };
  WriteFileBoard(root, base, 4, entries);
}

// ---------------------------------------------------------------------------
// The target directory

bool IsSampleTree(const fs::path& root) { return fs::is_regular_file(root / kMarkerName); }

// Removes everything below root, read-only entries included.
void EmptyTree(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::error_code ignored;
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

// Makes root ready for writing; false (with a message) when it must not be used.
bool PrepareTarget(const fs::path& root) {
  if (!fs::exists(root)) {
    fs::create_directories(root);
    return true;
  }
  if (!fs::is_directory(root)) {
    std::fprintf(stderr, "make_sample_host: %s is not a directory; nothing written\n",
                 root.c_str());
    return false;
  }
  if (fs::is_empty(root)) return true;
  if (!IsSampleTree(root)) {
    std::fprintf(stderr,
                 "make_sample_host: %s is not empty and is not a sample host made by this "
                 "program; nothing written\n",
                 root.c_str());
    return false;
  }
  EmptyTree(root);
  return true;
}

void WriteSampleHost(const fs::path& root) {
  WriteTextToFile(root / kMarkerName, kMarkerText);
  fs::path base = root / kBaseName;
  fs::create_directories(base);
  WriteDefine(base);
  WriteChannels(base);
  WriteBoards(root, base);
  WriteOtherConfiguration(base);
  WriteUsers(base);
  WriteListFiles(root);
  WriteToolsBoard(root, base);
  WriteGamesBoard(root, base);
  WriteGraphicsBoard(root, base);
  WriteDocsBoard(root, base);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: make_sample_host DIR\n");
    return 2;
  }
  try {
    const fs::path root = fs::absolute(argv[1]);
    if (!PrepareTarget(root)) return 1;
    WriteSampleHost(root);
    std::printf("Sample host written to %s\n", root.c_str());
    std::printf("Run the programs in %s with MIRUN_DRIVE_C=%s BBSMES='C:\\BBS\\' "
                "BBSTXT='C:\\BBS\\'\n",
                (root / kBaseName).c_str(), root.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_host: %s\n", e.what());
    return 1;
  }
}
