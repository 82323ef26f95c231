#include "filemaint/inspect/archive_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "tests/inspect/zone_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The DOS rule's zero hours, whatever zone the machine is in: TZ unset gives
// the system's zone.
const std::string kZeroHours = "UTC0";

// Sets an environment variable for one test (nullopt: unset) and puts the
// caller's value back; TZ is saved and put back too, since a zone-database
// value is handed to the C library as TZ whatever its spelling.
class ZoneScope {
 public:
  explicit ZoneScope(std::optional<std::string> value, std::string name = "TZ") : name_(std::move(name)) {
    // Both values are read before anything is set. When name_ is "TZ" they are the same, and the
    // destructor just restores it twice.
    saved_ = Get(name_);
    savedTz_ = Get("TZ");
    Set(name_, value);
  }
  ~ZoneScope() {
    Set(name_, saved_);
    Set("TZ", savedTz_);
  }

 private:
  static std::optional<std::string> Get(const std::string& name) {
    // The value is copied into a string at once, because a later setenv or unsetenv may invalidate
    // the pointer from getenv.
    if (const char* old = std::getenv(name.c_str())) return old;
    return std::nullopt;
  }
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    // An empty value is set as such and is not the same as an unset variable; the tables below
    // have a case for each.
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

  std::string name_;
  std::optional<std::string> saved_;
  std::optional<std::string> savedTz_;
};

struct TripleCase {
  std::uint16_t first, second, third;
  char separator;
  const char* expected;
};

TEST(FormatTriple, PadsCutsYearsAndLimitsToEightCharacters) {
  // A four-digit year loses its first two digits (1995 gives 95), but 123 and 12345 stay whole.
  // The joined text is then cut to eight characters, so 123-04-05 ends as 123-04-0.
  const TripleCase cases[] = {
      {1995, 4, 1, '-', "95-04-01"},  {9, 1, 0, ':', "09:01:00"},
      {0, 0, 0, '-', "00-00-00"},     {2107, 15, 31, '-', "07-15-31"},
      {23, 59, 58, ':', "23:59:58"},  {123, 4, 5, '-', "123-04-0"},  // three digits stay, the whole is cut
      {12345, 6, 7, '-', "12345-06"}, {100, 100, 100, '-', "100-100-"},
      {10, 10, 10, ':', "10:10:10"},
  };
  for (const TripleCase& c : cases) {
    EXPECT_EQ(FormatTriple(c.first, c.second, c.third, c.separator), c.expected)
        << c.first << " " << c.second << " " << c.third;
  }
}

TEST(DayNumber, EpochAndMonthLengthsFromMarch) {
  // Years run from March here: January and February are months 13 and 14 of the year before. Month
  // 13 of 1969 is thus January 1970, and the number is that of the Unix epoch's first day.
  EXPECT_EQ(DayNumber(1969, 13, 1), 719559u);
  const std::uint32_t lengths[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31};
  // Each difference is the length of month m, from March (31) to January (13). February is left to
  // the two checks below, as its length depends on the year.
  for (std::uint16_t m = 3; m <= 13; ++m) {
    EXPECT_EQ(DayNumber(1999, static_cast<std::uint16_t>(m + 1), 1) - DayNumber(1999, m, 1),
              lengths[m - 3])
        << "month " << m;
  }
  // February 2000 has 29 days, 1900's had 28.
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(1999, 14, 1), 29u);
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1899, 14, 1), 28u);
}

struct StampCase {
  std::uint8_t level;
  std::int32_t stamp;
  std::optional<std::string> tz;
  const char* date;
  const char* time;
};

