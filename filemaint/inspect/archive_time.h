// Time stamps of archive members as the listing shows them: a date text
// yy-mm-dd and a time text hh:mm:ss. Header levels 0 and 1 carry a packed DOS
// date and time, shown as stored; level 2 carries Unix time, shifted to local
// time by the zone in TZ: the system's zone when TZ is unset or empty, a zone
// of the system's database that it names, or otherwise the hours of the DOS
// rule.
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

// The file of the system's zone database (under TZDIR, or /usr/share/zoneinfo)
// that a TZ value names, with or without a leading ":" (Asia/Tokyo,
// :Asia/Tokyo, Japan): a zone file there, never one outside it (no "..", an
// absolute path only inside the directory). Empty when it names none. A
// value in the DOS rule's form without ":" (letters and hours such as JST-9
// or EST5EDT, no "/") names none, even where the database has a file of that
// name: the DOS rule decides it as it always did.
std::string ZoneFileOf(std::string_view tz);

// Seconds to add to a level-2 stamp for local time, through the C library's
// zone data at that instant (daylight saving included) for TZ unset or empty
// (the system's zone, /etc/localtime) and for a TZ that names a zone of the
// database; -ZoneHours() hours for every other value.
std::int64_t ZoneShiftSeconds(std::int32_t stamp);
