/*
 * Keeps the command handlers and the remap lists in one shared state and moves device events
 * through both. Dispatch pops an event, has the translator rewrite its code into a command by
 * searching the active lists, then calls the handler bound to that command. A list is filled while
 * it is current: select it by id, add bindings, end it, then activate it so that translation sees
 * it. Reading a remap file goes through the same select and add steps, so its lists arrive
 * inactive and under the same limits.
 */
#include "services/command_bindings.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"
#include "platform/trace.h"

namespace {

struct CommandBinding {
  CommandHandler handler = nullptr;
  CommandObject* object = nullptr;
  uint32_t command = 0;
  int32_t flags = 0;  // bit 0: the bind call's flag; bit 1: an object handler
};

struct RemapList {
  int32_t id = 0;
  std::deque<RemapBinding> bindings;  // the head first
};

using ListOfLists = std::deque<std::unique_ptr<RemapList>>;  // the head first

struct CommandState {
  std::deque<CommandBinding> bindings;  // the head first
  bool dispatchDisabled = true;
  ListOfLists active, inactive;
  // Points into a list owned by active or inactive. Moving a list between the two moves only its
  // unique_ptr, so this stays valid; freeing the lists must clear it.
  RemapList* current = nullptr;
  // Must equal the sum of all the lists' binding counts, so each add, removal and release adjusts
  // it.
  int32_t bindingTotal = 0;  // over all lists
  InputTranslator translator = nullptr;
  int32_t lastList = 0;  // the list of the last translation, for the trace
};

CommandState& C() {
  static CommandState state;
  return state;
}

// The result points into the deque, so a later bind or unbind may leave it dangling.
CommandBinding* FindBinding(uint32_t command) {
  for (CommandBinding& b : C().bindings)
    if (b.command == command) return &b;
  return nullptr;
}

int32_t Bind(uint32_t command, CommandHandler handler, CommandObject* object, int32_t flags) {
  // Removing the old binding first keeps at most one per command, which is why lookups and
  // UnbindCommandHandler can stop at the first match.
  UnbindCommandHandler(command);
  C().bindings.push_front(CommandBinding{handler, object, command, flags});
  return 1;
}

int32_t Call(const CommandBinding& b, InputEvent* e) {
  if (b.flags & 2) return b.object ? b.object->HandleCommand(e) : 0;
  return b.handler ? b.handler(e) : 0;
}

// Moves the first list of this id from one list of lists to the head of the other.
int32_t MoveList(ListOfLists& from, ListOfLists& to, int32_t id) {
  for (auto it = from.begin(); it != from.end(); ++it) {
    if ((*it)->id != id) continue;
    std::unique_ptr<RemapList> list = std::move(*it);
    from.erase(it);
    to.push_front(std::move(list));
    return 1;
  }
  return 0;
}

int32_t AddToCurrent(const RemapBinding& binding, int32_t replace) {
  CommandState& c = C();
  if (!c.current) return 0;
  if (replace) {
    // The first match is overwritten where it stands, so it keeps its priority and the total does
    // not change; this works even with the limit reached.
    for (RemapBinding& b : c.current->bindings)
      if (b.command == binding.command) {
        b = binding;
        return 1;
      }
  }
  if (c.bindingTotal >= kMaxRemapBindings) return 0;
  c.current->bindings.push_front(binding);
  ++c.bindingTotal;
  return 1;
}

const RemapList* ListAt(bool active, int32_t index) {
  const ListOfLists& l = active ? C().active : C().inactive;
  return index >= 0 && static_cast<size_t>(index) < l.size() ? l[index].get() : nullptr;
}

// Little-endian 32-bit fields of the remap file.
// One binding as the remap file stores it: five 32-bit fields.
template <class Io>
void Layout(Io& io, RemapBinding& b) {
  // This order is the file's order for both reading and writing. Five fields of 4 bytes make the
  // 20 that ReadRemapBytes asks for before each record.
  io.Field(b.eventCode, "event code");
  io.Field(b.command, "command");
  io.Field(b.flags, "flags");
  io.Field(b.key, "key");
  io.Field(b.keyMatching, "key matching");
}

constexpr uint32_t kRemapMagic = 0x50414d52;  // "RMAP"

std::string RemapFileHostPath(bool forCreate) {
  std::string host;
  const std::string game = GetWorkDir() + kRemapFileName;
  if (forCreate) return platform::ResolvePathForCreate(game, &host) ? host : std::string();
  return platform::ResolvePath(game, &host) == platform::PathKind::File ? host : std::string();
}

}  // namespace

// --- command bindings ---

int32_t BindCommandHandler(uint32_t command, CommandHandler handler, int32_t flag) {
  return Bind(command, handler, nullptr, flag ? 1 : 0);
}

int32_t BindCommandObject(uint32_t command, CommandObject* object, int32_t flag) {
  // Any non-zero flag becomes bit 0, so a flag of 4 gives 3 here and a flag of 0 gives 2.
  return Bind(command, nullptr, object, 2 | (flag ? 1 : 0));
}

