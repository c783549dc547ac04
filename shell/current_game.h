// The two copies of the game mode and the start of the current game. The campaign engine owns
// the game itself; until it exists its start is a hook that the program frame may fill.
#pragma once
#include <cstdint>

// 0 quick mission, 1 single mission, 2 campaign.
constexpr int32_t kGameModeQuick = 0, kGameModeSingle = 1, kGameModeCampaign = 2;

// The campaign engine's copy of the game mode.
int32_t& GameMode();
// The copy the briefing, flight and debriefing rooms read to choose their flow: the world's
// game mode.
int32_t& ShellGameMode();

// Prepares the current game for the mode just set: a new quick-mission state, or the last
// campaign with its day schedule. Calls the hook, when one is set.
using StartCurrentGameHook = void (*)(int32_t gameMode);
void SetStartCurrentGameHook(StartCurrentGameHook hook);
void StartCurrentGame();
// How many times the current game was started since the last reset (for the trace and tests).
int32_t CurrentGameStarts();
