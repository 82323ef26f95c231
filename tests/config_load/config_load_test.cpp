// The configuration load as the real programs show it: which report a broken
// or missing host file gives, in which order the files are tried, and where the
// host's directories are looked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

enum class Probe { kEntryList, kEntryInst, kLastId, kFileMaint };
constexpr Probe kAllProbes[] = {Probe::kEntryList, Probe::kEntryInst, Probe::kLastId, Probe::kFileMaint};

const char* ProgramOf(Probe probe) {
  switch (probe) {
    case Probe::kEntryList: return "entrylist";
    case Probe::kEntryInst: return "entryinst";
    case Probe::kLastId: return "lastid";
    case Probe::kFileMaint: return "filemaint";
  }
  return "";
}

// What each probe writes when the load succeeds and there is no IDS.BBS: entrylist
// nothing, entryinst its missing-file line, lastid its dialogue cancelled at the
// end of the input, filemaint (compared up to its banner) nothing.
std::string LoadedOutput(Probe probe) {
  switch (probe) {
    case Probe::kEntryList: return "";
    case Probe::kEntryInst: return Console("IDS.BBS がありません。\n");
    case Probe::kLastId:
      return Console("\n*** ＭＩＲＵＮ最終ＩＤ抹消ツール ***\n\n"
                     "最終登録ＩＤ (Level=0) を抹消します。いいですか？ (Y/N)>\n中止しました。\n");
    case Probe::kFileMaint: return "";
  }
  return "";
}

// What the diagnostic of a missing IDS.BBS says after its cause.
constexpr std::string_view kNoUserFileHint = " (the user tools run in the directory that holds IDS.BBS)";

// Its exit status: a missing IDS.BBS is a failure that scripts see.
int LoadedStatus(Probe probe) {
  return probe == Probe::kEntryList || probe == Probe::kEntryInst ? 1 : 0;
}

struct Environment {
  fs::path cwd;
  std::map<std::string, std::optional<std::string>> env;
};

RunResult RunProbe(Probe probe, const Environment& where) {
  RunOptions options;
  options.cwd = where.cwd;
  options.env = where.env;
  if (probe == Probe::kFileMaint) options.input = "0\n";
  else options.closedInput = true;
  RunResult run = RunProgram(ProgramOf(probe), options);
  if (probe == Probe::kFileMaint) {
    // Only what comes before filemaint's banner belongs to the load.
    std::size_t banner = run.output.find("\r\n\r\n*** ");
    if (banner != std::string::npos) run.output.resize(banner);
  }
  return run;
}

struct Outcome {
  enum Kind { kLoads, kMissing, kReadError } kind = kLoads;
  std::string path;  // the path as the report shows it; "{dir}" stands for the host directory text
  std::string cause;  // what the diagnostic line says of it
  // Loads: the optional files (names below the host directory) that are
  // there but do not open, each passed over with its line.
  std::vector<std::string> passedOver = {};
};

Outcome Loads(std::vector<std::string> passedOver = {}) { return {Outcome::kLoads, {}, {}, std::move(passedOver)}; }
// A configuration file of BBSMES that is not there, and one elsewhere.
const std::string kNotInBbsMes =
    "No such file or directory (BBSMES names the directory of the configuration files; unset, the current one)";
const std::string kNotFound = "No such file or directory";

