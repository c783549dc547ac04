// The indices of the 60 preferences, by what each one means.
#pragma once

namespace pref {
constexpr int kBuilderFlags = 0;         // mission builder and planner flags
constexpr int kTerrainDetail = 1;        // percent
constexpr int kVisualRange = 2;          // percent
constexpr int kGroundObjectRange = 3;    // percent
constexpr int kAircraftRange = 4;        // percent
constexpr int kMaximumDetail = 9;        // 100 on, 0 off
constexpr int kObjectDensity = 10;       // percent
constexpr int kGroundShading = 11;       // 0 textured, 1 smooth textured, 2 flat shaded
constexpr int kWindLevelPlusOne = 12;
constexpr int kCloudDetail = 13;         // 0 haze only, 1 top layer
constexpr int kJoystickCalibration = 15; // 0 not asked, 1 calibrate chosen, 2 declined
constexpr int kGroundShadows = 16;       // 100 on, 0 off
constexpr int kIntroShown = 17;          // 0 no, 100 yes
constexpr int kForceFeedback = 18;       // 1 on, 0 off
constexpr int kPropellerDetail = 19;     // 1 high, 0 low
constexpr int kCockpitDetail = 20;
constexpr int kCombatDetail = 21;        // 1 on, 0 off
constexpr int kShellEffectVolume = 22;   // percent
constexpr int kFlightSoundVolume = 23;   // percent
constexpr int kShellMusicVolume = 24;    // percent
constexpr int kShellEffectsOff = 25;
constexpr int kFlightSoundMuted = 26;
constexpr int kShellMusicOff = 27;
constexpr int kInvulnerable = 28;
constexpr int kUnlimitedAmmunition = 29;
constexpr int kUnlimitedFuel = 30;
constexpr int kRealismFlag31 = 31;
constexpr int kRealismFlag32 = 32;
constexpr int kRealismRoomValue = 33;
constexpr int kSunGlare = 34;
constexpr int kGunJams = 35;
constexpr int kEnemySkill = 36;          // percent
constexpr int kScorePercentage = 37;
constexpr int kTerrainSettingsChanged = 38;
constexpr int kQuickMissionWind = 44;    // 0-5
constexpr int kQuickMissionHour = 48;
constexpr int kShellWidth = 49;
constexpr int kShellHeight = 50;
constexpr int kShellWindowed = 51;       // 1 windowed, 0 full screen
constexpr int kFlightWidth = 52;
constexpr int kFlightHeight = 53;
constexpr int kFlightWindowKind = 54;    // copied from kShellWindowed
constexpr int kTextureReduction = 55;
constexpr int kFlightModelChoice = 56;
}  // namespace pref