TEST(FormatArchiveTime, DosStampsShownAsStoredUnixStampsShiftedByZone) {
  const StampCase cases[] = {
      // Date word 1E81h, time word 4820h.
      {0, 0x1E814820, kZeroHours, "95-04-01", "09:01:00"},
      {1, 0x1E814820, "JST-9", "95-04-01", "09:01:00"},  // never shifted
      {0, static_cast<std::int32_t>(0x1E010000), kZeroHours, "95-00-01", "00:00:00"},  // month 0
      {1, static_cast<std::int32_t>(0xFFFFFFFF), kZeroHours, "07-15-31", "31:63:62"},  // unchecked
      {2, 0, "JST-9", "70-01-01", "09:00:00"},
      {2, 0, kZeroHours, "70-01-01", "00:00:00"},
      {2, 0, "EST5EDT", "70-01-01", "00:00:00"},  // 5EDT is no number
      {2, 0, "UTC", "70-01-01", "00:00:00"},
      {2, 0, "CET-1", "70-01-01", "01:00:00"},
      {2, 3600, "XYZ$0001", "70-01-01", "00:00:00"},   // hexadecimal, one hour behind
      {2, 796694400, kZeroHours, "95-04-01", "00:00:00"},  // midnight of a first day
      {2, 796694400 - 1, kZeroHours, "95-03-31", "23:59:59"},
      {2, 951868798, kZeroHours, "00-02-29", "23:59:58"},  // leap day
      {2, 951868798 + 2, kZeroHours, "00-03-01", "00:00:00"},
      {2, 1735648496, "JST-9", "24-12-31", "21:34:56"},
      {2, 1735648496 + 12 * 3600, "JST-9", "25-01-01", "09:34:56"},
      // Before the epoch in local time: floor division gives the right day.
      {2, -1, kZeroHours, "69-12-31", "23:59:59"},
      {2, 0, "JST 9", "69-12-31", "15:00:00"},
      {2, INT32_MIN, kZeroHours, "01-12-13", "20:45:52"},
      {2, INT32_MIN, "EST+5", "01-12-13", "15:45:52"},
      // Past the 32-bit range after the shift.
      {2, INT32_MAX, "JST-9", "38-01-19", "12:14:07"},
  };
  for (const StampCase& c : cases) {
    ZoneScope zone(c.tz);
    ArchiveTime t = FormatArchiveTime(c.level, c.stamp);
    EXPECT_EQ(t.date, c.date) << "level " << int(c.level) << " stamp " << c.stamp << " TZ "
                              << c.tz.value_or("(unset)");
    EXPECT_EQ(t.time, c.time) << "level " << int(c.level) << " stamp " << c.stamp;
  }
}

struct ZoneCase {
  const char* name;
  std::optional<std::string> tz;
  std::int32_t stamp;
  const char* date;
  const char* time;
  // The name under which the zone is set; the one case that gives "tz" tests the search without
  // regard to case.
  const char* variable = "TZ";
};

// Each case's level-2 stamp formatted with its TZ (set under its spelling).
void ExpectZoneCases(std::span<const ZoneCase> cases) {
  for (const ZoneCase& c : cases) {
    ZoneScope zone(c.tz, c.variable);
    if (std::string(c.variable) != "TZ") unsetenv("TZ");
    ArchiveTime t = FormatArchiveTime(2, c.stamp);
    EXPECT_EQ(t.date, c.date) << c.name;
    EXPECT_EQ(t.time, c.time) << c.name;
  }
}

// 2024-07-01 12:00:00 UTC, in summer time north of the equator.
constexpr std::int32_t kSummerNoon = 1719835200;
// 2024-01-15 12:00:00 UTC, in winter.
constexpr std::int32_t kWinterNoon = 1705320000;
// 2024-03-10 07:00:00 UTC: 02:00 EST becomes 03:00 EDT in New York.
constexpr std::int32_t kNewYorkSpringForward = 1710054000;

