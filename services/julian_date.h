// Calendar dates as Julian day numbers, times of day, and their text forms in the game's languages.
#pragma once
#include <cstddef>
#include <cstdint>

// The Julian day number of a date minus 1 (the Julian date of its midnight, truncated).
struct JulianDate {
  uint32_t value = 0;

  JulianDate() = default;
  JulianDate(uint32_t month, uint32_t day, uint32_t year) { Set(month, day, year); }
  // Month 1-12, the year in full (1917).
  void Set(uint32_t month, uint32_t day, uint32_t year);
  void Get(uint32_t* month, uint32_t* day, uint32_t* year) const;
};

// Milliseconds since midnight.
struct TimeOfDay {
  int32_t ms = 0;

  TimeOfDay() = default;
  TimeOfDay(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
    Set(hours, minutes, seconds, milliseconds);
  }
  void Set(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
  // Each output may be null.
  void Get(int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* milliseconds) const;
  // Adds a (possibly negative) span and returns the whole days carried (-1 going back past midnight).
  int32_t Add(int32_t milliseconds);
};

// 0 Sunday to 6 Saturday.
int32_t DayOfWeek(int32_t month, int32_t day, int32_t year);

// The text forms follow the installation's primary language id (7 German, 10 Spanish, 12 French,
// 16 Italian, others English). Each writes at most size bytes including the terminator and returns
// out. Month and weekday names are our own tables in the game's 8-bit character set (Windows-1252).
char* FormatShortDate(JulianDate date, char* out, size_t size);
char* FormatShortDateFullYear(JulianDate date, char* out, size_t size);
char* FormatLongDate(JulianDate date, char* out, size_t size);
char* FormatLongDateWithWeekday(JulianDate date, char* out, size_t size);
char* FormatTimeHM(TimeOfDay time, char* out, size_t size);
char* FormatTimeHMS(TimeOfDay time, char* out, size_t size);

// The same for a given language id.
char* FormatShortDate(JulianDate date, char* out, size_t size, uint16_t language);
char* FormatShortDateFullYear(JulianDate date, char* out, size_t size, uint16_t language);
char* FormatLongDate(JulianDate date, char* out, size_t size, uint16_t language);
char* FormatLongDateWithWeekday(JulianDate date, char* out, size_t size, uint16_t language);
char* FormatTimeHM(TimeOfDay time, char* out, size_t size, uint16_t language);
char* FormatTimeHMS(TimeOfDay time, char* out, size_t size, uint16_t language);
