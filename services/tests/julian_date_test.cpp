/*
 * Checks the conversion of calendar dates to a day count and back, clock times that wrap at
 * midnight, and the text made from both for a language number. The date test walks the calendar
 * with its own leap-year rule, so an error in the tested arithmetic can't hide in the expected
 * values. The format tests run one set of calls over a table of languages, then try accented
 * names, a two-digit year and buffers too small for the text.
 */
#include "services/julian_date.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

namespace {

// Days since 1 January 1900 through a plain proleptic Gregorian count, independent of the code.
bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Months run from 1 to 12 and index the table directly, so 0 or 13 would read outside it. February
// 1900 gets 28 days, because 1900 divides by 100 but not by 400.
uint32_t DaysIn(uint32_t m, uint32_t y) {
  static const uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The expected count steps in the innermost loop header and is never reset, so month and year ends
// must follow on without a gap. ASSERT stops at the first bad day instead of reporting thousands.
TEST(JulianDate, EveryDayOf1900To1999RoundTripsAndCountsOnByOne) {
  uint32_t expected = 2415020;  // stored value of 1 January 1900 (its day number 2415021 minus 1)
  for (uint32_t y = 1900; y <= 1999; ++y)
    for (uint32_t m = 1; m <= 12; ++m)
      for (uint32_t d = 1; d <= DaysIn(m, y); ++d, ++expected) {
        JulianDate j(m, d, y);
        ASSERT_EQ(j.value, expected) << m << "/" << d << "/" << y;
        uint32_t gm = 0, gd = 0, gy = 0;
        j.Get(&gm, &gd, &gy);
        ASSERT_EQ(gm, m);
        ASSERT_EQ(gd, d);
        ASSERT_EQ(gy, y);
        // The weekday formula agrees with the day count (day number mod 7 is 0 on a Monday).
        ASSERT_EQ(DayOfWeek(static_cast<int32_t>(m), static_cast<int32_t>(d), static_cast<int32_t>(y)),
                  static_cast<int32_t>((j.value + 2) % 7))
            << m << "/" << d << "/" << y;
      }
}

TEST(JulianDate, CampaignDates) {
  // 18 years of 365 days, 4 leap days and 314 days into 1918 make 6888, and 2415020 + 6888 =
  // 2421908.
  EXPECT_EQ(JulianDate(11, 11, 1918).value, 2421908u);
  EXPECT_EQ(JulianDate(2, 29, 1916).value, 2420922u);
  EXPECT_EQ(JulianDate(3, 1, 1918).value, JulianDate(2, 28, 1918).value + 1);
  EXPECT_EQ(DayOfWeek(11, 11, 1918), 1);  // a Monday
  EXPECT_EQ(JulianDate().value, 0u);
}

TEST(TimeOfDay, SetGetAndAddAcrossMidnight) {
  TimeOfDay t(23, 30, 0, 0);
  EXPECT_EQ(t.Add(3600000), 1);
  int32_t h = -1, m = -1, s = -1, ms = -1;
  t.Get(&h, &m, &s, &ms);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 30);
  // Going back an hour from 00:30 crosses midnight the other way, so the day carry is negative and
  // the clock reads 23:30 again.
  EXPECT_EQ(t.Add(-3600000), -1);
  t.Get(&h, &m, nullptr, nullptr);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 30);
  // 84600000 + 172799999 = 257399999 ms, which holds two whole days and leaves 84599999.
  EXPECT_EQ(t.Add(2 * 86400000 - 1), 2);  // from 23:30, almost two days on: 23:29:59.999 two days later
  TimeOfDay u(13, 5, 9, 250);
  int32_t onlyHours = 0;
  u.Get(&onlyHours, nullptr, nullptr, nullptr);
  EXPECT_EQ(onlyHours, 13);
  u.Get(&h, &m, &s, &ms);
  EXPECT_EQ(m * 10000 + s * 1000 + ms, 5 * 10000 + 9 * 1000 + 250);
  EXPECT_EQ(TimeOfDay(25, 0, 0, 0).ms, 3600000);  // wraps at a day
  EXPECT_EQ(TimeOfDay().ms, 0);
}