TEST(FormatArchiveTime, ZoneDatabaseNamesUseTheZoneDataOtherValuesTheHourRule) {
  const ZoneCase cases[] = {
      {"Tokyo", "Asia/Tokyo", 0, "70-01-01", "09:00:00"},
      {"Tokyo with a colon", ":Asia/Tokyo", 1735648496, "24-12-31", "21:34:56"},
      {"New York in summer", "America/New_York", kSummerNoon, "24-07-01", "08:00:00"},
      {"New York in winter", "America/New_York", kWinterNoon, "24-01-15", "07:00:00"},
      {"New York, the day before in local time", "America/New_York", kWinterNoon - 8 * 3600,
       "24-01-14", "23:00:00"},
      {"New York, a second before summer time", "America/New_York", kNewYorkSpringForward - 1,
       "24-03-10", "01:59:59"},
      {"New York, summer time begun", "America/New_York", kNewYorkSpringForward, "24-03-10",
       "03:00:00"},
      {"London in summer", "Europe/London", kSummerNoon, "24-07-01", "13:00:00"},
      {"London in winter", "Europe/London", kWinterNoon, "24-01-15", "12:00:00"},
      {"an unknown zone is UTC", "Nowhere/Atlantis", kSummerNoon, "24-07-01", "12:00:00"},
      {"an unknown zone with a colon is UTC", ":Nowhere", kSummerNoon, "24-07-01", "12:00:00"},
      {"the name found without regard to case", "Asia/Tokyo", 0, "70-01-01", "09:00:00", "tz"},
      {"a zone name without a slash", "Japan", kSummerNoon, "24-07-01", "21:00:00"},
      {"a zone name without a slash, with a colon", ":Japan", kSummerNoon, "24-07-01", "21:00:00"},
      // The DOS rule, unchanged: the hours after three letters, or none;
      // EST5EDT also where the database has a file of that name.
      {"JST-9", "JST-9", kSummerNoon, "24-07-01", "21:00:00"},
      {"EST5EDT in summer is no number", "EST5EDT", kSummerNoon, "24-07-01", "12:00:00"},
      {"EST5 in summer", "EST5", kSummerNoon, "24-07-01", "07:00:00"},
      {"CET-1 is no file of the database", "CET-1", kSummerNoon, "24-07-01", "13:00:00"},
  };
  ExpectZoneCases(cases);
}

TEST(FormatArchiveTime, ZoneDatabaseNamesNeverChangeLevelZeroOrOneStamps) {
  ZoneScope zone("America/New_York");
  EXPECT_EQ(FormatArchiveTime(1, 0x1E814820).time, "09:01:00");
  EXPECT_EQ(FormatArchiveTime(0, 0x1E814820).date, "95-04-01");
}

// TZ unset or empty: the system's zone, as the C library gives it with TZ unset.
TEST(FormatArchiveTime, TzUnsetOrEmptyIsTheSystemsZone) {
  for (const char* tz : {static_cast<const char*>(nullptr), ""}) {
    for (std::int32_t stamp : {kSummerNoon, kWinterNoon}) {
      char date[16];
      char time[16];
      {
        ZoneScope unset(std::nullopt);
        tzset();
        std::time_t t = stamp;
        std::tm tm{};
        ASSERT_NE(localtime_r(&t, &tm), nullptr);
        std::strftime(date, sizeof date, "%y-%m-%d", &tm);
        std::strftime(time, sizeof time, "%H:%M:%S", &tm);
      }
      ZoneScope zone(tz == nullptr ? std::nullopt : std::optional<std::string>(tz));
      ArchiveTime got = FormatArchiveTime(2, stamp);
      EXPECT_EQ(got.date, date) << (tz == nullptr ? "(unset)" : "(empty)");
      EXPECT_EQ(got.time, time) << (tz == nullptr ? "(unset)" : "(empty)");
    }
  }
}

// A zone database of the test's own in TZDIR: which TZ values name one of its
// files, and that a zone named so is the one of that file.
class ZoneDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFixedZone(dir_ / "Japan", 9 * 3600, "JST");
    WriteFixedZone(dir_ / "Asia" / "Tokyo", 9 * 3600, "JST");
    WriteFixedZone(dir_ / "Asia" / "Kolkata", 5 * 3600 + 1800, "IST");
    WriteFixedZone(dir_ / "EST5EDT", -5 * 3600, "EST");
    WriteFixedZone(dir_ / "UTC", 0, "UTC");
    WriteTextToFile(dir_ / "zone.tab", "JP\t+353916+1394441\tAsia/Tokyo\n");
    fs::create_directories(dir_ / "Etc");
    WriteFixedZone(outside_ / "Far", 3 * 3600, "FAR");
  }
  std::string Dir() const { return dir_.path().string(); }

  ScratchDir dir_;
  ScratchDir outside_;
};

