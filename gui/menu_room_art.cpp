// The menu rooms' art loader: background, palette and the room's full-screen dialog.
#include <string>
#include <vector>

#include "app/menu_room_base.h"
#include "app/resource_locator.h"
#include "app/stream_io.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gui/gui_manager.h"
#include "platform/path_resolver.h"

namespace {

// The bytes of a named resource from the data folder under the work folder.
bool ReadNamedResource(const char* name, std::vector<uint8_t>* bytes) {
  if (name == nullptr || !platform::IsContainedName(name)) return false;
  std::string host;
  if (platform::ResolvePath(GetWorkDir() + "data\\" + name, &host) != platform::PathKind::File) return false;
  return chunkio::ReadWholeFile(host.c_str(), bytes) && bytes->size() <= 0x7fffffffu;
}

template <typename T, typename Loader>
T* LoadNamed(const char* name, Loader load) {
  std::vector<uint8_t> bytes;
  if (!ReadNamedResource(name, &bytes)) return nullptr;
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  return load(s);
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
