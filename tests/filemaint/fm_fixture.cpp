#include "tests/filemaint/fm_fixture.h"

#include <sys/mount.h>

#include <cstdio>

namespace fm_test {

std::string Session(std::string_view body) {
  std::string text(kBanner);
  text += kMenuPass;
  text += body;
  text += kMenuPass;
  return Console(text);
}

Tree Snapshot(const fs::path& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string relative = fs::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      tree[relative + "/"] = {};
    } else {
      tree[relative] = ReadBytesFromFile(entry.path());
    }
  }
  return tree;
}

void MaintHost::SetUp() {
  fs::create_directories(host);
  fs::create_directories(work);
  WriteBytesToFile(host / "define.cfg", DefineBytes(8, 0));
  WriteBytesToFile(host / "channel.cfg", ChannelBytes());
  WriteBytesToFile(host / "boards.cfg", BoardBytes("Main", 0, 0, ""));
  WriteBoards({{"Games", "F01\\", "GAMES    "}, {"Tools", "F02\\", "TOOLS"}, {"Docs", "F03\\", "DOCS     "}});
  for (int b = 1; b <= 3; ++b) fs::create_directories(work / ("F0" + std::to_string(b)) / "MESS");
}

void MaintHost::WriteBoards(const std::vector<BoardFields>& boards) {
  Bytes bytes;
  for (const BoardFields& b : boards) Append(bytes, BoardBytes(b.title, 1, 2, b.directory, b.shortName));
  WriteBytesToFile(host / "fboards.cfg", bytes);
}

fs::path MaintHost::ListPath(int board, std::string_view extension) const {
  char name[32];
  std::snprintf(name, sizeof name, "files%02d", board);
  return work / (std::string(name) + std::string(extension));
}

void MaintHost::WriteList(int board, const std::vector<FileEntry>& entries) {
  WriteBytesToFile(ListPath(board), ListOf(entries));
}

void MaintHost::WriteListBytes(int board, const Bytes& bytes) { WriteBytesToFile(ListPath(board), bytes); }

Bytes MaintHost::ReadList(int board) const { return ReadBytesFromFile(ListPath(board)); }

fs::path MaintHost::DataPath(int board, long n) const {
  char name[32];
  std::snprintf(name, sizeof name, "F%02d/FILE%04ld.BIN", board, n);
  return work / name;
}

fs::path MaintHost::DescriptionPath(int board, long n) const {
  char name[32];
  std::snprintf(name, sizeof name, "F%02d/MESS/MESS%04ld.TXT", board, n);
  return work / name;
}

std::string MaintHost::DataContent(int board, long n) {
  return "data " + std::to_string(board) + "/" + std::to_string(n);
}

std::string MaintHost::DescriptionContent(int board, long n) {
  return "description " + std::to_string(board) + "/" + std::to_string(n);
}

void MaintHost::PutData(int board, long n) const {
  WriteTextToFile(DataPath(board, n), DataContent(board, n));
}

void MaintHost::PutDescription(int board, long n) const {
  WriteTextToFile(DescriptionPath(board, n), DescriptionContent(board, n));
}

RunResult MaintHost::Run(std::string_view input, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env) const {
  RunOptions options;
  options.args = args;
  options.input = std::string(input);
  options.cwd = work;
  options.env["BBSMES"] = host.string() + "/";
  options.env["BBSTXT"] = host.string() + "/";
  for (const auto& [name, value] : env) options.env[name] = value;
  return RunProgram("filemaint", options);
}

FileEntry Entry(std::string_view name, std::int32_t size, unsigned seed, std::string_view info) {
  FileEntryFields fields;
  fields.fileName = std::string(name);
  fields.info = std::string(info);
  fields.size = size;
  return MakeFileEntry(fields, seed);
}

FileEntry Marked(FileEntry entry) {
  entry.bytes[kDeletedMarkOffset] = kDeletedMark;
  return entry;
}

Bytes ListOf(const std::vector<FileEntry>& entries) { return RecordBytes(entries); }

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool MountSmallDisk(const fs::path& dir, std::string_view size) {
  std::string options = "size=" + std::string(size);
  return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void Unmount(const fs::path& dir) { ::umount2(dir.c_str(), MNT_DETACH); }

}  // namespace fm_test
