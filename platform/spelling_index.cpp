/*
 * Groups directory names by their upper-cased form, each group a sorted list without duplicates.
 * AddSpelling keeps that order, FindSpelling needs it for its binary search and its fallback, and
 * RemoveSpelling drops a group along with its last name.
 */
#include "platform/spelling_index.h"

#include <algorithm>

SpellingIndex IndexSpellings(const std::vector<std::string>& names) {
  SpellingIndex index;
  for (const std::string& name : names) AddSpelling(index, name);
  return index;
}

void AddSpelling(SpellingIndex& index, std::string name) {
  UpperText key(name);
  auto found = index.byUpperName.find(key.View());
  if (found == index.byUpperName.end()) found = index.byUpperName.try_emplace(std::string(key.View())).first;
  std::vector<std::string>& spellings = found->second;
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
  if (at == spellings.end() || *at != name) spellings.insert(at, std::move(name));
}

void RemoveSpelling(SpellingIndex& index, std::string_view name) {
  auto it = index.byUpperName.find(UpperText(name).View());
  if (it == index.byUpperName.end()) return;
  std::vector<std::string>& spellings = it->second;
  spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
  if (spellings.empty()) index.byUpperName.erase(it);
}

const std::string* FindSpelling(const SpellingIndex& index, std::string_view name) {
  auto it = index.byUpperName.find(UpperText(name).View());
  if (it == index.byUpperName.end() || it->second.empty()) return nullptr;
  const std::vector<std::string>& spellings = it->second;
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
  // With "README" and "Readme" stored, "Readme" finds itself, while "readme" finds "README", since
  // "E" sorts before "e".
  return at != spellings.end() && *at == name ? &*at : &spellings.front();
}

bool HoldsSpelling(const SpellingIndex& index, std::string_view name) {
  const std::string* spelling = FindSpelling(index, name);
  // FindSpelling may have fallen back to a spelling that differs in case, so the bytes are
  // compared again.
  return spelling != nullptr && *spelling == name;
}
