// Time stamps of archive members as the listing shows them: a date text
// yy-mm-dd and a time text hh:mm:ss. Header levels 0 and 1 carry a packed DOS
// date and time, shown as stored; level 2 carries Unix time, shifted to local
// time by the zone in TZ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ArchiveTime {
  std::string date;  // at most 8 characters
  std::string time;  // at most 8 characters
};

ArchiveTime FormatArchiveTime(std::uint8_t level, std::int32_t stamp);

// Three numbers joined by the separator, each of two digits at least; a
// four-digit first number keeps its last two digits. Cut to 8 characters.
std::string FormatTriple(std::uint16_t first, std::uint16_t second, std::uint16_t third,
                         char separator);

// Day number on a scale where the year runs from March (month 3) to February
// (month 14); used for months 3 to 14. DayNumber(1969, 13, 1) is 719559, the
// first day of the Unix epoch.
std::uint32_t DayNumber(std::uint16_t y, std::uint16_t m, std::uint16_t d);

// Hours that local time lies behind UTC, from TZ: the characters after the
// zone name's three are a plain number, otherwise 0 (EST5EDT gives 0).
std::int16_t ZoneHours();

// True when TZ names a zone of the system's zone database: the value begins
// with ":" or contains "/" (Asia/Tokyo, :Asia/Tokyo).
bool IsZoneDatabaseName(std::string_view tz);

// Seconds to add to a level-2 stamp for local time. A zone-database TZ gives
// the C library's offset at that instant, daylight saving included (a name the
// library does not know gives UTC); any other TZ gives -ZoneHours() hours.
std::int64_t ZoneShiftSeconds(std::int32_t stamp);
