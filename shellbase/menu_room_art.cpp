// The menu rooms' art loader: background, palette and the room's full-screen dialog.
#include "shellbase/menu_room_base.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "services/string_table.h"
#include "shellbase/bitmap_dialog.h"
#include "gui/gui_basic_controls.h"
#include "gui/gui_dialog.h"
#include "gui/gui_manager.h"
#include "shellbase/named_resource.h"
#include "shellbase/shell_buttons.h"
#include "shellbase/shell_gui_types.h"
#include "platform/clock.h"

namespace {

// A bitmap dialog that shows the room's background as it is at each paint: a room may draw its
// background after the art loader has made the dialog.
class RoomDialog : public GUIBitmapDlg {
 public:
  RoomDialog(const GUIDescription& d, RMMenuRoomBase* owner) : GUIBitmapDlg(d), room(owner) {}
  void Draw(GFXSurface* s, const ScreenRect* origin) override {
    // Assigned directly rather than through SetBitmap, so the dialog's rectangle keeps the size it
    // got at creation even if the background has changed since.
    bitmap = room->background;
    GUIBitmapDlg::Draw(s, origin);
  }
  RMMenuRoomBase* room;
};

// The room whose dialog was created last. The callback carries no room pointer of its own, so this
// is how a message finds its room.
RMMenuRoomBase* g_roomOfDialog = nullptr;

GuiArg RoomDialogCallback(void* object, GuiMessage message, GuiArg a1, GuiArg a2) {
  RMMenuRoomBase* room = g_roomOfDialog;
  if (room == nullptr) return 0;
  TraceGuiMessage(room->roomDialogId, object, message, a1, a2);
  return room->roomCallback != nullptr ? room->roomCallback(object, message, a1, a2) : 0;
}

}  // namespace

// Reads the room's dialog id, font and background, so these must be set before the call. The room
// must outlive the dialog, which reads the background through its pointer at each paint.
GUIDialog* CreateRoomDialog(GUIManager* manager, RMMenuRoomBase* room) {
  g_roomOfDialog = room;
  GUIDescription d;
  d.id = room->roomDialogId;
  d.style = kGuiRoomStyle;
  d.font = room->font;
  d.callback = RoomDialogCallback;
  d.type = GUIBitmapDlg::kType;
  // Made outside the type tables, which the shell's own classes fill at start.
  auto* dialog = new RoomDialog(d, room);
  dialog->SetBitmap(room->background);
  manager->AddDialog(dialog);
  // The room's callback can run here, while room->roomDialog is not yet assigned and the string
  // table not yet loaded; a handler of this message must use the object it is passed.
  dialog->Dispatch(dialog, GuiMessage::kDialogCreated, dialog->id, 0);
  manager->SetFocusDialog(dialog, nullptr);
  return dialog;
}

// False only when a background or palette was asked for and did not load. Missing sprites or font
// do not count, and the dialog is made in every case. A null name skips that resource.
bool RMMenuRoomBase::LoadRoomArt(const char* bitmap, const char* sprites, const char* paletteName,
                                 const char* fontName) {
  bool ok = true;
  guiManager = new GUIManager;
  if (bitmap != nullptr) {
    background = LoadNamed<GFXBitmap>(bitmap, [](StreamIO& s) { return GFXBitmap::Load(s, 0); });
    ok = ok && background != nullptr;
  }
  if (sprites != nullptr)
    spriteArchive = LoadNamed<GFXBitmapArray>(sprites, [](StreamIO& s) { return GFXBitmapArray::Load(s, 0); });
  if (paletteName != nullptr) {
    palette = LoadNamed<GFXPalette>(paletteName, [](StreamIO& s) { return GFXPalette::Load(s, 0); });
    ok = ok && palette != nullptr;
    MenuRoomFirstFrame() = 0;
  }
  // Loaded before the dialog is made, because the dialog's description copies the font pointer.
  if (fontName != nullptr) font = LoadNamed<GFXFont>(fontName, [](StreamIO& s) { return GFXFont::Load(s); });
  roomDialog = CreateRoomDialog(guiManager, this);
  return ok;
}

bool RMMenuRoomBase::LoadRoomArt(int32_t dialogId, GUICallback callback, const char* bitmap, const char* sprites,
                                 const char* paletteName, const char* fontName, const char* stringsName) {
  // Id and callback go in first: creating the dialog uses the id and already sends a message to
  // the callback.
  roomDialogId = dialogId;
  roomCallback = callback;
  RegisterShellGuiTypes();
  const bool ok = LoadRoomArt(bitmap, sprites, paletteName, fontName);
  if (stringsName != nullptr) {
    stringTable = new StringTable;
    // A failed load leaves stringTable null and does not change the result, so users of the table
    // must check it.
    if (stringTable->Load(stringsName) != 1) {
      delete stringTable;
      stringTable = nullptr;
    }
  }
  return ok;
}

