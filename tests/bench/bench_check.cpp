// Makes a host tree for tests/bench/bench_check.sh: file board 1 ("F01\") with
// a list of `count` entries, each with its data file of the recorded size
// (FILE0001.BIN ... FILE100000.BIN, the numbers above 9999 in full), every
// hundredth entry marked deleted and without stored files, and a description
// file for every tenth live entry. The audit finds nothing in it.
//   bench_check <dir> <count>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3 || std::atol(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: bench_check <dir> <count>\n");
    return 2;
  }
  fs::path root = argv[1];
  const long count = std::atol(argv[2]);
  const std::string data(16, 'd');
  try {
    fs::remove_all(root);
    fs::create_directories(root / "host");
    WriteFileBoardConfig(root / "host", BoardBytes("Bench", 0, 0, "F01\\", "BENCH    "));
    fs::create_directories(root / "host" / "txt");
    WriteBytesToFile(root / "host" / "txt" / "BSTAT.CFG", Bytes(553, 0));
    WriteBytesToFile(root / "host" / "sleep.cfg", Bytes(56, 0));
    fs::path board = root / "work" / "F01";
    fs::create_directories(board / "MESS");
    std::vector<FileEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (long n = 1; n <= count; ++n) {
      FileEntryFields fields;
      fields.fileName = "BENCH" + std::to_string(n % 100000) + ".LZH";
      fields.info = "SYSOP";
      fields.size = static_cast<std::int32_t>(data.size());
      FileEntry entry = MakeFileEntry(fields, static_cast<unsigned>(n));
      if (n % 100 == 0) {
        entry.bytes[kDeletedMarkOffset] = kDeletedMark;
      } else {
        WriteTextToFile(board / StoredDataName(n), data);
        if (n % 10 == 0) WriteTextToFile(board / "MESS" / StoredDescriptionName(n), "description");
      }
      entries.push_back(entry);
    }
    WriteBytesToFile(root / "work" / ListName(1), RecordBytes(entries));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_check: %s\n", e.what());
    return 1;
  }
  return 0;
}
