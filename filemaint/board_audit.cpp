#include "filemaint/board_audit.h"

#include <sys/stat.h>

#include <algorithm>

#include "filemaint/file_list.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/run_end.h"
#include "platform/sjis.h"

namespace {

using BuildName = std::string (*)(long board, long n);

std::vector<long> NumbersBeyondList(long board, long recordCount, const NameIndex& names,
                                    BuildName build) {
  std::vector<long> numbers;
  for (long n = recordCount + 1; n <= kHighestDataFileNumber; ++n) {
    if (!FindName(names, build(board, n)).empty()) numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

DataFileState DataFileStateOf(const StoredFile& file, std::int32_t listedSize) {
  if (!file.present) return DataFileState::kMissing;
  if (!file.opensForWriting) return DataFileState::kCannotOpen;
  return file.length == listedSize ? DataFileState::kInOrder : DataFileState::kSizeDiffers;
}

StoredFile OpenStoredFile(std::string_view dosName) {
  StoredFile stored;
  DosFile file;
  struct stat st {};
  int error = OpenExistingFile(file, dosName, st);
  if (IsAbsence(error)) return stored;
  stored.present = true;
  if (error == kDosAccessDenied) return stored;
  if (error != 0) EndRunWithReport(error, "open", dosName);
  stored.opensForWriting = true;
  stored.length = static_cast<std::int64_t>(st.st_size);  // as the open saw it: no second look
  MustClose(file);
  return stored;
}

std::string DirectoryPart(std::string_view dosName) {
  return std::string(dosName.substr(0, dosName.size() - DosLastComponent(dosName).size()));
}

NameIndex IndexNames(const std::vector<std::string>& names) {
  NameIndex index;
  for (const std::string& name : names) index.byUpperName[SjisUpperCase(name)].push_back(name);
  for (auto& [upper, spellings] : index.byUpperName) std::sort(spellings.begin(), spellings.end());
  return index;
}

std::string FindName(const NameIndex& names, std::string_view dosName) {
  std::string_view last = DosLastComponent(dosName);
  if (last.empty()) return {};
  auto found = names.byUpperName.find(SjisUpperCase(last));
  if (found == names.byUpperName.end() || found->second.empty()) return {};
  const std::vector<std::string>& spellings = found->second;
  if (std::binary_search(spellings.begin(), spellings.end(), last)) return std::string(last);
  return spellings.front();
}

std::vector<long> DataFilesBeyondList(long board, long recordCount, const NameIndex& dataDirectoryNames) {
  return NumbersBeyondList(board, recordCount, dataDirectoryNames, DataFileNameOf);
}

std::vector<long> DescriptionFilesBeyondList(long board, long recordCount,
                                             const NameIndex& descriptionDirectoryNames) {
  return NumbersBeyondList(board, recordCount, descriptionDirectoryNames, DescriptionFileNameOf);
}
