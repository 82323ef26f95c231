#include "filemaint/inspect/analyse.h"

#include "platform/console.h"

// Placeholder until the archive reader and the dump are in place.
void AnalyseFile(std::string_view) { WriteLineEnd(); }
