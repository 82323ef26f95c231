// libFuzzer target for entryinst's list-file reader: the names it takes from a
// file, read in blocks of several sizes (lines cut anywhere), must be those of
// the design's byte-by-byte reading. Built by tools/run_fuzz.sh, not by CMake.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/list_file_model.h"
#include "usertools/list_file_reader.h"

namespace {

std::string g_directory;  // made for the run, removed at its normal end
std::string g_file;       // the file each input is written to

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "list_reader_fuzz: %s\n", what);
    std::abort();
  }
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(fd >= 0, "cannot create the input file");
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    Require(n > 0, "cannot write the input file");
    done += static_cast<std::size_t>(n);
  }
  Require(::close(fd) == 0, "cannot close the input file");
}

void RemoveInputDirectory() {
  ::unlink(g_file.c_str());
  ::rmdir(g_directory.c_str());
}

std::string TextOf(const NameKey& key) {
  Require(key.length <= kListNameMax, "a name longer than 8 bytes");
  std::string text;
  for (std::size_t i = 0; i < key.length; ++i) text += static_cast<char>(key.bytes >> (8 * i));
  return text;
}

struct FileReader {
  ListFileReader list;
  std::int16_t idLength;
  std::string Read() { return TextOf(ReadListName(list, idLength)); }
  bool AtEnd() { return ListAtEnd(list); }
};

struct ModelReader {
  ListFileModel model;
  std::int16_t idLength;
  std::string Read() { return model.Read(idLength); }
  bool AtEnd() { return model.AtEnd(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/list-fuzz-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  Require(dir != nullptr, "cannot make a temporary directory");
  g_directory = dir;
  g_file = g_directory + "/ENTRY.LST";
  std::atexit(RemoveInputDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses IdLength (-2..13), the rest is the list.
  if (size == 0) return 0;
  auto idLength = static_cast<std::int16_t>(data[0] % 16 - 2);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteInput(data + 1, size - 1);
  ModelReader model{{bytes}, idLength};
  const auto expected = NamesOfPass(model);
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8}, std::size_t{13},
                            kListBlockBytes}) {
    FileReader reader{{}, idLength};
    reader.list.name = "ENTRY.LST";
    Require(OpenFileForReading(reader.list.file, g_file) == 0, "cannot open the input file");
    StartListFile(reader.list, block);
    Require(NamesOfPass(reader) == expected, "the reader's names differ from the byte-by-byte reading");
  }
  return 0;
}
