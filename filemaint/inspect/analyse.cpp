#include "filemaint/inspect/analyse.h"

#include <cstddef>
#include <string>

#include "filemaint/inspect/archive_time.h"
#include "filemaint/inspect/dump.h"
#include "filemaint/inspect/lha_reader.h"
#include "platform/console.h"
#include "platform/number_text.h"

namespace {

constexpr std::size_t kPathMax = 255;
constexpr int kListedMembers = 8;
constexpr std::size_t kNameColumns = 15;
constexpr char kHeading[] = "  Name          Original    Packed  Date     Time";
constexpr char kRule[] = "--------------  --------  -------- -------- --------";

// Name in columns 1-15, the sizes ending in columns 24 and 34, the date in
// 36-43, the time in 45-52 and a blank after it; wider fields push the rest on.
void WriteMemberLine(const ArchiveEntry& member) {
  // Member names come from uploaded files: control bytes are shown as ".".
  WriteSafeText(member.Name);
  if (member.Name.size() < kNameColumns) WriteText(Blanks(kNameColumns - member.Name.size()));
  WriteText(RightAligned(member.OriginalSize, 9));
  WriteText(RightAligned(member.PackedSize, 10));
  ArchiveTime stamp = FormatArchiveTime(member.Level, member.TimeStamp);
  WriteText(" " + stamp.date + " " + stamp.time + " ");
  WriteLineEnd();
}

}  // namespace

void AnalyseFile(std::string_view path) {
  path = path.substr(0, kPathMax);
  WriteLineEnd();
  std::int16_t count = ReadArchive(path);
  if (count <= 0) {
    DumpFile(path);
    return;
  }
  WriteLine("LHA Packed file.");
  WriteLine(kHeading);
  WriteLine(kRule);
  for (int i = 0; i < count && i < kListedMembers; ++i) WriteMemberLine(NextArchiveEntry());
  WriteLine(kRule);
}
