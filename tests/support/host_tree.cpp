#include "tests/support/host_tree.h"

#include <unistd.h>

#include <stdexcept>

#include "records/config_records.h"

namespace fs = std::filesystem;

namespace {

Bytes BoardTableBytes(const std::vector<BoardFields>& boards) {
  Bytes bytes;
  for (const BoardFields& b : boards) {
    // No board number goes into this call: a board's place in the vector decides its place in the
    // table.
    Append(bytes, BoardBytes(b.title, b.levelA, b.levelB, b.directory, b.shortName));
  }
  return bytes;
}

}  // namespace

fs::path BoardDirectory(const HostDirs& dirs, std::string_view dosDirectory) {
  std::string relative;
  // "B01\" becomes "B01/" under the base. A text beginning with a backslash would become an
  // absolute path, and the join would then drop the base.
  for (char c : dosDirectory) relative += c == '\\' ? '/' : c;
  return dirs.base / relative;
}

void WriteHost(const HostDirs& dirs, const HostFields& fields) {
  fs::create_directories(dirs.config);
  fs::create_directories(dirs.base);
  WriteBytesToFile(dirs.config / "define.cfg", DefineBytes(fields.idLength, fields.showExtraName));
  WriteBytesToFile(dirs.config / "channel.cfg", ChannelBytes());
  WriteBytesToFile(dirs.config / "boards.cfg", BoardTableBytes(fields.boards));
  for (const BoardFields& b : fields.boards) fs::create_directories(BoardDirectory(dirs, b.directory));
  if (!fields.fileBoards.empty()) {
    WriteFileBoards(dirs, fields.fileBoards);
    for (const BoardFields& b : fields.fileBoards) {
      // Creates the board directory too, as the missing parent of MESS.
      fs::create_directories(BoardDirectory(dirs, b.directory) / "MESS");
    }
  }
  if (!fields.dbsoBoards.empty()) {
    Bytes bytes;
    for (std::size_t i = 0; i < fields.dbsoBoards.size(); ++i) {
      const BoardFields& b = fields.dbsoBoards[i];
      Append(bytes, DbsoBytes(b.title, b.levelA, b.levelB, b.directory));
      fs::path dir = BoardDirectory(dirs, b.directory);
      fs::create_directories(dir);
      // The vector index is one below the number in the name: element 0 gets DBSO01.CFG, inside
      // its own board directory.
      WriteBytesToFile(dir / ("DBSO" + TwoDigits(static_cast<long>(i + 1)) + ".CFG"),
                       Bytes(2 * kDbsoEntrySize, 0x44));
    }
    WriteBytesToFile(dirs.config / "dbso.cfg", bytes);
  }
}

void WriteFileBoards(const HostDirs& dirs, const std::vector<BoardFields>& boards) {
  WriteBytesToFile(dirs.config / "fboards.cfg", BoardTableBytes(boards));
}

std::vector<BoardFields> NumberedBoards(int count, const std::string& prefix, std::int16_t levelA,
                                        std::int16_t levelB, bool withBoardZero) {
  std::vector<BoardFields> boards;
  // Board zero makes a board's index equal its number. Without it index 0 holds board 1, as the
  // file board table has it.
  if (withBoardZero) boards.push_back({"Board zero", 0, 0, prefix + "00\\", ""});
  for (int k = 1; k <= count; ++k) {
    std::string number = TwoDigits(k);
    boards.push_back({prefix + " title " + number, levelA, levelB, prefix + number + "\\", ""});
  }
  return boards;
}

fs::path ListPath(const HostDirs& dirs, int board, std::string_view extension) {
  return dirs.base / ListName(board, extension);
}

namespace {

constexpr std::string_view kDataPrefix = "data ";
constexpr std::string_view kDescriptionPrefix = "description ";

std::string PlaceOwner(int board, long n) { return std::to_string(board) + "/" + std::to_string(n); }

std::string OwnerAfter(std::string_view prefix, std::string_view content) {
  if (content.substr(0, prefix.size()) != prefix) return {};
  return std::string(content.substr(prefix.size()));
}

}  // namespace

std::string DataContent(std::string_view owner) { return std::string(kDataPrefix) + std::string(owner); }

std::string DescriptionContent(std::string_view owner) {
  return std::string(kDescriptionPrefix) + std::string(owner);
}

std::string DataContent(int board, long n) { return DataContent(PlaceOwner(board, n)); }

std::string DescriptionContent(int board, long n) { return DescriptionContent(PlaceOwner(board, n)); }

std::string DataOwner(std::string_view content) { return OwnerAfter(kDataPrefix, content); }

std::string DescriptionOwner(std::string_view content) { return OwnerAfter(kDescriptionPrefix, content); }

Bytes UserFileBytes(const std::vector<UserFields>& users) {
  std::vector<UserRecord> records;
  for (std::size_t i = 0; i < users.size(); ++i) {
    records.push_back(MakeUser(users[i], static_cast<unsigned>(i + 1)));
  }
  return RecordBytes(records);
}

RunOptions OptionsInHost(const HostDirs& dirs, RunOptions options) {
  options.cwd = dirs.base;
  if (dirs.config != dirs.base) {
    options.env.emplace("BBSMES", dirs.config.string() + "/");
    options.env.emplace("BBSTXT", dirs.config.string() + "/");
  }
  return options;
}

RunResult RunInHost(const std::string& program, const HostDirs& dirs, RunOptions options,
                    std::string_view errors) {
  RunResult result = RunProgram(program, OptionsInHost(dirs, std::move(options)));
  EXPECT_EQ(result.errors, errors);
  EXPECT_EQ(result.signal, 0);
  return result;
}

std::string Diagnostic(std::string_view program, const fs::path& path, std::string_view cause) {
  // The directory as the program's own getcwd shows it; the name as it is (a link is not followed).
  fs::path absolute = path.is_absolute() ? path : fs::current_path() / path;
  fs::path shown = fs::weakly_canonical(absolute.parent_path()) / absolute.filename();
  return std::string(program) + ": " + shown.string() + ": " + std::string(cause) + "\n";
}

Tree Snapshot(const fs::path& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string relative = fs::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      // The final slash keeps an empty directory "MESS/" distinct from an empty file "MESS".
      tree[relative + "/"] = {};
    } else {
      tree[relative] = ReadBytesFromFile(entry.path());
    }
  }
  return tree;
}

void GiveTreeTo(const fs::path& root, uid_t user) {
  auto give = [user](const fs::path& path) {
    if (::lchown(path.c_str(), user, static_cast<gid_t>(user)) != 0) {
      throw std::runtime_error("lchown " + path.string());
    }
  };
  give(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) give(entry.path());
}

RunResult RunMakeSampleHost(const fs::path& dir) {
  RunOptions options;
  options.args = {dir.string()};
  return RunProgram("make_sample_host", options);
}
