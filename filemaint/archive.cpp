#include "filemaint/operations.h"

// Placeholder until archiving is in place.
bool ArchiveEntryFiles(long) { return false; }
void MakeDirPath(const std::string&) {}
