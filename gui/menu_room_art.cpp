// The menu rooms' art loader: background, palette and the room's full-screen dialog.
#include "gui/menu_room_base.h"
#include "app/core/resource_stream.h"
#include "app/core/stream_io.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gui/gui_draw.h"
#include "gui/gui_manager.h"

namespace {

// A resource found by name through the resource locator.
template <typename T, typename Loader>
T* LoadNamed(const char* name, Loader load) {
  ResourceStream in;
  if (!in.Open(name)) return nullptr;
  return load(in);
}

// Until the bitmap dialogs are in, the room dialog is a plain dialog that shows the background.
class RoomDialog : public GUIDialog {
 public:
  RoomDialog(const GUIDescription& d, RMMenuRoomBase* owner) : GUIDialog(d), room(owner) {}
  void Draw(GFXSurface* s, const ScreenRect* origin) override {
    if (room->background == nullptr) return;
    const ScreenRect r = ChildOrigin(origin);
    GuiDrawBitmap(s, room->background, r.left, r.top);
  }
  RMMenuRoomBase* room;
};

RMMenuRoomBase* g_roomOfDialog = nullptr;

GuiArg RoomDialogCallback(void* object, int32_t message, GuiArg a1, GuiArg a2) {
  RMMenuRoomBase* room = g_roomOfDialog;
  if (room == nullptr) return 0;
  TraceGuiMessage(room->roomDialogId, object, message, a1, a2);
  return room->roomCallback != nullptr ? room->roomCallback(object, message, a1, a2) : 0;
}

}  // namespace

GUIDialog* CreateRoomDialog(GUIManager* manager, RMMenuRoomBase* room) {
  g_roomOfDialog = room;
  GUIDescription d;
  d.id = room->roomDialogId;
  d.style = kGuiRoomStyle;
  d.font = room->font;
  d.callback = RoomDialogCallback;
  if (room->background != nullptr)
    d.rect = ScreenRect{0, 0, room->background->width, room->background->height};
  // Made outside the type tables, which the shell's own classes fill at start.
  auto* dialog = new RoomDialog(d, room);
  manager->AddDialog(dialog);
  dialog->Dispatch(dialog, kGuiDialogCreated, dialog->id, 0);
  manager->SetFocusDialog(dialog, nullptr);
  return dialog;
}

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
  if (fontName != nullptr) font = LoadNamed<GFXFont>(fontName, [](StreamIO& s) { return GFXFont::Load(s); });
  roomDialog = CreateRoomDialog(guiManager, this);
  return ok;
}
