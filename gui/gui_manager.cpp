#include "gui/gui_manager.h"

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"

void GUIDialog::Paint(GFXSurface* surface) const {
  if (background == nullptr || background->pixels == nullptr || surface->pixels == nullptr) return;
  IntPoint at{0, 0};
  surface->GetDrawTable()->bitmap(surface, background, &at, kFlipNone);
}

GUIManager::~GUIManager() {
  for (GUIDialog* d : dialogs) delete d;
}

GUIDialog* GUIManager::CreateRoomDialog(GFXBitmap* background, RMMenuRoomBase* room,
                                        GUIDialog::EventCallback callback) {
  auto* d = new GUIDialog;
  d->background = background;
  d->room = room;
  d->callback = callback;
  dialogs.push_back(d);
  return d;
}

int32_t GUIManager::SendMessage(GUIManager* manager, int32_t code, GFXSurface* surface, const ScreenRect*) {
  if (manager == nullptr || surface == nullptr) return 0;
  if (code != kGuiPaint) return 0;
  for (const GUIDialog* d : manager->dialogs) d->Paint(surface);
  return 1;
}

void UpdateOpenBook() {}
