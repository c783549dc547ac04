#include "shell/current_game.h"

#include "services/state_reset.h"
#include "world/sim_world.h"

namespace {
struct CurrentGame {
  int32_t gameMode = kGameModeQuick;
  int32_t starts = 0;
  StartCurrentGameHook hook = nullptr;
};
CurrentGame g_game;
const bool g_reset = RegisterStateReset([] { g_game = CurrentGame{}; });
}  // namespace

int32_t& GameMode() { return g_game.gameMode; }
// The shell's copy is the world's own: one value, which the world's test reset clears.
int32_t& ShellGameMode() { return SimWorld::Get().gameMode; }
void SetStartCurrentGameHook(StartCurrentGameHook hook) { g_game.hook = hook; }
int32_t CurrentGameStarts() { return g_game.starts; }

void StartCurrentGame() {
  (void)g_reset;
  ++g_game.starts;
  if (g_game.hook != nullptr) g_game.hook(g_game.gameMode);
}
