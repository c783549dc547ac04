// The player's settings: one table of 60 signed 32-bit values addressed by index, stored raw in
// "data\voprefs.dat" under the work folder.
#pragma once
#include <cstdint>

#include "services/pref_index.h"

class PrefTable {
 public:
  static constexpr int kCount = 60;
  static constexpr int kFileSize = kCount * 4;

  // The built-in defaults, in force until a file is read.
  PrefTable();

  int32_t values[kCount];

  static PrefTable& Get();
  // Back to the built-in defaults (tests).
  static void ResetForTest();
};

// The file: the 60 values in index order, nothing else.
template <class Io>
void Layout(Io& io, PrefTable& table) {
  for (int32_t& value : table.values) io.Field(value);
}

// Callers pass constant indices 0-59, named in pref_index.h.
int32_t GetPref(int index);
void SetPref(int index, int32_t value);
// The value read as unsigned, times 0.01 (percent preferences).
float GetPrefScaled(int index);
// Stores value x 100, truncated towards zero.
void SetPrefScaled(int index, float value);

// Called each time the preferences are put into effect (after every load and save), for the
// subsystems above that take a preference at once (the cockpit's detail level). Wiring: set
// once at program start, left by the test reset.
using PrefsAppliedHook = void (*)();
void SetPrefsAppliedHook(PrefsAppliedHook hook);

// 1 when the file was read, 0 when it cannot be opened (the table keeps its values).
int LoadPrefs();
// 1 when written, 0 when the file cannot be created (the old file is then left as it was).
int SavePrefs();

// The preference file under the work folder, as a game path.
const char* PrefFileName();
