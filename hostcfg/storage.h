// Storage for the configuration tables. Every request goes through ObtainStorage,
// which can fail (it returns nullptr) so that the load can give its memory report.
#pragma once

#include <cstddef>

void* ObtainStorage(std::size_t bytes);
void ReleaseStorage(void* storage);

// For tests: grant only the next `count` requests, then refuse every one; a
// negative count grants all (the default).
void LimitStorageGrants(long count);