int32_t UnbindCommandHandler(uint32_t command) {
  auto& b = C().bindings;
  for (auto it = b.begin(); it != b.end(); ++it)
    if (it->command == command) {
      b.erase(it);
      return 1;
    }
  return 0;
}

int32_t RemoveCommandHandler(CommandHandler handler) {
  auto& b = C().bindings;
  const size_t before = b.size();
  // Object bindings carry a null handler, so without the bit 1 test a null argument would remove
  // them all.
  std::erase_if(b, [&](const CommandBinding& x) { return !(x.flags & 2) && x.handler == handler; });
  return static_cast<int32_t>(before - b.size());
}

void DispatchInputEvents() {
  CommandState& c = C();
  // Tested once per call: nothing is popped while dispatch is off, but a handler that turns it off
  // midway does not stop the loop.
  if (c.dispatchDisabled) return;
  while (InputEvent* e = PopInputEvent()) {
    c.lastList = 0;
    // A zero result drops the event: it is released without any handler being called.
    const int32_t translated = c.translator ? c.translator(e) : TranslateInputEvent(e);
    if (translated) {
      if (platform::TraceEnabled("input")) platform::Trace("command %x list %d", e->code, c.lastList);
      // Copied: the handler may bind or unbind while it runs.
      if (const CommandBinding* b = FindBinding(e->code)) {
        const CommandBinding binding = *b;
        Call(binding, e);
      }
    }
    ReleaseInputEvent(e);
  }
}

int32_t InvokeCommand(uint32_t command) {
  if (C().dispatchDisabled) return 1;
  const CommandBinding* b = FindBinding(command);
  if (!b) return 0;
  const CommandBinding binding = *b;
  // The code is already a command, so no translation takes place. The event lives only for this
  // call, so a handler must not keep the pointer.
  InputEvent e;
  e.code = command;
  return Call(binding, &e);
}

void EnableCommandDispatch() { C().dispatchDisabled = false; }
bool IsCommandDispatchEnabled() { return !C().dispatchDisabled; }

void ReleaseCommandHandlers() {
  C().dispatchDisabled = true;
  C().bindings.clear();
}

void ClearCommandBindings() { C().bindings.clear(); }

// --- remap lists ---

int32_t SelectRemapList(int32_t id) {
  CommandState& c = C();
  c.current = nullptr;
  for (auto& l : c.inactive)
    if (l->id == id) {
      c.current = l.get();
      return 1;
    }
  // Both groups count towards the limit of 256. On refusal current stays null, so adds that follow
  // return 0 too.
  if (static_cast<int32_t>(c.active.size() + c.inactive.size()) >= kMaxRemapLists) return 0;
  auto list = std::make_unique<RemapList>();
  list->id = id;
  c.current = list.get();
  c.inactive.push_front(std::move(list));
  return 1;
}

void EndRemapList() { C().current = nullptr; }

int32_t AddRemapBinding(uint32_t eventCode, uint32_t command, int32_t replace) {
  return AddToCurrent(RemapBinding{eventCode, command, 0, 0, 0}, replace);
}

int32_t AddRemapKeyBinding(uint32_t eventCode, uint32_t flags, int32_t key, uint32_t command, int32_t replace) {
  // The record's field order differs from the parameters': command comes before flags and key. The
  // last 1 turns key matching on.
  return AddToCurrent(RemapBinding{eventCode, command, flags, key, 1}, replace);
}

int32_t ActivateRemapList(int32_t id) {
  // A list already active goes to the head of the inactive ones first, so the move back finds it
  // and raises it above the other active lists.
  DeactivateRemapList(id);
  return MoveList(C().inactive, C().active, id);
}

int32_t DeactivateRemapList(int32_t id) { return MoveList(C().active, C().inactive, id); }

int32_t TranslateInputEvent(InputEvent* event) {
  CommandState& c = C();
  // The first match wins: the most recently activated list is tried first, and within a list the
  // binding nearest its head.
  for (const auto& list : c.active)
    for (const RemapBinding& b : list->bindings) {
      if (b.eventCode != event->code) continue;
      // A key mismatch only passes over this binding, so one further on with key matching off can
      // still take the same event code.
      if (b.keyMatching && (b.flags != event->flags || b.key != event->key)) continue;
      event->code = b.command;
      c.lastList = list->id;
      return 1;
    }
  return 0;
}

void ReleaseRemapLists() {
  CommandState& c = C();
  c.current = nullptr;
  c.active.clear();
  c.inactive.clear();
  c.bindingTotal = 0;
}

int32_t RemoveRemapCommand(uint32_t command) {
  CommandState& c = C();
  if (!c.current) return 0;
  // Adds without replace can leave several bindings of one command; all of them go, and the total
  // drops by that number.
  const size_t removed = std::erase_if(c.current->bindings, [&](const RemapBinding& b) { return b.command == command; });
  c.bindingTotal -= static_cast<int32_t>(removed);
  return removed ? 1 : 0;
}