Outcome Missing(std::string path, std::string cause = kNotInBbsMes) {
  return {Outcome::kMissing, std::move(path), std::move(cause)};
}
Outcome ReadError(std::string path) {
  return {Outcome::kReadError, std::move(path), "a record cannot be read whole (the file ends inside it)"};
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The one line on standard error of a run that ends with a non-zero status:
// the program, the file's Linux path (it ends with the name that the report
// shows, as spelled on disk) and the cause.
void ExpectDiagnostic(const RunResult& run, Probe probe, const std::string& name, const std::string& cause) {
  std::string prefix = std::string(ProgramOf(probe)) + ": ";
  EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(Upper(run.errors).find(Upper("/" + name + ": ")), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(": " + cause + "\n"), std::string::npos) << run.errors;
}

void ExpectOutcome(Probe probe, const Environment& where, const Outcome& outcome,
                   const std::string& dirText) {
  SCOPED_TRACE(ProgramOf(probe));
  RunResult run = RunProbe(probe, where);
  std::string path = outcome.path;
  if (std::size_t at = path.find("{dir}"); at != std::string::npos) path.replace(at, 5, dirText);
  // The name as the Linux path ends with it: the last component, spelled as built.
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  switch (outcome.kind) {
    case Outcome::kLoads: {
      EXPECT_EQ(run.output, LoadedOutput(probe));
      EXPECT_EQ(run.exitCode, LoadedStatus(probe));
      const std::string prefix = std::string(ProgramOf(probe)) + ": " + fs::canonical(where.cwd).string() + "/";
      std::string lines;
      for (const std::string& file : outcome.passedOver) {
        lines += prefix + file +
                 ": read-only: its owner's write bit is clear (the programs open the host's files for reading "
                 "and writing)\n";
      }
      if (LoadedStatus(probe) != 0) {
        lines += prefix + "IDS.BBS: No such file or directory" + std::string(kNoUserFileHint) + "\n";
      }
      EXPECT_EQ(run.errors, lines);
      break;
    }
    case Outcome::kMissing:
      EXPECT_EQ(run.output, path + Console(" がありません\n"));
      EXPECT_EQ(run.exitCode, 1);
      ExpectDiagnostic(run, probe, name, outcome.cause);
      break;
    case Outcome::kReadError:
      EXPECT_EQ(run.output, "Runtime error 100 at read " + path + ".\r\n");
      EXPECT_EQ(run.exitCode, 100);
      ExpectDiagnostic(run, probe, name, outcome.cause);
      break;
  }
}

// A host that every probe loads: define.cfg, channel.cfg and boards.cfg.
void WriteBaseHost(const ScratchDir& host) {
  WriteHost(host, {.boards = NumberedBoards(2, "B")});
}

Bytes Records(std::size_t count, const Bytes& record, std::size_t tail = 0) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) Append(bytes, record);
  Append(bytes, Bytes(tail, 0x20));
  return bytes;
}

// Three DBSO boards in D01\, D02\, D03\ with their DBSO<nn>.CFG.
void WriteDbso(const ScratchDir& host, int boards) {
  Bytes bytes;
  for (int i = 1; i <= boards; ++i) {
    std::string number = "0" + std::to_string(i);
    Append(bytes, DbsoBytes("Dbso " + number, 0, 0, "D" + number + "\\"));
    fs::create_directories(host / ("D" + number));
    WriteBytesToFile(host / ("D" + number) / ("DBSO" + number + ".CFG"), Bytes(kDbsoEntrySize * 3, 1));
  }
  WriteBytesToFile(host / "dbso.cfg", bytes);
}

struct LoadCase {
  const char* name;
  std::function<void(const ScratchDir&)> setUp;  // run over the base host
  Outcome outcome;                               // for every probe but filemaint
  std::optional<Outcome> fileMaint = std::nullopt;  // filemaint's, where it differs
};

const Bytes kBoard = BoardBytes("Board", 0, 0, "");

