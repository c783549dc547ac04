// The least of the GUI toolkit the menu rooms need so far: a manager holding the room's
// full-screen dialog, which paints the room's background.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/gfx_types.h"

class GFXBitmap;
class GFXSurface;
class RMMenuRoomBase;

// Message codes of GUIManager::SendMessage.
constexpr int32_t kGuiPaint = 1005;

class GUIDialog {
 public:
  using EventCallback = int32_t (*)(RMMenuRoomBase* room, int32_t event, int32_t id);

  GFXBitmap* background = nullptr;  // not owned
  RMMenuRoomBase* room = nullptr;
  EventCallback callback = nullptr;

  void Paint(GFXSurface* surface) const;
};

class GUIManager {
 public:
  GUIManager() = default;
  ~GUIManager();
  GUIManager(const GUIManager&) = delete;
  GUIManager& operator=(const GUIManager&) = delete;

  // The dialog that covers the screen and shows the room's background; owned by the manager.
  GUIDialog* CreateRoomDialog(GFXBitmap* background, RMMenuRoomBase* room, GUIDialog::EventCallback callback);

  // Paint (1005) draws every dialog onto the surface, which the caller holds locked.
  static int32_t SendMessage(GUIManager* manager, int32_t code, GFXSurface* surface, const ScreenRect* rect);

  std::vector<GUIDialog*> dialogs;
};

// Per-frame update of the page-turning book; there is no book yet, so nothing is open.
void UpdateOpenBook();
