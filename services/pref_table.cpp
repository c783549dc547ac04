/*
 * Keeps the player's settings in one process-wide table, moves it to and from the preference file,
 * and passes the sound values on to their subsystems. A load overlays the file's values on the
 * table, replaces those out of range, adds the start-up overrides and then applies the result. A
 * save writes the table first and applies it only if the write succeeded. The program variant
 * decides which file is used, so it has to be chosen before the first load.
 */
#include "services/pref_table.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "services/state_reset.h"
#include "services/program_state.h"
#include "services/record_layout.h"
#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "services/shell_music.h"
#include "services/sound_manager.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace {

PrefTable g_prefs;
PrefsAppliedHook g_appliedHook = nullptr;

// The assert is the only bounds check here and disappears under NDEBUG, so callers must keep the
// index within 0-59.
int32_t& Value(int index) {
  assert(index >= 0 && index < PrefTable::kCount);
  return g_prefs.values[index];
}

// What loading and saving both put into effect at once.
void ApplyPrefs(bool loading) {
  // On a load, single-player takes the flight window kind from the shell's windowed flag, whatever
  // the file held for it; multiplayer keeps its own value.
  if (loading && !GetProgramVariant().IsMultiplayer()) Value(pref::kFlightWindowKind) = Value(pref::kShellWindowed);
  SetShellMusicVolume(GetPrefScaled(pref::kShellMusicVolume));
  SetShellEffectVolume(GetPrefScaled(pref::kShellEffectVolume));
  SetShellMusicOff(Value(pref::kShellMusicOff));
  SetShellEffectsOff(Value(pref::kShellEffectsOff));
  if (loading) SetSoundMute(0);
  // Runs last, so the hook sees the table after the window kind has been settled.
  if (g_appliedHook != nullptr) g_appliedHook();
}

// The values that are used as a size, a count or an index, and the ranges they may take. A file
// holding anything else for one of them is damaged there: that value takes its default.
struct PrefRange {
  int index;
  int32_t low, high;
  bool zeroAllowed;  // 0 stands for the default size
};
// Both bounds are inclusive. A shell width of 0 passes because of zeroAllowed, but 319 does not.
// An index without a row here is accepted with any value.
constexpr PrefRange kPrefRanges[] = {
    {pref::kGroundShading, 0, 2, false},     {pref::kWindLevelPlusOne, 1, 6, false},
    {pref::kCloudDetail, 0, 1, false},       {pref::kJoystickCalibration, 0, 2, false},
    {pref::kQuickMissionWind, 0, 5, false},
    {pref::kQuickMissionHour, 0, 23, false}, {pref::kShellWidth, 320, 2048, true},
    {pref::kShellHeight, 200, 1536, true},   {pref::kShellWindowed, 0, 1, false},
    {pref::kFlightWidth, 320, 2048, true},   {pref::kFlightHeight, 200, 1536, true},
    {pref::kFlightWindowKind, 0, 1, false},
};

void CheckLoadedRanges(const char* file) {
  const PrefTable defaults;
  for (const PrefRange& r : kPrefRanges) {
    int32_t& v = Value(r.index);
    if ((v >= r.low && v <= r.high) || (r.zeroAllowed && v == 0)) continue;
    // Has to come before the assignment: v refers into the table, so the rejected value would be
    // gone.
    std::fprintf(stderr, "preferences: value %d of %s is %d, outside %d-%d; using %d\n", r.index, file, v, r.low,
                 r.high, defaults.values[r.index]);
    v = defaults.values[r.index];
  }
}

}  // namespace

// Values not set below stay 0. A default of 100 reads as 1.0 through GetPrefScaled.
PrefTable::PrefTable() {
  for (int i = 0; i < kCount; ++i) values[i] = 0;
  for (int i = 1; i <= 10; ++i) values[i] = 100;
  values[12] = 1;
  values[13] = 1;
  values[16] = 100;
  values[20] = 1;
  for (int i = 22; i <= 24; ++i) values[i] = 100;
  for (int i = 31; i <= 35; ++i) values[i] = 1;
  values[36] = 100;
  values[37] = 100;
  values[40] = 100;
  values[41] = 100;
  values[42] = 256;
  values[43] = 256;
  values[47] = 5;
  values[48] = 13;
  values[49] = 640;
  values[50] = 480;
  values[52] = 640;
  values[53] = 480;
  values[57] = 1;
  values[58] = 1;
}

