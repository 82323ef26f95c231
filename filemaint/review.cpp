#include "filemaint/operations.h"

// Placeholder until the review is in place.
void ReviewBoard() {}
void MarkDeleted(long) {}
void DeleteEntryFiles(long) {}
