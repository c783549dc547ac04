/*
 * Turns calendar dates into day numbers and back, keeps times of day as milliseconds, and writes
 * both as text in five languages. The public Format functions at the end pass through ShortDate,
 * LongDate or TimeText, which unpack the value with Get, pick names and patterns through LangOf
 * and hand the finished string to Emit for the bounded copy. The overloads without a language ask
 * GetLanguageId on each call, so nothing here caches the language.
 */
#include "services/julian_date.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "services/resource_locator.h"

// Uses the Gregorian calendar rule for every date. 1 January 2000 becomes month 13 of 1999: 428
// days for the months, 2452653 for the years, plus day 1 and b = -13 give 2453069, and less 1525
// the value is 2451544.
void JulianDate::Set(uint32_t month, uint32_t day, uint32_t year) {
  uint32_t m = month, y = year;
  // January and February count as months 13 and 14 of the year before, so the leap day falls at
  // the end of the counted year and needs no case of its own.
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  const uint32_t a = y / 100;
  const uint32_t b = 2 - a + a / 4;  // wraps as unsigned; the sum below comes out right modulo 2^32
  // The factor is slightly above 30.6 so that whole products, such as 10 * 30.6 = 306, can't land
  // just below the integer and lose a day when truncated.
  const double monthPart = static_cast<double>(m + 1) * static_cast<double>(30.6001f);
  const double yearPart = static_cast<double>(y + 4716) * 365.25;
  const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(monthPart)) +
                     static_cast<uint32_t>(static_cast<int64_t>(yearPart)) + day + b;
  value = v - 1525;
}

// Inverts Set with the same constants; change them only together. 2451544 gives z = 2451545, alpha
// = 15, bv = 2453082, c = 6715, dv = 2452653 and e = 14, hence day 1, month 1, year 2000. Each
// output may be null.
void JulianDate::Get(uint32_t* month, uint32_t* day, uint32_t* year) const {
  const int64_t z = static_cast<int64_t>(value) + 1;
  const int64_t alpha = static_cast<int64_t>((static_cast<double>(z) - 1867216.25) * static_cast<double>(0.000027379070f));
  const int64_t bv = static_cast<int64_t>(static_cast<double>(z + alpha - alpha / 4 + 1)) + 1524;
  const int64_t c = static_cast<int64_t>((static_cast<double>(bv) - 122.1) * 0.0027378507871321013);
  const int64_t dv = static_cast<int64_t>(static_cast<double>(c) * 365.25);
  const int64_t e = static_cast<int64_t>(static_cast<double>(bv - dv) * 0.03267963176590926);
  const int64_t d = bv - static_cast<int64_t>(static_cast<double>(e) * static_cast<double>(30.6001f)) - dv;
  // Counted months 13 and 14 go back to January and February, and the year below then moves on by
  // one to match.
  const int64_t m = (e - 1 > 12) ? e - 13 : e - 1;
  const int64_t y = (m < 3) ? c - 4715 : c - 4716;
  if (month) *month = static_cast<uint32_t>(m);
  if (day) *day = static_cast<uint32_t>(d);
  if (year) *year = static_cast<uint32_t>(y);
}

namespace {
constexpr int32_t kDayMs = 86400000;
}

// Sums in 64 bits so large arguments can't overflow, then drops whole days: 25:30 is stored as
// 01:30 and 24:00 as 0.
void TimeOfDay::Set(int32_t h, int32_t m, int32_t s, int32_t msec) {
  const int64_t total = static_cast<int64_t>(msec) + 1000LL * s + 60000LL * m + 3600000LL * h;
  ms = static_cast<int32_t>(total % kDayMs);
}

void TimeOfDay::Get(int32_t* h, int32_t* m, int32_t* s, int32_t* msec) const {
  if (h) *h = ms / 3600000;
  if (m) *m = (ms % 3600000) / 60000;
  if (s) *s = (ms % 60000) / 1000;
  if (msec) *msec = ms % 1000;
}

