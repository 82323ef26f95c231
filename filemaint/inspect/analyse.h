// File content inspection for the review: an LHA archive's listing, or the
// file's kind and a dump of its first bytes.
#pragma once

#include <string_view>

// Writes the description of the file to the console. Never ends the program: a
// damaged or short file is described as far as it can be read.
void AnalyseFile(std::string_view path);
