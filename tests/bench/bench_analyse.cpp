// Makes the files that tests/bench/bench_analyse.sh times the analysis on:
//   bench_analyse archive FILE MEMBERS BYTES   an archive of MEMBERS members of
//                                              BYTES bytes each, header levels 0, 1, 2 in turn
//   bench_analyse plain FILE BYTES             BYTES of text that is no archive
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/inspect/lha_builder.h"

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
  std::fprintf(stderr, "usage: bench_analyse archive FILE MEMBERS BYTES | plain FILE BYTES\n");
  return 2;
}