const LoadCase kLoadCases[] = {
    {"no host files: define.cfg first",
     [](const ScratchDir& h) { for (const char* f : {"define.cfg", "channel.cfg", "boards.cfg"}) fs::remove(h / f); },
     Missing("{dir}define.cfg")},
    {"define.cfg before a broken boards.cfg",
     [](const ScratchDir& h) {
       fs::remove(h / "define.cfg");
       WriteBytesToFile(h / "boards.cfg", Bytes(10, 0));
     },
     Missing("{dir}define.cfg")},
    {"channel.cfg before boards.cfg",
     [](const ScratchDir& h) {
       fs::remove(h / "channel.cfg");
       fs::remove(h / "boards.cfg");
     },
     Missing("{dir}channel.cfg")},
    {"boards.cfg missing", [](const ScratchDir& h) { fs::remove(h / "boards.cfg"); },
     Missing("{dir}boards.cfg")},
    {"read-only define.cfg counts as missing",
     [](const ScratchDir& h) { SetReadOnly(h / "define.cfg", true); },
     Missing("{dir}define.cfg",
             "read-only: its owner's write bit is clear (the programs open the host's files for reading and "
             "writing)")},
    {"a directory in channel.cfg's place counts as missing",
     [](const ScratchDir& h) {
       fs::remove(h / "channel.cfg");
       fs::create_directory(h / "channel.cfg");
     },
     Missing("{dir}channel.cfg", "Is a directory")},
    {"host files in other cases on disk",
     [](const ScratchDir& h) {
       fs::rename(h / "define.cfg", h / "DEFINE.CFG");
       fs::rename(h / "channel.cfg", h / "Channel.CFG");
       fs::rename(h / "boards.cfg", h / "Boards.Cfg");
       WriteBytesToFile(h / "FBOARDS.CFG", Bytes(kBoardRecordSize + 1, 0));  // found: its tail ends the load
     },
     ReadError("{dir}fboards.cfg")},
    {"define.cfg longer than a record",
     [](const ScratchDir& h) { WriteBytesToFile(h / "define.cfg", DefineBytes(8, 0, 400)); }, Loads()},
    {"empty channel.cfg loads", [](const ScratchDir& h) { WriteBytesToFile(h / "channel.cfg", Bytes{}); },
     Loads()},
    {"20 channels load",
     [](const ScratchDir& h) { WriteBytesToFile(h / "channel.cfg", Records(20, ChannelBytes(30))); }, Loads()},
    {"13 channels and a broken tail load",
     [](const ScratchDir& h) { WriteBytesToFile(h / "channel.cfg", Records(13, ChannelBytes(), 5)); }, Loads()},
    {"2 channels and a broken tail",
     [](const ScratchDir& h) { WriteBytesToFile(h / "channel.cfg", Records(2, ChannelBytes(), 5)); },
     ReadError("{dir}channel.cfg")},
    {"100 boards and a broken tail load",
     [](const ScratchDir& h) { WriteBytesToFile(h / "boards.cfg", Records(100, kBoard, 60)); }, Loads()},
    {"150 boards load", [](const ScratchDir& h) { WriteBytesToFile(h / "boards.cfg", Records(150, kBoard)); },
     Loads()},
    {"50 boards and a broken tail",
     [](const ScratchDir& h) { WriteBytesToFile(h / "boards.cfg", Records(50, kBoard, 60)); },
     ReadError("{dir}boards.cfg")},
    {"empty boards.cfg loads", [](const ScratchDir& h) { WriteBytesToFile(h / "boards.cfg", Bytes{}); }, Loads()},
    {"30 file boards and a broken tail load",
     [](const ScratchDir& h) { WriteBytesToFile(h / "fboards.cfg", Records(30, kBoard, 7)); }, Loads()},
    {"3 file boards and a broken tail",
     [](const ScratchDir& h) { WriteBytesToFile(h / "fboards.cfg", Records(3, kBoard, 7)); },
     ReadError("{dir}fboards.cfg")},
    {"read-only optional files are passed over with a line each",
     [](const ScratchDir& h) {
       for (const char* f : {"fboards.cfg", "dbso.cfg", "sleep.cfg"}) {
         WriteBytesToFile(h / f, Bytes(3, 0));
         SetReadOnly(h / f, true);
       }
       fs::create_directories(h / "txt");
       WriteBytesToFile(h / "txt/BSTAT.CFG", Bytes(3, 0));
       SetReadOnly(h / "txt/BSTAT.CFG", true);
     },
     Loads({"fboards.cfg", "txt/BSTAT.CFG", "dbso.cfg", "sleep.cfg"}),
     Loads({"fboards.cfg", "txt/BSTAT.CFG", "sleep.cfg"})},
    {"BSTAT.CFG in txt\\ of the text directory",
     [](const ScratchDir& h) {
       fs::create_directories(h / "TXT");
       WriteBytesToFile(h / "TXT/bstat.cfg", Bytes(kBoardStatusRecordSize - 1, 0));
     },
     ReadError("{dir}txt\\BSTAT.CFG")},
    {"short sleep.cfg", [](const ScratchDir& h) { WriteBytesToFile(h / "sleep.cfg", Bytes(kSleepRecordSize - 1, 0)); },
     ReadError("{dir}sleep.cfg")},
    {"DBSO files after dbso.cfg and before sleep.cfg",
     [](const ScratchDir& h) {
       WriteDbso(h, 3);
       fs::remove(h / "D02/DBSO02.CFG");
       WriteBytesToFile(h / "sleep.cfg", Bytes(3, 0));
     },
     Missing("D02\\DBSO02.CFG", kNotFound), ReadError("{dir}sleep.cfg")},
    {"BSTAT.CFG before the DBSO files",
     [](const ScratchDir& h) {
       WriteDbso(h, 1);
       fs::remove(h / "D01/DBSO01.CFG");
       fs::create_directories(h / "txt");
       WriteBytesToFile(h / "txt/BSTAT.CFG", Bytes(3, 0));
     },
     ReadError("{dir}txt\\BSTAT.CFG")},
    {"DBSO files are not read by filemaint",
     [](const ScratchDir& h) {
       WriteDbso(h, 2);
       fs::remove(h / "D01/DBSO01.CFG");
     },
     Missing("D01\\DBSO01.CFG", kNotFound), Loads()},
    {"broken dbso.cfg", [](const ScratchDir& h) { WriteBytesToFile(h / "dbso.cfg", Records(1, DbsoBytes("D", 0, 0, ""), 9)); },
     ReadError("{dir}dbso.cfg"), Loads()},
    {"broken DBSO01.CFG",
     [](const ScratchDir& h) {
       WriteDbso(h, 1);
       WriteBytesToFile(h / "D01/DBSO01.CFG", Bytes(kDbsoEntrySize + 1, 0));
     },
     ReadError("D01\\DBSO01.CFG"), Loads()},
    {"DBSO01.CFG of a board without a directory lies in the current directory",
     [](const ScratchDir& h) {
       WriteBytesToFile(h / "dbso.cfg", DbsoBytes("D", 0, 0, ""));
       WriteBytesToFile(h / "DBSO01.CFG", Bytes(kDbsoEntrySize * 40, 0));  // 32 entries taken
     },
     Loads()},
    {"DBSO01.CFG missing from the current directory",
     [](const ScratchDir& h) { WriteBytesToFile(h / "dbso.cfg", DbsoBytes("D", 0, 0, "")); },
     Missing("DBSO01.CFG", kNotFound), Loads()},
};

class ConfigLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigLoad, ReportsOfEveryProgram) {
  const LoadCase& c = GetParam();
  ScratchDir host;
  WriteBaseHost(host);
  c.setUp(host);
  Environment where{host.path(), {}};
  for (Probe probe : kAllProbes) {
    Outcome outcome = probe == Probe::kFileMaint && c.fileMaint ? *c.fileMaint : c.outcome;
    ExpectOutcome(probe, where, outcome, host.path().string() + "/");
  }
}

// Shown by the test runner in place of the raw bytes of a case.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ConfigLoad, ::testing::ValuesIn(kLoadCases), CaseName<LoadCase>);

// lastid reads a 279-byte define record, the others 285 bytes.
TEST(ConfigLoadDefine, RecordSizes) {
  for (std::size_t size : {278, 279, 280, 284, 285}) {
    SCOPED_TRACE(size);
    ScratchDir host;
    WriteBaseHost(host);
    WriteBytesToFile(host / "define.cfg", DefineBytes(8, 0, size));
    std::string path = host.path().string() + "/define.cfg";
    for (Probe probe : kAllProbes) {
      std::size_t needed = probe == Probe::kLastId ? 279 : 285;
      ExpectOutcome(probe, {host.path(), {}}, size >= needed ? Loads() : ReadError(path), "");
    }
  }
}

