#include "filemaint/inspect/archive_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/environment.h"
#include "platform/number_text.h"
#include "platform/owned_descriptor.h"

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

constexpr std::string_view kSystemZoneDirectory = "/usr/share/zoneinfo";

// The zone a TZ value last named, so that its file is looked for once.
struct ZoneLookup {
  bool known = false;
  std::string tz;
  std::string directory;
  std::string file;
};
ZoneLookup g_zoneLookup;

// The directory of the system's zone database, as the C library takes it.
std::string ZoneDirectory() {
  const char* directory = std::getenv("TZDIR");
  return directory != nullptr && *directory != '\0' ? directory : std::string(kSystemZoneDirectory);
}

// A text in the DOS rule's form: a zone name and hours (JST-9, CET-1, EST5EDT),
// without a "/" of the database's area names.
bool HasDosForm(std::string_view name) {
  return name.find('/') == std::string_view::npos &&
         std::any_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A regular file that begins as the zone files of the database do.
bool IsZoneFile(const std::string& path) {
  OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) return false;
  struct stat st {};
  char magic[4] = {};
  return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::read(fd.Get(), magic, sizeof magic) == sizeof magic && std::memcmp(magic, "TZif", sizeof magic) == 0;
}

std::string FindZoneFile(std::string_view tz, const std::string& directory) {
  bool colon = !tz.empty() && tz.front() == ':';
  std::string_view name = colon ? tz.substr(1) : tz;
  if (name.empty() || (!colon && HasDosForm(name))) return {};
  // Nothing outside the database: no ".." on the way, an absolute path only inside it.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return {};
    start = slash + 1;
  }
  std::string path;
  if (name.front() == '/') {
    if (!name.starts_with(directory + "/")) return {};
    path = std::string(name);
  } else {
    path = directory + "/" + std::string(name);
  }
  return IsZoneFile(path) ? path : std::string();
}

// The offset of local time from UTC at the stamp, through the C library:
// the zone of that TZ value, or (nullopt) the system's zone.
std::int64_t LocalOffset(const std::optional<std::string>& tz, std::int64_t stamp) {
  // The C library reads only the variable spelled TZ, and the value may have
  // come from another spelling: it is handed over explicitly. tzset() reads it
  // again each time; localtime_r() alone would keep the zone loaded first.
  const char* current = std::getenv("TZ");
  if (!tz) {
    if (current != nullptr && unsetenv("TZ") != 0) return 0;
  } else if (current == nullptr || std::strcmp(current, tz->c_str()) != 0) {
    if (setenv("TZ", tz->c_str(), 1) != 0) return 0;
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

std::string ZoneFileOf(std::string_view tz) {
  std::string directory = ZoneDirectory();
  if (!g_zoneLookup.known || g_zoneLookup.tz != tz || g_zoneLookup.directory != directory) {
    g_zoneLookup = {true, std::string(tz), directory, FindZoneFile(tz, directory)};
  }
  return g_zoneLookup.file;
}

std::int64_t ZoneShiftSeconds(std::int32_t stamp) {
  std::string tz = GetEnvironment("TZ");
  if (tz.empty()) return LocalOffset(std::nullopt, stamp);
  if (std::string file = ZoneFileOf(tz); !file.empty()) return LocalOffset(":" + file, stamp);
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
