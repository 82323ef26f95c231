/*
 * Tries the C library's exact lookup, then walks environ comparing names folded by SjisUpperCase,
 * so only the letters a to z lose their case.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/sjis.h"

extern char** environ;

std::string GetEnvironment(std::string_view name) {
  std::string exact(name);
  if (const char* value = std::getenv(exact.c_str())) return value;
  const std::string wanted = SjisUpperCase(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // An entry without "=" has no name to compare.
    if (equals == nullptr) continue;
    std::string_view entryName(*entry, static_cast<std::size_t>(equals - *entry));
    if (SjisUpperCase(entryName) == wanted) return equals + 1;
  }
  return {};
}
