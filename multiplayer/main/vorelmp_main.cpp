#include "app/frame/program_main.h"
#include "app/core/program_variant.h"
#include "multiplayer/multiplayer_variant.h"

int main(int argc, char** argv) {
  SetProgramVariant(&MultiplayerProgram());
  return RunProgram(argc, argv);
}