int32_t RemapListCount(bool active) { return static_cast<int32_t>((active ? C().active : C().inactive).size()); }
int32_t RemapListId(bool active, int32_t index) {
  const RemapList* l = ListAt(active, index);
  return l ? l->id : 0;
}
int32_t RemapBindingCount(bool active, int32_t index) {
  const RemapList* l = ListAt(active, index);
  return l ? static_cast<int32_t>(l->bindings.size()) : 0;
}
RemapBinding RemapBindingAt(bool active, int32_t index, int32_t binding) {
  const RemapList* l = ListAt(active, index);
  if (!l || binding < 0 || static_cast<size_t>(binding) >= l->bindings.size()) return {};
  return l->bindings[binding];
}

void SetInputTranslator(InputTranslator translator) { C().translator = translator; }

// --- the remap file ---

void FormatRemapFile(std::vector<uint8_t>* out) {
  out->clear();
  RecordWriter w(*out);
  w.Field(kRemapMagic, "magic");
  for (const ListOfLists* lists : {&C().active, &C().inactive})
    for (const auto& l : *lists) {
      w.Field(static_cast<uint32_t>(l->id), "list id");
      w.Field(static_cast<uint32_t>(l->bindings.size()), "binding count");
      for (RemapBinding b : l->bindings) Layout(w, b);
    }
  // An id of 0 ends the file for the reader, so a list to be saved needs another id.
  w.Field(uint32_t{0}, "list id");
}

int32_t ReadRemapBytes(const uint8_t* data, size_t size, bool quiet) {
  RecordReader in(data, size);
  auto Warn = [quiet](const char* what) {
    if (!quiet) std::fprintf(stderr, "vorel: %s: %s\n", kRemapFileName, what);
  };
  uint32_t magic = 0;
  in.Field(magic, "magic");
  if (!in.ok() || magic != kRemapMagic) {
    char why[80];
    if (in.ok())
      std::snprintf(why, sizeof why, "magic %08x is not a remap file's; the lists are cleared", magic);
    else
      std::snprintf(why, sizeof why, "ends before its magic; the lists are cleared");
    Warn(why);
    ReleaseRemapLists();
    return 0;
  }
  // A file that ends early, or asks for more than the lists can hold, keeps what was read whole
  // and stops there.
  for (;;) {
    uint32_t id = 0, count = 0;
    in.Field(id, "list id");
    if (!in.ok()) return Warn("ends before its terminator"), 1;
    if (id == 0) return 1;
    if (!SelectRemapList(static_cast<int32_t>(id))) return Warn("more lists than the game keeps"), EndRemapList(), 1;
    in.Field(count, "binding count");
    if (!in.ok()) return Warn("ends inside a list"), EndRemapList(), 1;
    for (uint32_t i = 0; i < count; ++i) {
      RemapBinding b;
      // Checked before Layout so that a partial record is never added. With a count of 3 and 50
      // bytes left, two records are added and the remaining 10 bytes end the read.
      if (in.remaining() < 20) return Warn("ends inside a list"), EndRemapList(), 1;
      Layout(in, b);
      if (!AddToCurrent(b, 0)) return Warn("more bindings than the game keeps"), EndRemapList(), 1;
    }
    EndRemapList();
  }
}

int32_t LoadRemapFileFrom(const char* hostPath) {
  const platform::FileHandle f = platform::OpenRegularFile(hostPath);
  if (f == platform::kNoFile) return 1;  // no file (or none to read): nothing changes
  // Never more than the lists could take: 8 bytes a list, 20 a binding.
  constexpr size_t kMaxBytes = 12 + size_t{kMaxRemapLists} * 8 + size_t{kMaxRemapBindings} * 20;
  // Room for 165901 bytes (12 + 2048 + 163840 + 1). A longer file is cut there, and ReadRemapBytes
  // judges what was read.
  std::vector<uint8_t> bytes(kMaxBytes + 1);
  const int64_t n = platform::ReadFile(f, bytes.data(), bytes.size());
  platform::CloseFile(f);
  // A failed read becomes an empty buffer, which ReadRemapBytes treats as a missing magic: the
  // lists are cleared and 0 comes back.
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return ReadRemapBytes(bytes.data(), bytes.size());
}

int32_t SaveRemapFileTo(const char* hostPath) {
  std::vector<uint8_t> bytes;
  FormatRemapFile(&bytes);
  return platform::ReplaceFile(hostPath, bytes.data(), bytes.size()) ? 1 : 0;
}

int32_t LoadRemapFile() {
  const std::string host = RemapFileHostPath(false);
  return host.empty() ? 1 : LoadRemapFileFrom(host.c_str());
}

int32_t SaveRemapFile() {
  const std::string host = RemapFileHostPath(true);
  return host.empty() ? 0 : SaveRemapFileTo(host.c_str());
}

void ResetCommandStateForTest() {
  CommandState& c = C();
  c.bindings.clear();
  c.dispatchDisabled = true;
  ReleaseRemapLists();
  c.translator = nullptr;
  c.lastList = 0;
}
