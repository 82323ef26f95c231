#include "tests/support/filemaint_host.h"

#include <cstdio>

namespace fm_test {

// The body is given without the menu texts around it and before Console is applied, which happens
// once for the whole text.
std::string Session(std::string_view body) {
  std::string text(kBanner);
  text += kMenuPass;
  text += body;
  text += kMenuPass;
  return Console(text);
}

FileEntry Entry(std::string_view name, std::int32_t size, unsigned seed, std::string_view info) {
  FileEntryFields fields;
  fields.fileName = std::string(name);
  fields.info = std::string(info);
  fields.size = size;
  return MakeFileEntry(fields, seed);
}

Bytes ListOf(const std::vector<FileEntry>& entries) { return RecordBytes(entries); }

void FileMaintHost::SetUp() {
  HostFields fields;
  fields.boards = {{"Main", 0, 0, "", ""}};
  // fileBoards_ is read at this moment; boards changed afterwards reach the host only through
  // WriteBoards.
  fields.fileBoards = fileBoards_;
  WriteHost(Dirs(), fields);
}

void FileMaintHost::WriteBoards(const std::vector<BoardFields>& boards) const {
  WriteFileBoards(Dirs(), boards);
}

fs::path FileMaintHost::ListPath(int board, std::string_view extension) const {
  // The leading colons are needed because the member of the same name hides the free function.
  return ::ListPath(Dirs(), board, extension);
}

void FileMaintHost::WriteList(int board, const std::vector<FileEntry>& entries) const {
  WriteBytesToFile(ListPath(board), ListOf(entries));
}

// The bytes are not checked for whole records, so a torn list can be written too.
void FileMaintHost::WriteListBytes(int board, const Bytes& bytes) const {
  WriteBytesToFile(ListPath(board), bytes);
}

Bytes FileMaintHost::ReadList(int board) const { return ReadBytesFromFile(ListPath(board)); }

fs::path FileMaintHost::BoardPath(int board) const {
  return work / ("F" + TwoDigits(board));
}

fs::path FileMaintHost::DataPath(int board, long n) const { return BoardPath(board) / StoredDataName(n); }

fs::path FileMaintHost::DescriptionPath(int board, long n) const {
  return BoardPath(board) / "MESS" / StoredDescriptionName(n);
}

void FileMaintHost::PutData(int board, long n) const { PutData(board, n, DataContent(board, n)); }

void FileMaintHost::PutDescription(int board, long n) const {
  WriteTextToFile(DescriptionPath(board, n), DescriptionContent(board, n));
}

void FileMaintHost::PutData(int board, long n, std::string_view content) const {
  WriteTextToFile(DataPath(board, n), content);
}

void FileMaintHost::PutData(int board, long n, const Bytes& content) const {
  WriteBytesToFile(DataPath(board, n), content);
}

RunResult FileMaintHost::Run(std::string_view input, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env) const {
  return Run(input, args, env, "");
}

RunResult FileMaintHost::Run(std::string_view input, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env,
                             std::string_view errors) const {
  RunOptions options;
  options.args = args;
  options.env = env;
  return Run(input, std::move(options), errors);
}

RunResult FileMaintHost::Run(std::string_view input, RunOptions options, std::string_view errors) const {
  options.input = std::string(input);
  return RunInHost("filemaint", Dirs(), std::move(options), errors);
}

std::string FileMaintHost::Diagnostic(const fs::path& path, std::string_view cause) const {
  return ::Diagnostic("filemaint", path.is_absolute() ? path : work / path, cause);
}

}  // namespace fm_test
