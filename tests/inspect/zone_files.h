// Zone files of the system's zone database format (TZif, version 1) made by
// the tests, so that a zone is pinned whatever the machine holds: one local
// time type of a fixed offset, no transitions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/host_writer.h"

inline void WriteFixedZone(const std::filesystem::path& path, std::int32_t offsetSeconds,
                           std::string_view abbreviation) {
  auto big32 = [](Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  Bytes bytes = {'T', 'Z', 'i', 'f', 0};
  bytes.resize(bytes.size() + 15, 0);
  // Counts: UT/local and standard/wall indicators, leap seconds, transitions,
  // local time types, designation bytes.
  for (std::uint32_t count : {0u, 0u, 0u, 0u, 1u, static_cast<std::uint32_t>(abbreviation.size() + 1)}) {
    big32(bytes, count);
  }
  big32(bytes, static_cast<std::uint32_t>(offsetSeconds));
  bytes.push_back(0);  // not daylight saving
  bytes.push_back(0);  // its designation begins at byte 0
  bytes.insert(bytes.end(), abbreviation.begin(), abbreviation.end());
  bytes.push_back(0);
  std::filesystem::create_directories(path.parent_path());
  WriteBytesToFile(path, bytes);
}