struct FormatCase {
  uint16_t language;
  const char* shortDate;       // 2 March 1918
  const char* shortFull;       // 2 March 18 (year below 1900)
  const char* longDate;        // 11 November 1918
  const char* longWithWeekday; // 11 November 1918
  const char* hm;              // 13:05:09
  const char* hms;
};
// GoogleTest finds this by argument-dependent lookup and names the language in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << "language " << c.language; }

class DateFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateFormats, MatchTheLanguage) {
  const FormatCase& c = GetParam();
  char buf[64];
  EXPECT_STREQ(FormatShortDate(JulianDate(3, 2, 1918), buf, sizeof buf, c.language), c.shortDate);
  // The year passed is 18, yet the text must read 1918: this form adds 1900, unlike the plain
  // short form.
  EXPECT_STREQ(FormatShortDateFullYear(JulianDate(3, 2, 18), buf, sizeof buf, c.language), c.shortFull);
  EXPECT_STREQ(FormatLongDate(JulianDate(11, 11, 1918), buf, sizeof buf, c.language), c.longDate);
  EXPECT_STREQ(FormatLongDateWithWeekday(JulianDate(11, 11, 1918), buf, sizeof buf, c.language), c.longWithWeekday);
  EXPECT_STREQ(FormatTimeHM(TimeOfDay(13, 5, 9, 0), buf, sizeof buf, c.language), c.hm);
  EXPECT_STREQ(FormatTimeHMS(TimeOfDay(13, 5, 9, 0), buf, sizeof buf, c.language), c.hms);
}

// Language 0 expects the same strings as 9. The name generator must give a different suffix for
// each case, such as lang7.
INSTANTIATE_TEST_SUITE_P(
    Languages, DateFormats,
    ::testing::Values(
        FormatCase{7, "02.03.1918", "02.03.1918", "11. November 1918", "Montag, 11. November 1918", "13:05", "13:05:09"},
        FormatCase{10, "02/03/1918", "02/03/1918", "11 noviembre 1918", "lunes 11 de noviembre de 1918", "13:05",
                   "13:05:09"},
        FormatCase{12, "02/03/1918", "02/03/1918", "11 novembre 1918", "lundi 11 novembre 1918", "13:05", "13:05:09"},
        FormatCase{16, "02/03/1918", "02/03/1918", "11 novembre 1918", "luned\xEC 11 novembre 1918", "13.05",
                   "13.05.09"},
        FormatCase{9, "03/02/1918", "03/02/1918", "November 11, 1918", "Monday, November 11, 1918", "13:05",
                   "13:05:09"},
        FormatCase{0, "03/02/1918", "03/02/1918", "November 11, 1918", "Monday, November 11, 1918", "13:05",
                   "13:05:09"}),
    [](const auto& info) { return "lang" + std::to_string(info.param.language); });

TEST(DateFormats, ShortYearAndNamesWithAccents) {
  char buf[64];
  // The plain short form keeps a two-digit year as it is.
  EXPECT_STREQ(FormatShortDate(JulianDate(3, 2, 18), buf, sizeof buf, 9), "03/02/0018");
  // Accented letters are single bytes here, not UTF-8 sequences.
  EXPECT_STREQ(FormatLongDate(JulianDate(3, 21, 1918), buf, sizeof buf, 7), "21. M\xE4rz 1918");
  EXPECT_STREQ(FormatLongDate(JulianDate(8, 1, 1917), buf, sizeof buf, 12), "1 ao\xFBt 1917");
  EXPECT_STREQ(FormatLongDateWithWeekday(JulianDate(9, 25, 1918), buf, sizeof buf, 10),
               "mi\xE9rcoles 25 de septiembre de 1918");
}

TEST(DateFormats, SmallOutputIsCutNotOverrun) {
  char buf[12];
  std::memset(buf, 'x', sizeof buf);
  // The size counts the terminator: 8 leaves seven characters and a zero in buf[7], so buf[8] must
  // keep its fill byte.
  FormatLongDateWithWeekday(JulianDate(9, 25, 1918), buf, 8, 9);
  EXPECT_STREQ(buf, "Wednesd");
  EXPECT_EQ(buf[8], 'x');
  FormatShortDate(JulianDate(3, 2, 1918), buf, 5, 7);
  EXPECT_STREQ(buf, "02.0");
}

}  // namespace
