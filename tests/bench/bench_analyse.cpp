// Makes the files and hosts that tests/bench/bench_analyse.sh times filemaint's
// review on:
//   bench_analyse archive FILE MEMBERS BYTES   an archive of MEMBERS members of
//                                              BYTES bytes each, header levels 0, 1, 2 in turn
//   bench_analyse plain FILE BYTES             BYTES of text that is no archive
//   bench_analyse chains FILE                  a crafted 10 MB file of overlapping
//                                              extension chains
//   bench_analyse board DIR FILE...            a host whose file board 1 lists one
//                                              entry a file, each stored as its data
//                                              file and listed with another size, so
//                                              that the review asks about it
//   bench_analyse review DIR ENTRIES           a host whose file board 1 lists
//                                              ENTRIES entries, each with a data file
//                                              of the listed size (all in order)
// A host: DIR/host holds the configuration (BBSMES), DIR/c is drive C:, the
// review runs in C:\BBS\ (files01.bbs) and the board's directory is C:\BBS\F01\.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/lha_builder.h"
#include "tools/host_writer.h"

namespace {

namespace fs = std::filesystem;

// The configuration and the board's directories; returns the board's directory.
fs::path MakeHost(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root / "host");
  fs::create_directories(root / "c" / "BBS" / "F01" / "MESS");
  WriteFileBoardConfig(root / "host", BoardBytes("Bench", 0, 0, "C:\\BBS\\F01\\", "BENCH    "));
  return root / "c" / "BBS" / "F01";
}

FileEntry ListedAs(long n, std::int64_t size) {
  FileEntryFields fields;
  fields.fileName = "BENCH" + std::to_string(n) + ".LZH";
  fields.info = "SYSOP";
  fields.size = static_cast<std::int32_t>(size);
  return MakeFileEntry(fields, static_cast<unsigned>(n));
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "archive" && argc == 5) {
    long members = std::atol(argv[3]);
    auto bytes = static_cast<std::size_t>(std::atol(argv[4]));
    std::vector<LhaMember> list;
    for (long i = 0; i < members; ++i) {
      LhaMember m;
      m.level = static_cast<int>(i % 3);
      m.name = "F" + std::to_string(i) + ".DAT";
      m.extensions = {NameExtension(m.name)};
      m.data = Bytes(bytes, static_cast<std::uint8_t>('a' + i % 26));
      m.stamp = m.level == 2 ? 796694400 : 0x1E814820;
      list.push_back(std::move(m));
    }
    WriteBytesToFile(argv[2], ArchiveBytes(list));
    return 0;
  }
  if (command == "plain" && argc == 4) {
    auto bytes = static_cast<std::size_t>(std::atol(argv[3]));
    Bytes text(bytes);
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<std::uint8_t>(i % 64 == 63 ? '\n' : 'A' + i % 26);
    WriteBytesToFile(argv[2], text);
    return 0;
  }
  if (command == "chains" && argc == 3) {
    // 300 level-2 headers whose first extension reaches into one shared chain
    // of 3-byte extensions filling 10 MB: were chains not held to their
    // header's size, every header would walk the whole chain.
    constexpr std::size_t kHeaders = 300;
    constexpr std::size_t kHeaderBytes = 32;
    constexpr std::size_t kChainStart = kHeaders * kHeaderBytes;
    Bytes file;
    for (std::size_t k = 0; k < kHeaders; ++k) {
      Bytes h(kHeaderBytes, 0);
      std::size_t p = k * kHeaderBytes;
      h[0] = static_cast<std::uint8_t>(kHeaderBytes);
      for (std::size_t i = 0; i < 5; ++i) h[2 + i] = static_cast<std::uint8_t>("-lh0-"[i]);
      h[20] = 2;
      h[23] = 'U';
      std::size_t first = kChainStart - p - 24;
      h[24] = static_cast<std::uint8_t>(first & 0xFF);
      h[25] = static_cast<std::uint8_t>(first >> 8);
      h[26] = 0x3F;
      Append(file, h);
    }
    while (file.size() + 3 < 10 * 1024 * 1024) Append(file, Bytes{0x03, 0x00, 0x3F});
    Append(file, Bytes{0x00, 0x00});
    WriteBytesToFile(argv[2], file);
    return 0;
  }
  if (command == "board" && argc >= 4) {
    fs::path board = MakeHost(argv[2]);
    std::vector<FileEntry> list;
    for (int i = 3; i < argc; ++i) {
      long n = i - 2;
      fs::copy_file(argv[i], board / StoredDataName(n));
      list.push_back(ListedAs(n, static_cast<std::int64_t>(fs::file_size(argv[i])) + 1));
    }
    WriteBytesToFile(fs::path(argv[2]) / "c" / "BBS" / ListName(1), RecordBytes(list));
    return 0;
  }
  if (command == "review" && argc == 4) {
    fs::path board = MakeHost(argv[2]);
    long entries = std::atol(argv[3]);
    const std::string data(100, 'd');
    Bytes list;
    for (long n = 1; n <= entries; ++n) {
      WriteTextToFile(board / StoredDataName(n), data);
      FileEntry entry = ListedAs(n, 100);
      list.insert(list.end(), entry.bytes.begin(), entry.bytes.end());
    }
    WriteBytesToFile(fs::path(argv[2]) / "c" / "BBS" / ListName(1), list);
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_analyse archive FILE MEMBERS BYTES | plain FILE BYTES | chains FILE |"
               " board DIR FILE... | review DIR ENTRIES\n");
  return 2;
}
