#include "fmlab/fmlab.h"
#include "platform/environment.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
  // VOREL_TRACE works here as in the game (files shows what the specs read).
  platform::SetTraceTopics(platform::ReadEnvironment().trace);
  return fmlab::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
