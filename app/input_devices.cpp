// The devices are not built yet: they see every message offered and consume none.
#include "app/input_devices.h"

namespace {
int32_t g_offered = 0;
}

void InitInput() { g_offered = 0; }
void ShutdownInput() {}
void PollInputDevices() {}

int32_t FilterInputMessage(const platform::Message&) {
  ++g_offered;
  return 0;
}

int32_t InputMessagesOffered() { return g_offered; }
