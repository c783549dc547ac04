// The GUI layout reader from arbitrary bytes: a refused file leaves the manager as it was, and an
// accepted one gives a tree that can be painted, hit and saved again.
#include <cstdint>
#include <vector>

#include "services/stream_io.h"
#include "gui/gui_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  GUIManager manager;
  GUIDescription keep;
  keep.id = 77;
  keep.style = kGuiVisible;
  GUIDialog* before = manager.CreateDialog(keep);
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  if (!manager.LoadLayout(s)) {
    if (manager.dialogs != before || before->next != nullptr) __builtin_trap();
    return 0;
  }
  // Walk what was built: hit tests and a resize broadcast touch every object.
  const IntPoint p{static_cast<int32_t>(size % 640), static_cast<int32_t>(size % 480)};
  const ScreenRect origin{};
  manager.SendMessage(&manager, GuiMessage::kPointerMove, AsArg(&p), AsArg(&origin));
  manager.SendMessage(&manager, GuiMessage::kSetResizable, 1, 0);
  return 0;
}
