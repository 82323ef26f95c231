// libFuzzer target for the inspection units: the header walk over bytes and
// over a file (which must agree), the time stamps of every member, the dump,
// and the whole analysis. The last byte of an input chooses TZ.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "filemaint/inspect/analyse.h"
#include "filemaint/inspect/archive_time.h"
#include "filemaint/inspect/dump.h"
#include "filemaint/inspect/lha_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string g_file;  // the file each input is written to

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("inspect", what);
}

bool SameEntry(const ArchiveEntry& a, const ArchiveEntry& b) {
  return a.Level == b.Level && a.Method == b.Method && a.PackedSize == b.PackedSize &&
         a.OriginalSize == b.OriginalSize && a.TimeStamp == b.TimeStamp &&
         a.Attribute == b.Attribute && a.Name == b.Name && a.Path == b.Path && a.Crc == b.Crc &&
         a.OsId == b.OsId;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = ProcessScratchDirectory("inspect-fuzz") + "/INPUT.LZH";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  static const char* const kZones[] = {nullptr, "JST-9", "EST5EDT", "XYZ-32768", "ABC+32767"};
  const char* zone = kZones[size == 0 ? 0 : data[size - 1] % 5];
  if (zone != nullptr) ::setenv("TZ", zone, 1);
  else ::unsetenv("TZ");

  static ArchiveTable table;
  ByteSource memory = MemorySource(bytes);
  std::int16_t count = ReadArchiveFrom(memory, table);
  Require(count >= 0 && static_cast<std::size_t>(count) <= kArchiveTableSize, "count out of range");
  for (int i = 1; i <= count; ++i) {
    const ArchiveEntry& e = table.Entries[static_cast<std::size_t>(i)];
    Require(e.Level <= 2 && e.Method.size() <= kMethodMax && e.Name.size() <= kMemberNameMax &&
                e.Path.size() <= kMemberPathMax,
            "entry field out of range");
    ArchiveTime t = FormatArchiveTime(e.Level, e.TimeStamp);
    Require(t.date.size() <= 8 && t.time.size() <= 8, "time text too long");
  }

  for (const std::string& line : DumpLines(bytes)) Require(line.size() <= 64, "dump line too long");

  // The analysis walks the file into g_archive, which must hold what the walk
  // over the bytes found. Its listing goes to /dev/null.
  Require(WriteWholeFile(g_file, std::string_view(reinterpret_cast<const char*>(data), size)),
          "cannot write the input file");
  {
    Redirected quiet(STDOUT_FILENO, NullDescriptor());
    AnalyseFile(g_file);
  }
  Require(g_archive.Count == count, "file walk and byte walk differ in count");
  for (int i = 1; i <= count; ++i) {
    Require(SameEntry(g_archive.Entries[static_cast<std::size_t>(i)],
                      table.Entries[static_cast<std::size_t>(i)]),
            "file walk and byte walk differ");
  }
  return 0;
}
