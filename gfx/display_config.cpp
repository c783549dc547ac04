/*
 * Keeps one display in full screen, a window, a bordered window or Direct3D, with the surfaces and
 * the current code in one static state. A switch normally builds the target first, hands it
 * palette, span list, flags and, if asked, the picture, and only then takes down an old
 * full-screen mode. Between two full-screen modes the window carries these across, because the
 * first must go before the second is made. A resize works the other way round: it deletes the
 * surfaces, sets the current code to none and lets the switch rebuild. The application window has
 * to be recorded before the first switch, since window surfaces are created on it.
 */
#include "gfx/display_config.h"

#include <algorithm>

#include "services/state_reset.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_d3d_surface.h"
#include "gfx/gfx_dd_surface.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "platform/video.h"

namespace {

DisplayConfigurationState g_cfg;

// These bits follow the drawing role from surface to surface; a receiving surface keeps its own
// value for the rest.
constexpr uint32_t kHandedFlags = kSurfaceClip | kSurfaceMasked | kSurfacePointer;

// Nulling the pointer lets the cleanup functions run on half-built or already released
// configurations, because deleting null does nothing.
template <typename T>
void Delete(T*& surface) {
  delete surface;
  surface = nullptr;
}

// Goes through all slots, not just chainSize of them, so it also clears up after a creation that
// failed before chainSize was set.
void DeleteFullScreenSurfaces() {
  for (GFXDDSurface*& s : g_cfg.chain) Delete(s);
  g_cfg.chainSize = 0;
  Delete(g_cfg.fullScreenBack);
}

void DeleteDirect3DSurfaces() {
  for (GFXD3DSurface*& s : g_cfg.d3dChain) Delete(s);
}

// Called for a resize or a full release only. An ordinary switch leaves these surfaces alive, so
// the window stays available as the stepping stone.
void DeleteWindowSurfaces() {
  Delete(g_cfg.borderedPicture);  // before the surface it is a part of
  Delete(g_cfg.bordered);
  Delete(g_cfg.windowBack);
  Delete(g_cfg.window);
}

// Puts back the mode values recorded in the screen buffer, as EnterDirect3D saved them; it sets no
// video mode itself.
void RestoreModeBefore16Bit() {
  ScreenBuffer().modeWidth = g_cfg.savedModeWidth;
  ScreenBuffer().modeHeight = g_cfg.savedModeHeight;
  ScreenBuffer().modeBitsPerPixel = g_cfg.savedModeBits;
}

bool IsFullScreen(int32_t configuration) {
  return configuration == kConfigFullScreen || configuration == kConfigDirect3D;
}

// Leaving full screen: the chain and its objects go and, with `toDesktop`, the desktop comes back
// (a rebuild at a new size keeps the full-screen mode).
void LeaveFullScreen(int32_t configuration, bool toDesktop) {
  // Harmless for windowed codes, so callers pass whatever the old configuration was.
  if (!IsFullScreen(configuration)) return;
  if (toDesktop) RestoreDirectDrawMode();
  if (configuration == kConfigFullScreen) {
    DeleteFullScreenSurfaces();
  } else {
    DeleteDirect3DSurfaces();
    CloseDirect3D();
    RestoreModeBefore16Bit();
  }
  ShutdownDirectDraw();
}

// The chain member full screen draws into: the first back buffer, or the one member.
GFXDDSurface* ChainDrawMember() { return g_cfg.chainSize > 1 ? g_cfg.chain[1] : g_cfg.chain[0]; }

// A separate back surface takes precedence where one exists; otherwise drawing goes to the chain's
// draw member or straight to the window. The result can be null when the current code was recorded
// without surfaces.
GFXSurface* DrawSurfaceOf(int32_t configuration) {
  switch (configuration) {
    case kConfigFullScreen:
      if (g_cfg.fullScreenBack) return g_cfg.fullScreenBack;
      return ChainDrawMember();
    case kConfigWindow: return g_cfg.windowBack ? static_cast<GFXSurface*>(g_cfg.windowBack) : g_cfg.window;
    case kConfigBorderedWindow: return g_cfg.borderedPicture;
    case kConfigDirect3D: return g_cfg.d3dChain[1];
    default: return nullptr;
  }
}

GFXSurface* ShownSurfaceOf(int32_t configuration) {
  switch (configuration) {
    case kConfigFullScreen: return g_cfg.chain[0];
    case kConfigWindow: return g_cfg.window;
    case kConfigBorderedWindow: return g_cfg.borderedPicture;
    case kConfigDirect3D: return g_cfg.d3dChain[0];
    default: return nullptr;
  }
}

// What one configuration gives the next.
struct Handover {
  GFXPalette* palette = nullptr;
  ColorSpanList* spanList = nullptr;
  // This default stays when the old configuration has no drawing surface.
  uint32_t flags = kSurfaceClip;
  GFXSurface* picture = nullptr;  // null: the picture is not kept
};

// Span list and flags come from the surface drawn into, but the palette of the shown surface wins
// when it has one. The result holds plain pointers into the old configuration, so it must be used
// before those surfaces are deleted.
Handover TakeHandover(int32_t configuration, bool keepPicture) {
  Handover h;
  GFXSurface* draw = DrawSurfaceOf(configuration);
  GFXSurface* shown = ShownSurfaceOf(configuration);
  if (draw) {
    h.spanList = draw->spanList;
    h.flags = draw->flags & kHandedFlags;
    h.palette = draw->palette;
  }
  if (shown && shown->palette) h.palette = shown->palette;
  if (keepPicture) h.picture = shown;
  return h;
}

// Copies the picture into a surface, both locked around the copy. A 16-bit picture cannot go to
// an 8-bit surface (there is no colour search on this path); it is left out.
void CopyPicture(GFXSurface* picture, GFXSurface* to) {
  if (picture == nullptr || to == nullptr || picture == to) return;
  if (picture->bitsPerPixel > to->bitsPerPixel) return;
  // The corners are inclusive, hence the minus one, and nothing is scaled: a 640 by 480 picture
  // going to a 320 by 200 surface copies columns 0 to 319 and rows 0 to 199.
  const ScreenRect r{0, 0, std::min(picture->width, to->width) - 1, std::min(picture->height, to->height) - 1};
  if (r.Empty()) return;
  const IntPoint at{0, 0};
  LockSurface(to);
  to->Blit(picture, &r, &at);
  UnlockSurface(to);
}

// Without a palette in the handover the surface keeps its own. A surface that is not drawn into
// takes only the pointer bit and no span list.
void GiveTo(GFXSurface* s, const Handover& h, bool drawsHere) {
  if (s == nullptr) return;
  if (h.palette) s->SetPalette(h.palette, 0, 256, 0);
  if (drawsHere) {
    s->spanList = h.spanList;
    s->flags = (s->flags & ~kHandedFlags) | h.flags;
  } else {
    // The pointer is drawn by the surface that presents.
    s->flags = (s->flags & ~kSurfacePointer) | (h.flags & kSurfacePointer);
  }
}

// Any depth other than 16 gives an 8-bit window. If the back surface cannot be made the window is
// deleted too, so a non-null window means the whole set was built.
bool MakeWindowSurfaces() {
  GFXCDSSurface* w = nullptr;
  const int32_t bpp = g_cfg.bitsPerPixel == 16 ? 16 : 8;
  if (!GFXCDSSurface::Create(&w, 1, g_cfg.width, g_cfg.height, g_cfg.applicationWindow, &g_cfg.origin, bpp,
                             bpp == 16 ? &kFormat565 : nullptr))
    return false;
  g_cfg.window = w;
  if (g_cfg.separateBackSurface) {
    g_cfg.windowBack = GFXMemSurface::CreateWithBitmap(g_cfg.width, g_cfg.height, bpp);
    if (g_cfg.windowBack == nullptr) {
      Delete(g_cfg.window);
      return false;
    }
  }
  return true;
}

// Existing surfaces are reused, since they outlast a switch away; a resize deletes them first. The
// state is written only once both objects exist, so a non-null bordered surface implies its
// sub-surface.
bool MakeBorderedSurfaces() {
  if (g_cfg.bordered != nullptr) return true;
  GFXCDSSurface* b = nullptr;
  if (!GFXCDSSurface::Create(&b, 1, g_cfg.width + 100, g_cfg.height + 100, g_cfg.applicationWindow, &g_cfg.origin, 8,
                             nullptr))
    return false;
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{50, 50, g_cfg.width + 50, g_cfg.height + 50};
  if (!GFXSubSurface::Create(&sub, b, &r)) {
    delete b;
    return false;
  }
  g_cfg.bordered = b;
  g_cfg.borderedPicture = sub;
  return true;
}

void* DeviceWindow() { return g_cfg.deviceWindow ? g_cfg.deviceWindow : g_cfg.applicationWindow; }

bool EnterFullScreen() {
  // Remembers whether the DirectDraw object was missing on entry, so that a failure shuts down
  // only an object this call set up.
  const bool made = !DirectDrawExists();
  auto fail = [made] {
    DeleteFullScreenSurfaces();
    RestoreDirectDrawMode();
    if (made) ShutdownDirectDraw();
    return false;
  };
  if (made && !InitDirectDraw(DeviceWindow())) return fail();
  if (!SetDirectDrawMode(g_cfg.width, g_cfg.height, 8)) return fail();
  // Width 320 takes two members whatever was asked for. Otherwise it is back buffers plus one,
  // held to 1 to 4: a count of 0 gives 1, and a count of 5 gives 6, cut to 4.
  const int32_t count = g_cfg.width == 320 ? 2 : std::clamp(g_cfg.backBufferCount + 1, 1, kMaxConfigChain);
  if (!GFXDDSurface::CreateFlipChain(g_cfg.chain, count)) return fail();
  g_cfg.chainSize = count;
  if (g_cfg.separateBackSurface) {
    // An offscreen surface is tried first and a memory bitmap second; entry fails only when
    // neither can be made.
    GFXDDSurface* offscreen = nullptr;
    if (GFXDDSurface::Create(&offscreen, 0, g_cfg.width, g_cfg.height))
      g_cfg.fullScreenBack = offscreen;
    else
      g_cfg.fullScreenBack = GFXMemSurface::CreateWithBitmap(g_cfg.width, g_cfg.height, 8);
    if (g_cfg.fullScreenBack == nullptr) return fail();
  }
  return true;
}

// Compares width and height only; the depth of the listed mode plays no part.
bool ModeListed(int32_t width, int32_t height) {
  for (const platform::DisplayMode& m : platform::ListDisplayModes())
    if (m.width == width && m.height == height) return true;
  return false;
}

bool EnterDirect3D() {
  const bool made = !DirectDrawExists();
  // Must be read before the 16-bit mode is recorded below, because RestoreModeBefore16Bit puts
  // these values back on failure and on leaving.
  g_cfg.savedModeWidth = ScreenBuffer().modeWidth;
  g_cfg.savedModeHeight = ScreenBuffer().modeHeight;
  g_cfg.savedModeBits = ScreenBuffer().modeBitsPerPixel;
  bool modeSet = false;
  // modeSet is captured by reference because it turns true after this lambda is created; a copy
  // would stay false and skip the restore.
  auto fail = [made, &modeSet] {
    DeleteDirect3DSurfaces();
    CloseDirect3D();
    if (modeSet) RestoreModeBefore16Bit();
    RestoreDirectDrawMode();
    if (made) ShutdownDirectDraw();
    return false;
  };
  if (made && !InitDirectDraw(DeviceWindow())) return fail();
  if (!OpenDirect3D(g_cfg.width, g_cfg.height)) return fail();
  // The 16-bit mode.
  if (!ModeListed(g_cfg.width, g_cfg.height) || !platform::SetVideoMode(g_cfg.width, g_cfg.height, true, nullptr))
    return fail();
  modeSet = true;
  ScreenBuffer().modeWidth = g_cfg.width;
  ScreenBuffer().modeHeight = g_cfg.height;
  ScreenBuffer().modeBitsPerPixel = 16;
  if (!GFXD3DSurface::CreateFlipChain(g_cfg.d3dChain, 2)) return fail();
  return true;
}

}  // namespace

