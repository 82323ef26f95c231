// libFuzzer target for entryinst's list-file reader: the names it takes from a
// file, read in blocks of several sizes (lines cut anywhere), must be those of
// the plain byte-by-byte reading (tests/support/list_file_model.h).
//
// Input: a byte that chooses IdLength (-2..13), then the list file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/support/list_file_model.h"
#include "usertools/list_file_reader.h"

namespace {

std::string g_file;  // the file each input is written to, in a directory made for the run

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("list_reader", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = ProcessScratchDirectory("list-fuzz") + "/ENTRY.LST";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto idLength = static_cast<std::int16_t>(data[0] % 16 - 2);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!WriteWholeFile(g_file, bytes)) FuzzPropertyFailed("harness", "cannot write the input file");
  ModelPass model{{bytes}, idLength};
  const auto expected = NamesOfPass(model);
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8}, std::size_t{13},
                            kListBlockBytes}) {
    ReaderPass reader{{}, idLength};
    if (!reader.Start(g_file, block)) FuzzPropertyFailed("harness", "cannot open the input file");
    const auto names = NamesOfPass(reader);
    Require(reader.longestKey <= kListNameMax, "a name longer than 8 bytes");
    Require(names == expected, "the reader's names differ from the byte-by-byte reading");
  }
  return 0;
}
