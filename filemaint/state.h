// Program-wide state of filemaint, one instance for the whole run: the switches,
// the shared answer set of the menu and the review, and the list state that the
// operations share (only one operation runs at a time).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/host_lock.h"
#include "records/file_entry.h"

struct MaintState {
  // Switch /A: the review also stops at entries that are in order.
  bool ReviewAll = false;

  // The shared answer set filled by AskChoice.
  std::string ChoiceText;        // at most 255 bytes
  std::uint8_t Choice = 0;       // low 8 bits of the converted answer
  std::int16_t ChoiceError = 0;  // 0 when the answer converted

  // The list being worked on.
  DosFile ListFile;              // files<nn>.bbs, open for reading and writing
  FileEntry CurrentRecord;       // the record read last
  long RecordCount = 0;          // records in ListFile when it was opened
  long CurrentBoard = 0;         // board whose directory the stored-file names use

  // The locks of the boards that the running operation has taken.
  std::vector<DirectoryLock> BoardLocks;

  // Entries chosen for deletion: Selection[n] for entry n (index 0 unused),
  // sized to cover every entry up to RecordCount.
  std::vector<bool> Selection;
};

extern MaintState g_maint;
