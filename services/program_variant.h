// What differs between the single-player and the multiplayer program, chosen once at start.
#pragma once

class ProgramVariant {
 public:
  virtual ~ProgramVariant() = default;
  // The name of the lock that keeps a second copy from starting.
  virtual const char* InstanceLockName() const { return "VorelClass"; }
  // The settings key the program reads its folders and language from.
  virtual const char* SettingsKey() const;
  // First step of a room switch.
  virtual void BeforeSwitchRoom() {}
  // Step 1 of the frame tick when no switch is pending.
  virtual void TickRoom();
  // The multiplayer program keeps its own folders and preference file.
  virtual bool IsMultiplayer() const { return false; }
  // Whether the frame tick pauses the world while the window is minimized or help is shown.
  virtual bool PausesWhileAway() const { return true; }
};

// The variant in force; the single-player program's unless SetProgramVariant chose another.
ProgramVariant& GetProgramVariant();
// Null goes back to the single-player program's.
void SetProgramVariant(ProgramVariant* variant);