PrefTable& PrefTable::Get() { return g_prefs; }
void PrefTable::ResetForTest() { g_prefs = PrefTable(); }

int32_t GetPref(int index) { return Value(index); }
void SetPref(int index, int32_t value) { Value(index) = value; }

// Because of the unsigned step, a stored -1 reads as about 42.9 million, not -0.01.
float GetPrefScaled(int index) {
  return static_cast<float>(static_cast<double>(static_cast<uint32_t>(Value(index))) * 0.01);
}

// Nothing is rounded: 0.759 is stored as 75. The product must fit in an int32_t, or the conversion
// is undefined.
void SetPrefScaled(int index, float value) { Value(index) = static_cast<int32_t>(value * 100.0f); }

const char* PrefFileName() { return GetProgramVariant().IsMultiplayer() ? "data\\multi\\mpprefs.dat" : "data\\voprefs.dat"; }

void SetPrefsAppliedHook(PrefsAppliedHook hook) { g_appliedHook = hook; }

// The early returns leave the table alone and apply nothing. An empty file still counts as read:
// no value is copied, but the checks and ApplyPrefs run.
int LoadPrefs() {
  std::string host;
  if (platform::ResolvePath(GetWorkDir() + PrefFileName(), &host) != platform::PathKind::File) return 0;
  // A killed save's new file stays beside the old one; the next start clears it away.
  platform::RemoveStaleNewFiles(host);
  const platform::FileHandle f = platform::OpenRegularFile(host);
  if (f == platform::kNoFile) return 0;
  unsigned char bytes[PrefTable::kFileSize];
  const int64_t got = platform::ReadFile(f, bytes, sizeof bytes);
  platform::CloseFile(f);
  if (got < 0) return 0;
  // Only whole values are taken: a short file leaves the rest as they were.
  const int whole = static_cast<int>(got) / 4;
  // The reader sets fields past the end of its input to 0, so it decodes into a copy and only the
  // values really present are copied back. A 10-byte file gives whole = 2, and values 2 to 59 stay
  // as they were.
  PrefTable read = g_prefs;
  ReadRecord(bytes, static_cast<size_t>(whole) * 4, read);
  std::copy(read.values, read.values + whole, g_prefs.values);
  CheckLoadedRanges(PrefFileName());

  // These overrides must come before ApplyPrefs, which may copy the shell's windowed flag to the
  // flight window kind.
  if (GetProgramVariant().IsMultiplayer()) Value(pref::kShellWindowed) = 1;
  ProgramState& program = ProgramState::Get();
  if (program.WindowedStart) {
    Value(pref::kShellWindowed) = 1;
    Value(pref::kFlightWindowKind) = 1;
    // Cleared after one use, so a later load follows the file again.
    program.WindowedStart = 0;
  }
  ApplyPrefs(true);
  return 1;
}

// On failure the table keeps its changed values, but they are not put into effect.
int SavePrefs() {
  std::string host;
  if (!platform::ResolvePathForCreate(GetWorkDir() + PrefFileName(), &host)) {
    std::fprintf(stderr, "preferences: cannot save %s%s: its folder is missing\n", GetWorkDir().c_str(), PrefFileName());
    return 0;
  }
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, g_prefs);
  std::string why;
  if (!platform::ReplaceFile(host, bytes.data(), bytes.size(), &why)) {
    std::fprintf(stderr, "preferences: cannot save them (%s); the old file is kept\n", why.c_str());
    return 0;
  }
  ApplyPrefs(false);
  return 1;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&PrefTable::ResetForTest);
}  // namespace