// Going back 2 hours from 01:00 gives v = -3600000. Division truncates toward zero, so days is 0
// and r is negative; adding a day stores 23:00 and the result is -1.
int32_t TimeOfDay::Add(int32_t delta) {
  const int64_t v = static_cast<int64_t>(ms) + delta;
  const int32_t days = static_cast<int32_t>(v / kDayMs);
  const int32_t r = static_cast<int32_t>(v % kDayMs);
  if (r >= 0) {
    ms = r;
    return days;
  }
  ms = r + kDayMs;
  return days - 1;
}

// Integer arithmetic throughout, and the order of the divisions matters because each one
// truncates. (m + 9) / 12 is 0 and (9 - m) / 7 is 1 just for January and February, which moves the
// leap day correction to March. 6 April 1917 gives n = 700264, remainder 5, a Friday.
int32_t DayOfWeek(int32_t m, int32_t d, int32_t y) {
  const int32_t n = 367 * y - 7 * ((m + 9) / 12 + y) / 4 + (3 * ((9 - m) / 7 - y) / 100 - 3) / 4 + 275 * m / 9 + d - 32;
  return n % 7;
}

namespace {

// The values index the rows of the name tables and of the patterns in LongDate, so the order must
// stay the same in all of them.
enum Lang { kEnglish, kGerman, kSpanish, kFrench, kItalian };

Lang LangOf(uint16_t id) {
  switch (id) {
    case 7: return kGerman;
    case 10: return kSpanish;
    case 12: return kFrench;
    case 16: return kItalian;
    default: return kEnglish;
  }
}

// Windows-1252 text, as the game's fonts draw it.
const char* const kMonths[5][12] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"Januar", "Februar", "M\xE4rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
     "November", "Dezember"},
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
     "noviembre", "diciembre"},
    {"janvier", "f\xE9vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xFBt", "septembre", "octobre",
     "novembre", "d\xE9" "cembre"},
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
     "novembre", "dicembre"},
};
// Columns follow DayOfWeek, Sunday first. A literal is split after a hex escape when the next
// letter is itself a hex digit, which the escape would otherwise swallow.
const char* const kWeekdays[5][7] = {
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
    {"domingo", "lunes", "martes", "mi\xE9rcoles", "jueves", "viernes", "s\xE1" "bado"},
    {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
    {"domenica", "luned\xEC", "marted\xEC", "mercoled\xEC", "gioved\xEC", "venerd\xEC", "sabato"},
};

// Cuts text that is too long to size - 1 characters and always terminates it; a null or zero-sized
// buffer is left alone.
char* Emit(const std::string& text, char* out, size_t size) {
  if (!out || size == 0) return out;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out;
}

// Takes three integers whatever the format uses; surplus arguments are ignored, so TimeText passes
// 0 for the one it doesn't print.
std::string Printf(const char* fmt, int a, int b, int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

char* ShortDate(JulianDate date, char* out, size_t size, uint16_t language, bool fullYear) {
  uint32_t m, d, y;
  date.Get(&m, &d, &y);
  // Years below 1900 count as offsets from 1900, so 17 prints as 1917; without fullYear it prints
  // as 0017.
  if (fullYear && y < 1900) y += 1900;
  const int im = static_cast<int>(m), id = static_cast<int>(d), iy = static_cast<int>(y);
  switch (LangOf(language)) {
    case kGerman: return Emit(Printf("%02d.%02d.%04d", id, im, iy), out, size);
    case kSpanish:
    case kFrench:
    case kItalian: return Emit(Printf("%02d/%02d/%04d", id, im, iy), out, size);
    default: return Emit(Printf("%02d/%02d/%04d", im, id, iy), out, size);
  }
}

// The few conversions of the long formats: %#d, %B, %A, %Y.
char* LongDate(JulianDate date, char* out, size_t size, uint16_t language, bool weekday) {
  uint32_t m, d, y;
  date.Get(&m, &d, &y);
  // Done before DayOfWeek is called, so the weekday belongs to the year that is printed.
  if (y < 1900) y += 1900;
  const Lang lang = LangOf(language);
  static const char* const kPlain[5] = {"%B %#d, %Y", "%#d. %B %Y", "%#d %B %Y", "%#d %B %Y", "%#d %B %Y"};
  static const char* const kWithDay[5] = {"%A, %B %#d, %Y", "%A, %#d. %B %Y", "%A %#d de %B de %Y", "%A %#d %B %Y",
                                          "%A %#d %B %Y"};
  const char* fmt = weekday ? kWithDay[lang] : kPlain[lang];
  const int wd = DayOfWeek(static_cast<int32_t>(m), static_cast<int32_t>(d), static_cast<int32_t>(y));
  std::string text;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    // Steps onto the conversion letter, so a pattern must not end in a lone percent sign, or the
    // loop would run past the terminator. An unknown letter adds nothing.
    ++p;
    if (*p == '#' && p[1] == 'd') {
      ++p;
      text += std::to_string(d);
    } else if (*p == 'B') {
      // A month outside 1 to 12 adds no name instead of reading outside the table; the weekday
      // below is guarded the same way.
      text += (m >= 1 && m <= 12) ? kMonths[lang][m - 1] : "";
    } else if (*p == 'A') {
      text += (wd >= 0 && wd <= 6) ? kWeekdays[lang][wd] : "";
    } else if (*p == 'Y') {
      text += std::to_string(y);
    }
  }
  // The calendar formatter of the original had a 50-byte limit.
  return Emit(text, out, size < 50 ? size : 50);
}

// Hours run from 00 to 23 in every language; Italian differs only in its separator, 14.05 against
// 14:05.
char* TimeText(TimeOfDay time, char* out, size_t size, uint16_t language, bool seconds) {
  int32_t h, m, s;
  time.Get(&h, &m, &s, nullptr);
  const bool italian = LangOf(language) == kItalian;
  if (seconds) return Emit(Printf(italian ? "%02d.%02d.%02d" : "%02d:%02d:%02d", h, m, s), out, size);
  return Emit(Printf(italian ? "%02d.%02d" : "%02d:%02d", h, m, 0), out, size);
}

}  // namespace

