#include "app/program_main.h"
#include "app/program_variant.h"
#include "multiplayer/multiplayer_variant.h"

int main(int argc, char** argv) {
  SetProgramVariant(&MultiplayerProgram());
  return RunProgram(argc, argv);
}
