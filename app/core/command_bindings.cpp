/*
 * Queues copies of input events and, when told to dispatch, turns each into a command through the
 * remap table and calls the handler bound to it. Events that match no remap or find no handler are
 * dropped. Bindings, queue and the enable switch share one global without a lock. Until dispatch
 * is enabled, bindings and events are accepted but no handler is called, and the events stay
 * queued.
 */
#include "app/core/command_bindings.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace {

struct CommandBinding {
  CommandHandler handler;
  uint32_t command;
  int32_t flags;
};

struct RemapBinding {
  uint32_t eventCode;
  uint32_t command;
  uint32_t flags;
  int32_t key;
  int32_t keyMatching;
};

constexpr int32_t kVirtualKeyReturn = 0x0D;
constexpr int32_t kVirtualKeyF1 = 0x70;
constexpr size_t kQueueSize = 50;

// The shell rooms' keys so far: F1 released asks for help, Alt+Enter released toggles the window.
const RemapBinding kRemaps[] = {
    {kEventKeyUp, kCommandHelp, kEventWentUp, kVirtualKeyF1, 1},
    {kEventKeyUp, kCommandToggleWindowed, kEventWentUp | kEventAlt, kVirtualKeyReturn, 1},
};

struct CommandState {
  std::vector<CommandBinding> bindings;  // the most recent first
  std::deque<InputEvent> queue;
  bool dispatchDisabled = true;
};
CommandState g_commands;

const CommandBinding* FindBinding(uint32_t command) {
  for (const CommandBinding& b : g_commands.bindings)
    if (b.command == command) return &b;
  return nullptr;
}

}  // namespace

int32_t BindCommandHandler(uint32_t command, CommandHandler handler, int32_t flag) {
  // Removing the old binding first keeps at most one per command, so a second bind replaces the
  // handler.
  UnbindCommandHandler(command);
  g_commands.bindings.insert(g_commands.bindings.begin(), CommandBinding{handler, command, flag ? 1 : 0});
  return 1;
}

int32_t UnbindCommandHandler(uint32_t command) {
  auto& b = g_commands.bindings;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (it->command == command) {
      b.erase(it);
      return 1;
    }
  return 0;
}

int32_t InvokeCommand(uint32_t command) {
  // While disabled the result is 1 although nothing ran; 0 is kept for a command without a
  // handler.
  if (g_commands.dispatchDisabled) return 1;
  const CommandBinding* b = FindBinding(command);
  if (b == nullptr || b->handler == nullptr) return 0;
  InputEvent event;
  event.code = command;
  return b->handler(&event);
}

void EnableCommandDispatch() { g_commands.dispatchDisabled = false; }

void PushInputEventCopy(const InputEvent& event) {
  if (g_commands.queue.size() < kQueueSize) g_commands.queue.push_back(event);
}

int32_t TranslateInputEvent(InputEvent* event) {
  for (const RemapBinding& r : kRemaps) {
    if (r.eventCode != event->code) continue;
    // With keyMatching set the flags must be equal, not merely contain the wanted bits: Alt+Enter
    // released needs exactly 0x80 | 0x01 = 0x81.
    if (r.keyMatching && (r.flags != event->flags || r.key != event->key)) continue;
    event->code = r.command;
    return 1;
  }
  return 0;
}

void DispatchInputEvents() {
  if (g_commands.dispatchDisabled) return;
  while (!g_commands.queue.empty()) {
    InputEvent event = g_commands.queue.front();
    // Taken off before the handler runs, so an event pushed by a handler joins the end of the
    // queue and is handled in this same loop.
    g_commands.queue.pop_front();
    if (!TranslateInputEvent(&event)) continue;
    // Copied: a handler may bind or unbind while it runs.
    const CommandBinding* b = FindBinding(event.code);
    if (b == nullptr || b->handler == nullptr) continue;
    CommandHandler handler = b->handler;
    handler(&event);
  }
}

void ResetCommandBindingsForTest() { g_commands = CommandState{}; }