char* FormatShortDate(JulianDate d, char* out, size_t size, uint16_t lang) { return ShortDate(d, out, size, lang, false); }
char* FormatShortDateFullYear(JulianDate d, char* out, size_t size, uint16_t lang) {
  return ShortDate(d, out, size, lang, true);
}
char* FormatLongDate(JulianDate d, char* out, size_t size, uint16_t lang) { return LongDate(d, out, size, lang, false); }
char* FormatLongDateWithWeekday(JulianDate d, char* out, size_t size, uint16_t lang) {
  return LongDate(d, out, size, lang, true);
}
char* FormatTimeHM(TimeOfDay t, char* out, size_t size, uint16_t lang) { return TimeText(t, out, size, lang, false); }
char* FormatTimeHMS(TimeOfDay t, char* out, size_t size, uint16_t lang) { return TimeText(t, out, size, lang, true); }

char* FormatShortDate(JulianDate d, char* out, size_t size) { return FormatShortDate(d, out, size, GetLanguageId()); }
char* FormatShortDateFullYear(JulianDate d, char* out, size_t size) {
  return FormatShortDateFullYear(d, out, size, GetLanguageId());
}
char* FormatLongDate(JulianDate d, char* out, size_t size) { return FormatLongDate(d, out, size, GetLanguageId()); }
char* FormatLongDateWithWeekday(JulianDate d, char* out, size_t size) {
  return FormatLongDateWithWeekday(d, out, size, GetLanguageId());
}
char* FormatTimeHM(TimeOfDay t, char* out, size_t size) { return FormatTimeHM(t, out, size, GetLanguageId()); }
char* FormatTimeHMS(TimeOfDay t, char* out, size_t size) { return FormatTimeHMS(t, out, size, GetLanguageId()); }
