#include "filemaint/board_audit.h"

#include <sys/stat.h>

#include "filemaint/file_list.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path_scanner.h"
#include "platform/run_end.h"

namespace {

using BuildName = std::string (*)(long board, long n);

std::vector<long> NumbersBeyondList(long board, long recordCount, const SpellingIndex& names,
                                    BuildName build) {
  std::vector<long> numbers;
  // After 997 records this tries 998 and 999. The rising order matters to AuditBeyondList, which
  // merges two such results.
  for (long n = recordCount + 1; n <= kHighestDataFileNumber; ++n) {
    if (!FindName(names, build(board, n)).empty()) numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

DataFileState DataFileStateOf(const StoredFile& file, std::int32_t listedSize) {
  if (!file.present) return DataFileState::kMissing;
  // Tested before the length: a file that did not open keeps length 0 and would otherwise pass as
  // in order against a listed size of 0.
  if (!file.opensForWriting) return DataFileState::kCannotOpen;
  return file.length == listedSize ? DataFileState::kInOrder : DataFileState::kSizeDiffers;
}

StoredFile OpenStoredFile(std::string_view dosName) {
  StoredFile stored;
  DosFile file;
  struct stat st {};
  bool refusedByMode = false;
  int error = OpenExistingEntry(file, dosName, true, st, refusedByMode);
  if (IsAbsence(error)) return stored;
  stored.present = true;
  if (error == kDosAccessDenied && refusedByMode) {
    NoteNotOpened(dosName, error);  // the review offers it as an entry without its data file
    return stored;
  }
  if (error != 0) EndRunWithReport(error, "open", dosName);
  stored.opensForWriting = true;
  stored.length = static_cast<std::int64_t>(st.st_size);  // as the open saw it: no second look
  MustClose(file);
  return stored;
}

std::string DirectoryPart(std::string_view dosName) {
  return std::string(dosName.substr(0, dosName.size() - NameAfterLastSeparator(dosName).size()));
}

std::string FindName(const SpellingIndex& names, std::string_view dosName) {
  std::string_view last = NameAfterLastSeparator(dosName);
  if (last.empty()) return {};
  const std::string* spelling = FindSpelling(names, last);
  return spelling == nullptr ? std::string() : *spelling;
}

std::vector<long> DataFilesBeyondList(long board, long recordCount, const SpellingIndex& dataDirectoryNames) {
  return NumbersBeyondList(board, recordCount, dataDirectoryNames, DataFileNameOf);
}

std::vector<long> DescriptionFilesBeyondList(long board, long recordCount,
                                             const SpellingIndex& descriptionDirectoryNames) {
  return NumbersBeyondList(board, recordCount, descriptionDirectoryNames, DescriptionFileNameOf);
}
