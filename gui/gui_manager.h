// One manager per screen: it owns the screen's top-level dialogs and controls, creates widgets
// through the two type tables, and turns pointer and key commands into GUI messages routed by
// hit test, focus and capture. The most recently constructed manager is the current one.
#pragma once
#include <cstdint>
#include <string>

#include "gui/gui_control.h"
#include "gui/gui_dialog.h"
#include "gui/gui_types.h"

struct InputEvent;
class StreamIO;

class GUIManager {
 public:
  GUIManager();
  // Sends 1001 to the default callback (null keeps the built-in one).
  explicit GUIManager(GUICallback defaultCallback);
  // Sends 1004 to everything, deletes it all and stops being the current manager.
  ~GUIManager();
  GUIManager(const GUIManager&) = delete;
  GUIManager& operator=(const GUIManager&) = delete;

  static GUIManager* Current();

  void DeleteAll();
  void AddDialog(GUIDialog* dialog);
  void AddControl(GUIControl* control);
  int32_t SetFocusDialog(GUIDialog* dialog, GUIControl* control);
  void SetHotItem(GUIDialog* dialog, GUIControl* control);
  void SetActiveControl(GUIControl* control);
  GUIDialog* FindDialog(int32_t id);
  GUIControl* FindControl(int32_t dialogId, int32_t controlId);
  void DeleteControl(int32_t dialogId, int32_t controlId);
  void SetDefaultCallback(GUICallback callback);
  void SetCallback(GUIDialog* dialog, GUIControl* control, GUICallback callback);
  void SetCallback(int32_t dialogId, GUIControl* control, GUICallback callback);

  GUIDialog* CreateDialog(const GUIDescription& description);
  GUIControl* CreateControl(const GUIDescription& description);

  GuiArg SendMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2);
  // A dialog named by id; the manager itself when none has it.
  GuiArg SendMessageToDialog(int32_t dialogId, GuiMessage message, GuiArg a1, GuiArg a2);

  // The layout file. A file that cannot be loaded leaves the manager as it was; the file form
  // says so on stderr ("gui: layout "<file>" not loaded: <reason>").
  bool SaveLayout(const char* fileName);
  bool LoadLayout(const char* fileName);
  bool LoadLayout(StreamIO& stream);
  // Why the last load failed, naming the chunk or field ("" after a load that succeeded).
  const std::string& LayoutError() const { return layoutError; }
  static GUIManager* CreateFromFile(const char* fileName);
  static GUIManager* CreateFromStream(StreamIO& stream);

  GUIDialog* dialogs = nullptr;
  GUIDialog* focusDialog = nullptr;
  GUIDialog* frontDialog = nullptr;
  GUIDialog* hotDialog = nullptr;
  GUIControl* controls = nullptr;
  GUIControl* activeControl = nullptr;
  GUIControl* hotControl = nullptr;
  GUICallback defaultCallback = GuiNullCallback;
  ScreenRect paintOrigin;
  int32_t keepOrder = 0;

 private:
  std::string layoutError;
  void Construct();
  void HitTestPointer(const IntPoint& point, GuiArg origin);
};

// The input layer's handler of the GUI commands.
int32_t GuiInputHandler(InputEvent* event);
// A pre-filter called with every GUI input event; non-zero consumes it.
using GuiInputHook = int32_t (*)(InputEvent* event);
void SetGUIInputHook(GuiInputHook hook);

// The GUI commands of remap list 1.
constexpr uint32_t kGuiCommandPointerX = 0xff100000;
constexpr uint32_t kGuiCommandPointerY = 0xff100001;
constexpr uint32_t kGuiCommandPrimaryUp = 0xff100002;
constexpr uint32_t kGuiCommandSecondaryUp = 0xff100003;
constexpr uint32_t kGuiCommandPrimaryDown = 0xff100004;
constexpr uint32_t kGuiCommandSecondaryDown = 0xff100005;
constexpr uint32_t kGuiCommandPrimaryDouble = 0xff100006;
constexpr uint32_t kGuiCommandSecondaryDouble = 0xff100007;
constexpr uint32_t kGuiCommandPrimaryHeld = 0xff100008;
constexpr uint32_t kGuiCommandSecondaryHeld = 0xff100009;
constexpr uint32_t kGuiCommandKey = 0xff100300;
constexpr int32_t kGuiRemapList = 1;

// The type tables: a row maps a one-bit type code to the functions that make its class.
using GuiControlCreate = GUIControl* (*)(const GUIDescription&);
using GuiControlLoad = GUIControl* (*)(StreamIO&, const GUIDescription&);
using GuiDialogCreate = GUIDialog* (*)(const GUIDescription&);
using GuiDialogLoad = GUIDialog* (*)(StreamIO&, const GUIDescription&);
struct GuiControlType {
  uint32_t type = 0;
  GuiControlCreate create = nullptr;
  GuiControlLoad load = nullptr;
};
struct GuiDialogType {
  uint32_t type = 0;
  GuiDialogCreate create = nullptr;
  GuiDialogLoad load = nullptr;
};
constexpr int32_t kGuiControlTypeRows = 40;
constexpr int32_t kGuiDialogTypeRows = 10;

// The row for a type: the first match from row 1 on (a free row ends the scan), else row 0.
const GuiControlType& FindControlType(uint32_t type);
const GuiDialogType& FindDialogType(uint32_t type);
// 1, or 0 when the table is full.
int32_t RegisterControlType(uint32_t bit, GuiControlCreate create);
int32_t RegisterDialogType(uint32_t bit, GuiDialogCreate create);
void UnregisterControlType(uint32_t bit);
void UnregisterDialogType(uint32_t bit);

// Type tables back to their first rows, no hook, no pending pointer coordinates.
void ResetGuiForTest();

// The back surface's size, 640x480 while there is none: what pointer coordinates are scaled to.
void GuiScreenSize(int32_t* w, int32_t* h);

// A control or dialog about to be deleted: the current manager stops pointing at it, so a room
// may delete widgets from its callbacks without leaving the routing a dangling reference.
void GuiForgetObject(const void* object);

// The id of a callback's object, a control or a dialog (the manager's own messages, init and
// close, have no object id).
int32_t GuiObjectId(void* object);

// VOREL_TRACE=gui: one line per message a room callback receives,
// "gui <dialog id> <message> <control id> <value>".
void TraceGuiMessage(int32_t dialogId, void* object, GuiMessage message, GuiArg a1, GuiArg a2);
