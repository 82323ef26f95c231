// Makes a host tree for tests/bench/bench_tidy.sh: file board 1 ("F01\") with a
// list of 999 entries of which every other one (2, 4, ...) is marked deleted,
// and the data and description files of the live entries, spelled as the host
// writes them (FILE0001.BIN, MESS\MESS0001.TXT) or all in lower case.
//   bench_tidy <dir> exact|lower
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_tidy <dir> exact|lower\n");
    return 2;
  }
  fs::path root = argv[1];
  bool lower = std::string(argv[2]) == "lower";
  constexpr int kEntries = 999;
  try {
    fs::remove_all(root);
    fs::create_directories(root / "host");
    WriteBytesToFile(root / "host" / "define.cfg", DefineBytes(8, 0));
    WriteBytesToFile(root / "host" / "channel.cfg", ChannelBytes());
    WriteBytesToFile(root / "host" / "boards.cfg", BoardBytes("Main", 0, 0, ""));
    WriteBytesToFile(root / "host" / "fboards.cfg", BoardBytes("Bench", 0, 0, "F01\\", "BENCH    "));
    fs::path board = root / "work" / (lower ? "f01" : "F01");
    fs::path mess = board / (lower ? "mess" : "MESS");
    fs::create_directories(mess);
    std::vector<FileEntry> entries;
    for (int n = 1; n <= kEntries; ++n) {
      FileEntryFields fields;
      fields.fileName = "BENCH" + std::to_string(n) + ".LZH";
      fields.info = "SYSOP";
      fields.size = 1000;
      FileEntry entry = MakeFileEntry(fields, static_cast<unsigned>(n));
      if (n % 2 == 0) {
        entry.bytes[kDeletedMarkOffset] = kDeletedMark;
      } else {
        char data[16];
        char description[16];
        std::snprintf(data, sizeof data, lower ? "file%04d.bin" : "FILE%04d.BIN", n);
        std::snprintf(description, sizeof description, lower ? "mess%04d.txt" : "MESS%04d.TXT", n);
        WriteTextToFile(board / data, std::string(1000, 'd'));
        WriteTextToFile(mess / description, "description");
      }
      entries.push_back(entry);
    }
    WriteBytesToFile(root / "work" / (lower ? "files01.bbs" : "FILES01.BBS"), RecordBytes(entries));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tidy: %s\n", e.what());
    return 1;
  }
  return 0;
}
