/*
 * Installs the multiplayer variant and input translator before RunProgram takes over, whose result
 * becomes the exit status.
 */
#include "services/command_bindings.h"
#include "services/program_variant.h"
#include "frame/program_main.h"
#include "multiplayer/chat_input.h"
#include "multiplayer/multiplayer_variant.h"

int main(int argc, char** argv) {
  SetProgramVariant(&MultiplayerProgram());
  SetInputTranslator(TranslateInputEventNet);
  return RunProgram(argc, argv);
}
