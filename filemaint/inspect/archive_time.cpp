#include "filemaint/inspect/archive_time.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hostcfg/text_helpers.h"
#include "platform/environment.h"

namespace {

constexpr std::uint32_t kEpochDayNumber = 719559;  // DayNumber(1969, 13, 1)
constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

std::string TwoDigitsAtLeast(std::uint16_t v) {
  std::string digits = std::to_string(v);
  return digits.size() == 1 ? "0" + digits : digits;
}

// The local date of Unix time t (seconds, already shifted by the zone).
ArchiveTime UnixTime(std::int64_t t) {
  ArchiveTime out;
  auto seconds = static_cast<std::uint16_t>(FloorMod(t, 60));
  auto minutes = static_cast<std::uint16_t>(FloorMod(t, 3600) / 60);
  auto hours = static_cast<std::uint16_t>(FloorMod(t, kSecondsPerDay) / 3600);
  out.time = FormatTriple(hours, minutes, seconds, ':');

  // With TZ's zone hours of 16 bits and a 32-bit stamp, N lies between the
  // years 1897 and 2042, far inside the 16-bit years of DayNumber.
  std::int64_t n = FloorDiv(t, kSecondsPerDay) + kEpochDayNumber;
  std::uint16_t y = 1969;
  while (y > 1 && DayNumber(y, 3, 1) > n) --y;
  while (DayNumber(static_cast<std::uint16_t>(y + 1), 3, 1) <= n) ++y;
  std::uint16_t m = 3;
  while (m < 14 && DayNumber(y, static_cast<std::uint16_t>(m + 1), 1) <= n) ++m;
  auto d = static_cast<std::uint16_t>(n - DayNumber(y, m, 1) + 1);
  if (m > 12) {
    m = static_cast<std::uint16_t>(m - 12);
    y = static_cast<std::uint16_t>(y + 1);
  }
  out.date = FormatTriple(y, m, d, '-');
  return out;
}

std::int64_t ZoneDatabaseOffset(const std::string& tz, std::int64_t stamp) {
  // The C library reads only the variable spelled TZ, and the value may have
  // come from another spelling: it is handed over explicitly. tzset() reads it
  // again each time; localtime_r() alone would keep the zone loaded first.
  const char* current = std::getenv("TZ");
  if (current == nullptr || std::strcmp(current, tz.c_str()) != 0) {
    if (setenv("TZ", tz.c_str(), 1) != 0) return 0;
  }
  tzset();
  const auto t = static_cast<std::time_t>(stamp);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::string FormatTriple(std::uint16_t first, std::uint16_t second, std::uint16_t third,
                         char separator) {
  std::string year = std::to_string(first);
  if (year.size() == 4) year.erase(0, 2);
  if (year.size() == 1) year.insert(0, "0");
  std::string text = year + separator + TwoDigitsAtLeast(second) + separator + TwoDigitsAtLeast(third);
  return text.substr(0, 8);
}

std::uint32_t DayNumber(std::uint16_t y, std::uint16_t m, std::uint16_t d) {
  std::uint32_t year = y;
  std::uint32_t month = m;
  // (6m - 14) div 10 is 0 for months below 3, outside the range it is used for.
  std::uint32_t monthDays = 30 * month + (6 * month >= 14 ? (6 * month - 14) / 10 : 0);
  return 365 * year + year / 4 - year / 100 + year / 400 + monthDays + d;
}

bool IsZoneDatabaseName(std::string_view tz) {
  return !tz.empty() && (tz.front() == ':' || tz.find('/') != std::string_view::npos);
}

std::int64_t ZoneShiftSeconds(std::int32_t stamp) {
  std::string tz = GetEnvironment("TZ");
  if (IsZoneDatabaseName(tz)) return ZoneDatabaseOffset(tz, stamp);
  return -static_cast<std::int64_t>(ZoneHours()) * 3600;
}

std::int16_t ZoneHours() {
  std::string tz = GetEnvironment("TZ");
  if (tz.size() <= 3) return 0;
  Conversion zone = ConvertDecimal(std::string_view(tz).substr(3));
  if (zone.status != 0) return 0;
  // Kept as a signed 16-bit number: the low bits of the conversion.
  return static_cast<std::int16_t>(zone.value);
}

ArchiveTime FormatArchiveTime(std::uint8_t level, std::int32_t stamp) {
  if (level == 0 || level == 1) {
    auto bits = static_cast<std::uint32_t>(stamp);
    auto time = static_cast<std::uint16_t>(bits & 0xFFFF);
    auto date = static_cast<std::uint16_t>(bits >> 16);
    ArchiveTime out;
    out.date = FormatTriple(static_cast<std::uint16_t>(1980 + (date >> 9)),
                            static_cast<std::uint16_t>((date >> 5) & 0x0F),
                            static_cast<std::uint16_t>(date & 0x1F), '-');
    out.time = FormatTriple(static_cast<std::uint16_t>(time >> 11),
                            static_cast<std::uint16_t>((time >> 5) & 0x3F),
                            static_cast<std::uint16_t>((time & 0x1F) * 2), ':');
    return out;
  }
  // Shifted in 64 bits: a stamp near the end of the 32-bit range stays a
  // correct date after the shift instead of wrapping.
  return UnixTime(static_cast<std::int64_t>(stamp) + ZoneShiftSeconds(stamp));
}
