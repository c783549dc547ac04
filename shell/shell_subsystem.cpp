#include "shell/shell_subsystem.h"

#include "services/startup_services.h"
#include "shell/current_game.h"

void RegisterShellSubsystem() {
  // The save and close of the current game come with the campaign engine; its mode is here now.
  RegisterSubsystem({"shell", [](StartupServices& s) { s.gameMode = [] { return GameMode(); }; }, nullptr});
}
