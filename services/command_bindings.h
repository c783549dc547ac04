// Game commands: device events translated through the active remap lists into 0xff10nnnn
// command codes, and handed to the handler bound to the command.
//
// Rooms bind their handlers and activate their remap lists on entry and undo both on leaving.
// The default lists, the game's whole control layout, are built once at start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/input_devices.h"

constexpr uint32_t kCommandHelp = 0xff10002d;
constexpr uint32_t kCommandToggleWindowed = 0xff100102;
// The common prefix of all commands.
constexpr uint32_t kCommandBase = 0xff100000;

using CommandHandler = int32_t (*)(InputEvent* event);

// A handler that is an object: HandleCommand is its first virtual operation.
class CommandObject {
 public:
  virtual int32_t HandleCommand(InputEvent* event) = 0;

 protected:
  ~CommandObject() = default;
};

// --- command bindings ---

// Binds (or rebinds: the last bind wins) a plain function to a command; 1, or 0 when no record
// can be had.
int32_t BindCommandHandler(uint32_t command, CommandHandler handler, int32_t flag);
int32_t BindCommandObject(uint32_t command, CommandObject* object, int32_t flag);
// 1 when a binding of the command was removed.
int32_t UnbindCommandHandler(uint32_t command);
// Removes every binding of the function; how many.
int32_t RemoveCommandHandler(CommandHandler handler);
// Translates and hands every queued event to its command's handler; records that handlers queue
// meanwhile are dispatched in the same call.
void DispatchInputEvents();
// Calls the command's handler as if its event had come; 0 when none is bound, non-zero without a
// call while dispatch is disabled.
int32_t InvokeCommand(uint32_t command);
void EnableCommandDispatch();
// Disables dispatch and drops every binding.
void ReleaseCommandHandlers();
// Drops every binding, leaving dispatch as it is.
void ClearCommandBindings();
bool IsCommandDispatchEnabled();

// --- remap lists ---

// One 20-byte record of a remap list and of the remap file.
struct RemapBinding {
  uint32_t eventCode = 0;
  uint32_t command = 0;
  uint32_t flags = 0;     // must equal the event's flags when key matching is on
  int32_t key = 0;        // must equal the event's key when key matching is on
  int32_t keyMatching = 0;
};

// Clears the current list, then makes the inactive list of this id current (a new empty one at
// the head of the inactive lists when there is none). 1, or 0 when memory runs out.
int32_t SelectRemapList(int32_t id);
void EndRemapList();
// Adds to the current list; with replace, a binding of the same command is reused in place.
int32_t AddRemapBinding(uint32_t eventCode, uint32_t command, int32_t replace);
int32_t AddRemapKeyBinding(uint32_t eventCode, uint32_t flags, int32_t key, uint32_t command, int32_t replace);
// Moves the list to the head of the active lists; 1 when found.
int32_t ActivateRemapList(int32_t id);
int32_t DeactivateRemapList(int32_t id);
// 1 when an active list maps the event; its code is then the command.
int32_t TranslateInputEvent(InputEvent* event);
// Deletes every remap list.
void ReleaseRemapLists();
// Builds the default lists for the installation's language and the keyboard layout (all
// inactive).
void SetDefaultRemaps();
// Removes the command's bindings from the current list; 1 when there was one.
int32_t RemoveRemapCommand(uint32_t command);

// The remap file "EVRemap.dat" in the work folder.
constexpr const char* kRemapFileName = "EVRemap.dat";
// Reads it into the inactive lists: 1 when done (a missing file changes nothing); 0 after a bad
// magic, when every list is released. A file that ends early or holds more than the lists can
// take keeps the records read whole.
int32_t LoadRemapFile();
// Writes every list, active first; replaces the file whole. 1 when written.
int32_t SaveRemapFile();
// The same on a given host path (tests, tools).
int32_t LoadRemapFileFrom(const char* hostPath);
int32_t SaveRemapFileTo(const char* hostPath);
// The remap file's bytes of the lists as they stand; and the reading of such bytes.
void FormatRemapFile(std::vector<uint8_t>* out);
// A short or oversized file is reported on stderr unless quiet.
int32_t ReadRemapBytes(const uint8_t* data, size_t size, bool quiet = false);

// Limits of what a remap file may add.
constexpr int32_t kMaxRemapLists = 256;
constexpr int32_t kMaxRemapBindings = 8192;

// A view of the lists (tests and the file writer): ids from the head, bindings of a list from its
// head. The active flag picks which of the two lists of lists.
int32_t RemapListCount(bool active);
int32_t RemapListId(bool active, int32_t index);
int32_t RemapBindingCount(bool active, int32_t index);
RemapBinding RemapBindingAt(bool active, int32_t index, int32_t binding);

// The dispatch's translation; the multiplayer program puts its own in (null: TranslateInputEvent).
using InputTranslator = int32_t (*)(InputEvent* event);
void SetInputTranslator(InputTranslator translator);

// Default list variants (SetDefaultRemaps reads them from the installation and program).
enum class RemapLanguage { Other, German, French };
void BuildDefaultRemaps(RemapLanguage language, bool multiplayer);

// Bindings, lists and the dispatch flag back to the program's start.
void ResetCommandStateForTest();
// All input state back to the start (ResetInputForTest under the name the tests know).
void ResetCommandBindingsForTest();
