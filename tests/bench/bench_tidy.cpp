// Makes the host trees that tests/bench/bench_tidy.sh times filemaint's tidy
// on, and does the same work as that tidy in a plain loop for comparison.
//
//   bench_tidy make DIR exact|lower ENTRIES
//     DIR/host holds the configuration (BBSMES), DIR/c is drive C: and the
//     tidy runs in C:\BBS\, where files01.bbs lies. File board 1 is C:\BBS\F01\;
//     its list holds ENTRIES entries of which every other one (2, 4, ...) is
//     marked deleted, and the live entries have their data and description
//     files. With "exact" every name on disk is spelled as the programs build
//     it (BBS\F01\FILE0001.BIN, BBS\F01\MESS\MESS0001.TXT, files01.bbs);
//     with "lower" every name is in lower case (bbs\f01\file0001.bin).
//
//   bench_tidy plain DIR exact|lower
//     In a tree made as above: reads the list, writes the kept records to
//     files01.$$$ and syncs it, renames the stored files of every kept entry to
//     its new number, puts the new list in place and the old one as the backup,
//     and syncs the three directories that changed: what a tidy does on disk,
//     without the crash safety (the recorded plan) and the name lookups.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host_writer.h"

namespace fs = std::filesystem;

namespace {

struct Layout {
  fs::path host;   // the configuration
  fs::path base;   // C:\BBS\, the current directory of the tidy
  fs::path board;  // C:\BBS\F01\ .
  fs::path mess;   // C:\BBS\F01\MESS\ .
  bool lower = false;
};

Layout LayoutOf(const fs::path& root, bool lower) {
  Layout layout;
  layout.lower = lower;
  layout.host = root / "host";
  layout.base = root / "c" / (lower ? "bbs" : "BBS");
  layout.board = layout.base / (lower ? "f01" : "F01");
  layout.mess = layout.board / (lower ? "mess" : "MESS");
  return layout;
}

// A stored file's name as the layout spells it on disk.
std::string Spelled(const Layout& layout, std::string name) {
  if (layout.lower) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

std::string DataName(const Layout& layout, long n) { return Spelled(layout, StoredDataName(n)); }

std::string DescriptionName(const Layout& layout, long n) { return Spelled(layout, StoredDescriptionName(n)); }

void Make(const fs::path& root, bool lower, long entries) {
  Layout layout = LayoutOf(root, lower);
  fs::remove_all(root);
  fs::create_directories(layout.host);
  fs::create_directories(layout.mess);
  WriteFileBoardConfig(layout.host, BoardBytes("Bench", 0, 0, "C:\\BBS\\F01\\", "BENCH    "));
  Bytes list;
  list.reserve(static_cast<std::size_t>(entries) * kFileEntrySize);
  const std::string data(1000, 'd');
  for (long n = 1; n <= entries; ++n) {
    FileEntryFields fields;
    fields.fileName = "BENCH" + std::to_string(n) + ".LZH";
    fields.info = "SYSOP";
    fields.size = 1000;
    FileEntry entry = MakeFileEntry(fields, static_cast<unsigned>(n));
    if (n % 2 == 0) {
      entry.bytes[kDeletedMarkOffset] = kDeletedMark;
    } else {
      WriteTextToFile(layout.board / DataName(layout, n), data);
      WriteTextToFile(layout.mess / DescriptionName(layout, n), "description");
    }
    list.insert(list.end(), entry.bytes.begin(), entry.bytes.end());
  }
  WriteBytesToFile(layout.base / ListName(1), list);
}

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void SyncPath(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) Fail("sync " + path.string());
}

void Rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("rename " + from.string());
}

void Plain(const fs::path& root, bool lower) {
  Layout layout = LayoutOf(root, lower);
  fs::path list = layout.base / ListName(1);
  fs::path fresh = layout.base / ListName(1, ".$$$");
  fs::path backup = layout.base / ListName(1, ".bak");
  Bytes records = ReadBytesFromFile(list);
  std::size_t count = records.size() / kFileEntrySize;
  Bytes kept;
  std::vector<std::pair<long, long>> moves;
  long k = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = records.data() + i * kFileEntrySize;
    if (record[kDeletedMarkOffset] == kDeletedMark) continue;
    kept.insert(kept.end(), record, record + kFileEntrySize);
    long j = static_cast<long>(i) + 1;
    if (j != k) moves.emplace_back(j, k);
    ++k;
  }
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, kept.data(), kept.size()) != static_cast<ssize_t>(kept.size()) || ::fsync(fd) != 0 ||
      ::close(fd) != 0) {
    Fail("write " + fresh.string());
  }
  for (auto [j, n] : moves) {
    Rename(layout.board / DataName(layout, j), layout.board / DataName(layout, n));
    Rename(layout.mess / DescriptionName(layout, j), layout.mess / DescriptionName(layout, n));
  }
  if (fs::exists(backup)) fs::remove(backup);
  Rename(list, backup);
  Rename(fresh, list);
  SyncPath(layout.board, O_RDONLY | O_DIRECTORY);
  SyncPath(layout.mess, O_RDONLY | O_DIRECTORY);
  SyncPath(layout.base, O_RDONLY | O_DIRECTORY);
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  bool lower = argc > 3 && std::string(argv[3]) == "lower";
  try {
    if (command == "make" && argc == 5) {
      Make(argv[2], lower, std::atol(argv[4]));
      return 0;
    }
    if (command == "plain" && argc == 4) {
      Plain(argv[2], lower);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tidy: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: bench_tidy make DIR exact|lower ENTRIES | bench_tidy plain DIR exact|lower\n");
  return 2;
}