GUIDescription RoomAdderDescription(int32_t id, uint32_t type, ScreenRect rect, GUIDialog* parent) {
  GUIDescription d;
  d.id = id;
  d.rect = rect;
  d.style = kGuiRoomStyle;
  d.type = type;
  d.parent = parent;
  return d;
}

// The key is searched for in the archive; it is not a position. Without an archive the result is
// null, and the button helpers then make a control of zero size.
GFXBitmap* RMMenuRoomBase::ArchiveImage(int32_t key) const {
  if (spriteArchive == nullptr) return nullptr;
  return spriteArchive->Get(GFXBitmapArray::FindIndex(spriteArchive, key));
}

GUIFlic* RMMenuRoomBase::AddFlic(int32_t id, const char* name, IntPoint at) {
  if (guiManager == nullptr) return nullptr;
  auto* flic = static_cast<GUIFlic*>(guiManager->CreateControl(
      RoomAdderDescription(id, GUIFlic::kType, ScreenRect{at.x, at.y, at.x + 100, at.y + 100}, roomDialog)));
  if (flic == nullptr) return nullptr;
  // If the file does not open, the control is still kept and returned, but its player is not
  // started.
  if (flic->Open(name)) {
    flic->player.loop = 1;
    flic->player.Start(static_cast<int32_t>(platform::TickCount()));
  }
  animation = flic;
  return flic;
}

GUIMenuButton* RMMenuRoomBase::AddMenuButton(int32_t id, GFXBitmap* face, GFXBitmap* pressedFace, IntPoint at,
                                             GUIDialog* parent) {
  if (guiManager == nullptr) return nullptr;
  const int32_t w = face != nullptr ? face->width : 0, h = face != nullptr ? face->height : 0;
  auto* b = static_cast<GUIMenuButton*>(guiManager->CreateControl(RoomAdderDescription(
      id, GUIMenuButton::kType, ScreenRect{at.x, at.y, at.x + w, at.y + h}, parent ? parent : roomDialog)));
  if (b == nullptr) return nullptr;
  // The flag is set on the bitmap itself, so every other user of the same image sees it too. The
  // pressed face keeps its own flags.
  if (face != nullptr) face->flags |= GFXBitmap::kTransparent;
  b->face = face;
  b->pressedFace = pressedFace;
  return b;
}

GUIBitmapButton* RMMenuRoomBase::AddBitmapButton(int32_t id, GFXBitmap* image, IntPoint at) {
  if (guiManager == nullptr) return nullptr;
  const int32_t w = image != nullptr ? image->width : 0, h = image != nullptr ? image->height : 0;
  auto* b = static_cast<GUIBitmapButton*>(guiManager->CreateControl(
      RoomAdderDescription(id, GUIBitmapButton::kType, ScreenRect{at.x, at.y, at.x + w, at.y + h}, roomDialog)));
  if (b == nullptr) return nullptr;
  if (image != nullptr) image->flags |= GFXBitmap::kTransparent;
  b->face = image;
  b->flags &= ~kGuiEnabled;  // a picture, not a button
  return b;
}

GUIBitmapButton* RMMenuRoomBase::AddArtButton(int32_t id, IntPoint at) { return AddBitmapButton(id, ArchiveImage(0), at); }

// Key 0 is the title art, so the pairs of faces start at 1. Entry 3 takes keys 7 and 8 and, with
// row -1, sits at 78 + 44 * 3 = 210.
GUIMenuButton* RMMenuRoomBase::AddColumnMenuButton(int32_t id, int32_t entry, int32_t row) {
  if (row == -1) row = entry;
  return AddMenuButton(id, ArchiveImage(2 * entry + 1), ArchiveImage(2 * entry + 2), IntPoint{0, 78 + 44 * row});
}

// Both ends of the id range are included and ids without a control are skipped. Returns the last
// control found, or null if there was none. Enabling also turns on a picture made by
// AddBitmapButton if its id is in the range.
GUIControl* RMMenuRoomBase::SetControlsEnabled(int32_t first, int32_t last, int32_t enable) {
  GUIControl* found = nullptr;
  if (roomDialog == nullptr) return nullptr;
  for (int32_t id = first; id <= last; ++id) {
    GUIControl* c = roomDialog->FindControl(id);
    if (c == nullptr) continue;
    found = c;
    if (enable != 0)
      c->flags = (c->flags | kGuiEnabled | kGuiHot) & ~kGuiNoHitTest;
    else
      c->flags = (c->flags & ~(kGuiEnabled | kGuiHot)) | kGuiNoHitTest;
  }
  return found;
}