// The current directory as a text: the Linux path with "/" outside the mapped
// drives, the drive's form inside one (the longest match wins), spelled as on disk.
TEST(ConfigLoadDirectories, CurrentDirectoryText) {
  ScratchDir root;
  fs::create_directories(root / "Bbs/Sub");
  std::string rootText = root.path().string();
  struct DirectoryCase {
    fs::path cwd;
    std::map<std::string, std::optional<std::string>> env;
    std::string expectedDirectory;
  };
  const DirectoryCase cases[] = {
      {root / "Bbs", {}, rootText + "/Bbs/"},
      {root / "Bbs", {{"MIRUN_DRIVE_C", rootText}}, "C:\\Bbs\\"},
      {root.path(), {{"MIRUN_DRIVE_C", rootText}}, "C:\\"},
      {root / "Bbs/Sub", {{"MIRUN_DRIVE_C", rootText}, {"MIRUN_DRIVE_D", rootText + "/Bbs"}}, "D:\\Sub\\"},
      {root / "Bbs", {{"MIRUN_DRIVE_C", rootText}, {"BBSMES", ""}}, "C:\\Bbs\\"},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.expectedDirectory);
    for (Probe probe : kAllProbes) {
      ExpectOutcome(probe, {c.cwd, c.env}, Missing(c.expectedDirectory + "define.cfg"), "");
    }
  }
}

// BBSMES and BBSTXT are plain prefixes, used as given (no backslash added), and
// cut to 64 characters.
TEST(ConfigLoadDirectories, EnvironmentDirectories) {
  ScratchDir root;
  std::string rootText = root.path().string();
  fs::create_directories(root / "work");
  Environment where{root / "work", {{"MIRUN_DRIVE_C", rootText}, {"BBSMES", "C:\\HOST"}}};
  for (Probe probe : kAllProbes) ExpectOutcome(probe, where, Missing("C:\\HOSTdefine.cfg"), "");

  // The same prefix finds files whose names begin with it.
  WriteBytesToFile(root / "HOSTdefine.cfg", DefineBytes(8, 0));
  WriteBytesToFile(root / "hostCHANNEL.CFG", ChannelBytes());
  WriteBytesToFile(root / "HOSTboards.cfg", kBoard);
  for (Probe probe : kAllProbes) ExpectOutcome(probe, where, Loads(), "");

  // BBSTXT without a final backslash: BSTAT.CFG is looked for in C:\Ttxt\.
  fs::create_directories(root / "Ttxt");
  WriteBytesToFile(root / "Ttxt/BSTAT.CFG", Bytes(9, 0));
  where.env["bbstxt"] = "C:\\T";
  for (Probe probe : kAllProbes) ExpectOutcome(probe, where, ReadError("C:\\Ttxt\\BSTAT.CFG"), "");

  // A directory on the way that is not there, and a drive that is not mapped.
  Environment noDirectory{root / "work", {{"MIRUN_DRIVE_C", rootText}, {"BBSMES", "C:\\NONE\\"}}};
  for (Probe probe : kAllProbes) {
    ExpectOutcome(probe, noDirectory,
                  Missing("C:\\NONE\\define.cfg", kNotFound + " (a directory on the way is missing)"), "");
  }
  Environment unmapped{root / "work", {{"BBSMES", "C:\\HOST\\"}}};
  for (Probe probe : kAllProbes) {
    RunResult run = RunProbe(probe, unmapped);
    EXPECT_EQ(run.output, Console("C:\\HOST\\define.cfg がありません\n"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, std::string(ProgramOf(probe)) +
                              ": C:\\HOST\\define.cfg: drive C: is not mapped (set MIRUN_DRIVE_C)\n");
  }

  // A value longer than 64 characters is cut before the file name is appended.
  std::string longDirectory = "C:\\" + std::string(70, 'L') + "\\";
  Environment cut{root / "work", {{"MIRUN_DRIVE_C", rootText}, {"BBSMES", longDirectory}}};
  for (Probe probe : kAllProbes) {
    ExpectOutcome(probe, cut, Missing(longDirectory.substr(0, 64) + "define.cfg"), "");
  }
}

}  // namespace