TEST_F(ZoneDirectory, NamesAZoneFileWithOrWithoutAColonNeverOutsideIt) {
  ZoneScope zoneDirectory(Dir(), "TZDIR");
  const std::pair<std::string, std::string> cases[] = {
      {"Japan", Dir() + "/Japan"},
      {":Japan", Dir() + "/Japan"},
      {"Asia/Tokyo", Dir() + "/Asia/Tokyo"},
      {":Asia/Tokyo", Dir() + "/Asia/Tokyo"},
      {"UTC", Dir() + "/UTC"},
      {Dir() + "/Japan", Dir() + "/Japan"},   // an absolute path inside it
      {":" + Dir() + "/Japan", Dir() + "/Japan"},
      {":EST5EDT", Dir() + "/EST5EDT"},       // a colon names the file
      {"EST5EDT", ""},                        // the DOS rule's form
      {"JST-9", ""},
      {"Asia/Osaka", ""},                     // no such file
      {"zone.tab", ""},                       // no zone file
      {"Etc", ""},                            // a directory
      {"Asia/../Japan", ""},                  // ".." on the way
      {"../" + fs::path(outside_.path()).filename().string() + "/Far", ""},
      {outside_.path().string() + "/Far", ""},  // an absolute path outside it
      {":" + outside_.path().string() + "/Far", ""},
      {"", ""},
      {":", ""},
  };
  for (const auto& [tz, file] : cases) EXPECT_EQ(ZoneFileOf(tz), file) << tz;
}

TEST_F(ZoneDirectory, AZoneNamedThereGivesItsOffsetOtherValuesTheHourRule) {
  ZoneScope zoneDirectory(Dir(), "TZDIR");
  const ZoneCase cases[] = {
      {"Japan", "Japan", 0, "70-01-01", "09:00:00"},
      {"Kolkata", "Asia/Kolkata", 0, "70-01-01", "05:30:00"},
      {"Kolkata with a colon", ":Asia/Kolkata", kWinterNoon, "24-01-15", "17:30:00"},
      {"EST5EDT by the DOS rule", "EST5EDT", 0, "70-01-01", "00:00:00"},
      {"EST5EDT by its file", ":EST5EDT", 0, "69-12-31", "19:00:00"},
      {"a name of no file there", "Asia/Osaka", 0, "70-01-01", "00:00:00"},
      {"a file outside it", outside_.path().string() + "/Far", 0, "70-01-01", "00:00:00"},
      {"the name found without regard to case", "Japan", 0, "70-01-01", "09:00:00", "tz"},
  };
  ExpectZoneCases(cases);
}

TEST(FormatArchiveTime, AgreesWithTheCalendarOverTheWholeStampRange) {
  ZoneScope zone(kZeroHours);
  auto check = [](std::int64_t stamp) {
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%y-%m-%d", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    ArchiveTime got = FormatArchiveTime(2, static_cast<std::int32_t>(stamp));
    ASSERT_EQ(got.date, date) << stamp;
    ASSERT_EQ(got.time, time) << stamp;
  };
  for (std::int64_t s = INT32_MIN; s <= INT32_MAX; s += 7777777) check(s);
  // Every day boundary around the turn of 1999/2000/2001 and the epoch.
  for (std::int64_t day = 10592; day < 11400; ++day) {
    check(day * 86400);
    check(day * 86400 - 1);
  }
  for (std::int64_t day = -800; day < 800; ++day) check(day * 86400);
}

TEST(ZoneHours, NameOfThreeCharactersThenAPlainNumber) {
  // The sign is kept as written, so hours ahead of UTC are negative. Spaces may stand before the
  // number, and text after it makes the result 0. 65537 is 65536 + 1, so its low 16 bits give 1.
  const std::pair<std::optional<std::string>, std::int16_t> cases[] = {
      {std::nullopt, 0}, {"", 0}, {"JST", 0}, {"JST-9", -9}, {"CET-1", -1},
      {"EST5EDT", 0},    {"EST5", 5}, {"UTC", 0}, {"ABC  +3", 3}, {"ABC65537", 1},  // low 16 bits
  };
  for (const auto& [tz, hours] : cases) {
    ZoneScope zone(tz);
    EXPECT_EQ(ZoneHours(), hours) << tz.value_or("(unset)");
  }
}

}  // namespace