DisplayConfigurationState& DisplayConfiguration() { return g_cfg; }

void SetDisplayConfigurationState(int32_t configuration, int32_t width, int32_t height, int32_t bitsPerPixel) {
  g_cfg.current = configuration;
  g_cfg.width = width;
  g_cfg.height = height;
  g_cfg.bitsPerPixel = bitsPerPixel;
}

// Takes effect when surfaces are next created; existing ones are untouched. The result is the
// plain sum, while EnterFullScreen applies its own limits to the count.
int32_t SetDisplayWindows(void* applicationWindow, void* deviceWindow, int32_t backBufferCount,
                          int32_t separateBackSurface) {
  g_cfg.applicationWindow = applicationWindow;
  g_cfg.deviceWindow = deviceWindow ? deviceWindow : applicationWindow;
  g_cfg.backBufferCount = backBufferCount;
  g_cfg.separateBackSurface = separateBackSurface;
  return backBufferCount + 1;
}

void SetWindowOrigin(const IntPoint& point) {
  g_cfg.origin = point;
  if (g_cfg.window) g_cfg.window->SetPresentOrigin(point.x, point.y);
}

int32_t ClearWindowOrigin() {
  g_cfg.origin = IntPoint{};
  return 0;
}

int32_t SwitchDisplayConfiguration(int32_t configuration, int32_t keepPicture) {
  // Asking for the current code does nothing at all, which is why a resize sets the code to none
  // before switching back.
  if (configuration == g_cfg.current) return 1;
  if (configuration < kConfigFullScreen || configuration > kConfigNone) return 0;
  if (configuration == kConfigNone) {
    // Has to come before the release, which leaves the display mode alone and resets the code that
    // tells which full-screen mode to leave.
    LeaveFullScreen(g_cfg.current, true);
    ReleaseConfigurationSurfaces();
    return 1;
  }
  // From none the window is built first and becomes current, even on the way elsewhere. If the
  // target then fails, the window is what remains.
  if (g_cfg.current == kConfigNone || g_cfg.current < kConfigFullScreen || g_cfg.current > kConfigNone) {
    if (!MakeWindowSurfaces()) return 0;
    g_cfg.current = kConfigWindow;
    if (configuration == kConfigWindow) return 1;
  }
  // The window is the way between configurations; a current code taken without surfaces gets it.
  if (g_cfg.window == nullptr && !MakeWindowSurfaces()) return 0;
  const bool keep = keepPicture != 0;
  int32_t old = g_cfg.current;
  if (IsFullScreen(old) && IsFullScreen(configuration)) {
    // One full-screen mode must go before the other comes: the window takes the picture between.
    const Handover h = TakeHandover(old, keep);
    // Both window surfaces are treated as drawn into, so the second TakeHandover below finds the
    // span list and flags on whichever one it reads.
    GiveTo(g_cfg.window, h, true);
    GiveTo(g_cfg.windowBack, h, true);
    CopyPicture(h.picture, g_cfg.window);
    CopyPicture(h.picture, g_cfg.windowBack);
    // Deletes the surfaces that the first handover points to, so the copies above must be finished
    // by now.
    LeaveFullScreen(old, true);
    g_cfg.current = old = kConfigWindow;
  }
  const Handover h = TakeHandover(old, keep);
  switch (configuration) {
    case kConfigWindow:
      // With a separate back surface the window only presents, and the back surface takes the
      // drawing role.
      GiveTo(g_cfg.window, h, g_cfg.windowBack == nullptr);
      GiveTo(g_cfg.windowBack, h, true);
      CopyPicture(h.picture, g_cfg.window);
      CopyPicture(h.picture, g_cfg.windowBack);
      break;
    case kConfigBorderedWindow:
      if (!MakeBorderedSurfaces()) return 0;
      GiveTo(g_cfg.bordered, h, false);
      GiveTo(g_cfg.borderedPicture, h, true);
      CopyPicture(h.picture, g_cfg.borderedPicture);
      break;
    case kConfigFullScreen: {
      if (!EnterFullScreen()) return 0;
      GFXDDSurface* front = g_cfg.chain[0];
      // Member 1 gets the drawing role unless a separate back surface has it. A chain of one has
      // no member 1, so the next line gives the role to the front.
      for (int32_t i = 0; i < g_cfg.chainSize; ++i) GiveTo(g_cfg.chain[i], h, g_cfg.fullScreenBack == nullptr && i == 1);
      if (g_cfg.chainSize == 1 && g_cfg.fullScreenBack == nullptr) GiveTo(front, h, true);
      GiveTo(g_cfg.fullScreenBack, h, true);
      CopyPicture(h.picture, ChainDrawMember());
      CopyPicture(h.picture, g_cfg.fullScreenBack);
      front->pendingCopies = front->ringSize - 1;
      front->Update();
      break;
    }
    case kConfigDirect3D: {
      if (!EnterDirect3D()) return 0;
      GFXD3DSurface* front = g_cfg.d3dChain[0];
      // Member 0 only presents; member 1 is drawn into and therefore gets the span list, the flags
      // and the picture.
      GiveTo(front, h, false);
      GiveTo(g_cfg.d3dChain[1], h, true);
      CopyPicture(h.picture, g_cfg.d3dChain[1]);
      front->pendingCopies = front->ringSize - 1;
      front->Update();
      break;
    }
    default: break;
  }
  // Comes after the copies because the kept picture may belong to the old full-screen chain, and
  // before the window update below so that the desktop is back by then.
  LeaveFullScreen(old, true);
  if (configuration == kConfigWindow || configuration == kConfigBorderedWindow) {
    GFXSurface* shows = configuration == kConfigWindow ? static_cast<GFXSurface*>(g_cfg.window) : g_cfg.bordered;
    if (shows) shows->Update();
  }
  // Set last, so every earlier return of 0 leaves the code of a configuration that still has its
  // surfaces.
  g_cfg.current = configuration;
  return 1;
}

