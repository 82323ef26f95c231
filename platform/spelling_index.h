// Names of a directory indexed for lookups without regard to case, as DOS
// finds names: each name under its upper-cased form, the spellings of a key
// kept in byte order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_map.h"

struct SpellingIndex {
  TextMap<std::vector<std::string>> byUpperName;
};

SpellingIndex IndexSpellings(const std::vector<std::string>& names);
void AddSpelling(SpellingIndex& index, std::string name);
void RemoveSpelling(SpellingIndex& index, std::string_view name);

// The spelling `name` finds: the same bytes first, otherwise the first in byte
// order that is equal after upper-casing; nullptr when there is none.
const std::string* FindSpelling(const SpellingIndex& index, std::string_view name);
// Whether the same bytes are among the names.
bool HoldsSpelling(const SpellingIndex& index, std::string_view name);
