#include "platform/step_plan_disk.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "platform/sjis.h"

namespace plan_engine {

std::string KeyOf(std::string_view dosName) { return SjisUpperCase(dosName); }

// (A FUSE file system without inodes of its own, such as fusefat, numbers a
// file anew for each spelling it is looked up by.)
bool Agrees(const PlanIdentity& planned, const PlanIdentity& disk) {
  if (planned.kind == PlanIdentity::kAbsent) return disk.kind == PlanIdentity::kAbsent;
  if (disk.kind == PlanIdentity::kAbsent) return false;
  if (planned.content.Known()) return planned.content == disk.content;
  return planned.kind != PlanIdentity::kFile || planned.inode == disk.inode;
}

bool ContentAt(std::string_view dosName, FileContent& content) {
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  if (IsAbsence(error)) return false;
  if (error != 0) EndRunWithReport(error, "open", dosName);
  if (int read = ContentOfFile(file, content); read != 0) EndRunWithReport(read, "read", dosName);
  (void)CloseFile(file);  // read only
  return true;
}

PlanIdentity IdentityOnDisk(std::string_view dosName, bool withContent, std::string* path) {
  bool present = false;
  std::uint64_t inode = 0;
  std::string found;
  if (int error = IdentifyFile(dosName, present, inode, found); error != 0) EndRunWithReport(error, "open", dosName);
  if (path != nullptr) *path = found;
  if (!present) return {};
  PlanIdentity identity{PlanIdentity::kFile, inode, {}};
  if (withContent && !ContentAt(dosName, identity.content)) identity.content = {0, 0};
  return identity;
}

std::vector<std::uint8_t> BytesAt(std::string_view dosName, std::int64_t offset, std::size_t n, bool& present) {
  std::vector<std::uint8_t> bytes(n);
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  present = error == 0;
  if (IsAbsence(error)) return {};
  if (error != 0) EndRunWithReport(error, "open", dosName);
  std::size_t got = 0;
  if (int read = ReadBytesAt(file, offset, bytes.data(), n, got); read != 0) EndRunWithReport(read, "read", dosName);
  (void)CloseFile(file);
  bytes.resize(got);
  return bytes;
}

bool RegionIsOldOrNew(const PlanAction& write, const std::vector<std::uint8_t>& disk) {
  for (std::size_t i = 0; i < disk.size(); ++i) {
    bool isNew = i < write.bytes.size() && disk[i] == write.bytes[i];
    bool isOld = i < write.oldBytes.size() && disk[i] == write.oldBytes[i];
    if (!isNew && !isOld) return false;
  }
  // Bytes the old file had there and that are gone are no torn write.
  return disk.size() >= std::min(write.oldBytes.size(), write.bytes.size());
}

void RemoveIfPresent(std::string_view dosName) {
  bool present = false;
  std::uint64_t inode = 0;
  if (int error = IdentifyFile(dosName, present, inode); error != 0) EndRunWithReport(error, "open", dosName);
  if (present) MustRemove(dosName);
}

}  // namespace plan_engine
