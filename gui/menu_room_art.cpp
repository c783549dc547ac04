// The menu rooms' art loader: background, palette and the room's full-screen dialog.
#include "gui/menu_room_base.h"
#include "app/core/resource_stream.h"
#include "app/core/stream_io.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gui/gui_manager.h"

namespace {

// A resource found by name through the resource locator.
template <typename T, typename Loader>
T* LoadNamed(const char* name, Loader load) {
  ResourceStream in;
  if (!in.Open(name)) return nullptr;
  return load(in);
}

}  // namespace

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
  (void)fontName;  // fonts come with the font reader
  roomDialog = guiManager->CreateRoomDialog(background, this, eventCallback);
  return ok;
}
