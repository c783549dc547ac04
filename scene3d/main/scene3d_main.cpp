#include <cstdlib>

#include "platform/trace.h"
#include "scene3d/scene3d.h"

int main(int argc, char** argv) {
  // The trace topics of the program's own start (this tool starts no platform).
  if (const char* topics = std::getenv("VOREL_TRACE")) platform::SetTraceTopics(topics);
  return scene3d::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