// The new size and depth are recorded first and stay recorded if the rebuild fails. With no
// configuration current, recording them is all that happens.
int32_t ResizeDisplayConfiguration(int32_t width, int32_t height, int32_t bitsPerPixel) {
  g_cfg.width = width;
  g_cfg.height = height;
  g_cfg.bitsPerPixel = bitsPerPixel;
  const int32_t old = g_cfg.current;
  if (old == kConfigNone) return 1;

  // The palettes of the picture and of the separate back surface.
  GFXPalette* picture = nullptr;
  // Both palette pointers are used again after their surfaces are deleted, so the palettes have to
  // outlive the surfaces.
  GFXPalette* back = nullptr;
  // (A configuration taken as current by SetDisplayConfigurationState may have no surfaces yet.)
  auto paletteOf = [](GFXSurface* s) { return s ? s->palette : nullptr; };
  switch (old) {
    case kConfigFullScreen:
      picture = paletteOf(ChainDrawMember());
      if (g_cfg.separateBackSurface) back = paletteOf(g_cfg.fullScreenBack);
      break;
    case kConfigWindow: picture = paletteOf(g_cfg.window); break;
    case kConfigBorderedWindow: picture = paletteOf(g_cfg.borderedPicture); break;
    case kConfigDirect3D: picture = paletteOf(g_cfg.d3dChain[1]); break;
    default: break;
  }
  if (old != kConfigFullScreen && g_cfg.separateBackSurface && g_cfg.windowBack) back = g_cfg.windowBack->palette;

  // The chain (and the 16-bit device) go, and come back at the new size.
  LeaveFullScreen(old, false);
  DeleteWindowSurfaces();

  // With none as the current code, the switch recreates the window at the new size before going on
  // to the old configuration.
  g_cfg.current = kConfigNone;
  if (!SwitchDisplayConfiguration(old, 0)) {
    // The full-screen mode was kept on purpose for the rebuild. If that stops early, for instance
    // because the window cannot be made, the desktop still has to be restored here.
    if (IsFullScreen(old)) {
      RestoreDirectDrawMode();
      ShutdownDirectDraw();
    }
    return 0;
  }

  if (old == kConfigFullScreen) {
    if (picture) ChainDrawMember()->SetPalette(picture, 0, 256, 1);
    if (back && g_cfg.fullScreenBack) g_cfg.fullScreenBack->SetPalette(back, 0, 256, 1);
  } else if (old == kConfigDirect3D) {
    if (picture) g_cfg.d3dChain[1]->SetPalette(picture, 0, 256, 1);
  } else {
    if (picture) {
      g_cfg.window->SetPalette(picture, 0, 256, 1);
      // The bordered picture is drawn through its sub-surface, which needs the palette too.
      if (old == kConfigBorderedWindow) {
        g_cfg.bordered->SetPalette(picture, 0, 256, 1);
        g_cfg.borderedPicture->SetPalette(picture, 0, 256, 1);
      }
    }
    if (back && g_cfg.windowBack) g_cfg.windowBack->SetPalette(back, 0, 256, 1);
  }
  return 1;
}

// Works from any state, since each deletion accepts null. A caller that wants the desktop back
// runs LeaveFullScreen beforehand.
void ReleaseConfigurationSurfaces() {
  DeleteDirect3DSurfaces();
  // The device's textures and batch belong to the chain just deleted.
  if (Direct3DOpen()) CloseDirect3D();
  DeleteFullScreenSurfaces();
  DeleteWindowSurfaces();
  g_cfg.current = kConfigNone;
}

GFXSurface* ConfigurationDrawSurface() { return DrawSurfaceOf(g_cfg.current); }
GFXSurface* ConfigurationShownSurface() { return ShownSurfaceOf(g_cfg.current); }

void ResetDisplayConfigurationForTest() {
  // Release first: overwriting the state would lose the only pointers to the surfaces.
  ReleaseConfigurationSurfaces();
  g_cfg = DisplayConfigurationState{};
}

namespace {
// The variable exists for its initializer, which registers the reset during static initialization.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetDisplayConfigurationForTest);
}  // namespace
