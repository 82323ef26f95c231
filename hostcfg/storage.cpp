/*
 * Hands out zeroed blocks against a countdown that, once it reaches 0, refuses each request until
 * it is set again.
 */
#include "hostcfg/storage.h"

#include <cstdlib>

namespace {
long g_grantsLeft = -1;
}

void* ObtainStorage(std::size_t bytes) {
  if (g_grantsLeft == 0) return nullptr;
  if (g_grantsLeft > 0) --g_grantsLeft;
  return std::calloc(1, bytes);
}

void LimitStorageGrants(long count) { g_grantsLeft = count; }

void ReleaseStorage(void* storage) { std::free(storage); }
