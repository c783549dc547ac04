// The VOREL_INPUT script reader on arbitrary bytes, and the recorder's lines read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ScriptEvent> events;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::ParseEventScript(text, "fuzz", &events, &error)) {
    if (error.rfind("fuzz:", 0) != 0) __builtin_trap();  // every refusal names its line
    return 0;
  }
  for (size_t i = 1; i < events.size(); ++i)
    if (events[i].frame < events[i - 1].frame) __builtin_trap();
  // Whatever a script delivers, a recording of it reads back as the same messages.
  platform::ScriptWriter writer;
  std::vector<platform::Message> delivered;
  for (const platform::ScriptEvent& ev : events) {
    if (ev.isJoystick) continue;
    platform::Message m = ev.message;
    if (m.character == platform::kCharacterFromLayout) m.character = 'x';
    writer.AddMessage(ev.frame, m);
    delivered.push_back(m);
  }
  std::vector<platform::ScriptEvent> again;
  if (!platform::ParseEventScript(writer.Text(), "again", &again, &error)) __builtin_trap();
  if (again.size() != delivered.size()) __builtin_trap();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].message.kind != delivered[i].kind || again[i].message.lparam != delivered[i].lparam) __builtin_trap();
  return 0;
}
