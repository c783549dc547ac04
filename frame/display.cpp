// Display start-up, mode switches, window style and the presentation of each frame.
#include <algorithm>
#include <cmath>

#include "frame/display.h"

#include "services/cursor.h"
#include "gfx/color_span_list.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_dd_surface.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/palette_manager.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "platform/window.h"
#include "world/sim_world.h"

namespace {

// Our platform has one main window; surfaces only need to know that they belong to it.
int g_mainWindowToken;

void SetBackSurfaceOrigin(int32_t x, int32_t y) {
  if (GFXSurface* back = Display().backSurface) back->SetPresentOrigin(x, y);
}

// Clears both pointers, so a later switch or release can call this again without freeing twice.
void DeletePrimaryChain() {
  DisplayState& d = Display();
  delete d.primary;
  delete d.attachedBuffer;
  d.primary = nullptr;
  d.attachedBuffer = nullptr;
}

// The window's picture for the current kind: the game's size in a window.
void PlaceWindow(bool windowed) {
  // The frame is dropped only when the maximized flag is set and the desktop has exactly the
  // game's size; otherwise the window keeps its caption. The video mode is set again only if
  // something differs from what is wanted.
  DisplayState& d = Display();
  if (windowed) {
    int32_t w = d.width, h = d.height;
    int sw = 0, sh = 0;
    platform::ScreenSize(&sw, &sh);
    bool caption = true;
    if (d.maximized && sw == d.width && sh == d.height) {
      // The game fills the desktop: a window without frame at 0, 0, at least 640x480.
      w = std::max<int32_t>(w, 640);
      h = std::max<int32_t>(h, 480);
      caption = false;
    }
    if (platform::WindowHasCaption() != caption) platform::SetWindowCaption(caption);
    // The window's own size counts too: a window manager may have left it at another.
    int cw = 0, ch = 0;
    platform::WindowClientSize(&cw, &ch);
    // Only a captioned window is held to its client size; a frameless one is judged by the video
    // size alone.
    const bool sized = caption ? cw == w && ch == h : true;
    if (platform::IsFullScreen() || platform::VideoWidth() != w || platform::VideoHeight() != h || !sized)
      platform::SetVideoMode(w, h, false, nullptr);
  } else if (platform::WindowHasCaption()) {
    platform::SetWindowCaption(false);
  }
}

}  // namespace

void* MainWindowHandle() { return platform::MainWindowExists() ? &g_mainWindowToken : nullptr; }

// Sizes everything from the current width and height, so SetCurrentResolution must come first. The
// old list is freed here, so a back surface that still points to it needs the new one, which
// SetDisplayMode assigns.
bool CreateScreenSpanList() {
  DisplayState& d = Display();
  delete d.spanList;
  d.spanList = nullptr;
  FreeScanlineBuffer();
  // At 640x480 the diagonal is 800, so the list is created with 480 rows and a second argument of
  // 3200.
  const double diagonal = std::sqrt(double(d.width) * d.width + double(d.height) * d.height);
  d.spanList = new ColorSpanList(d.height, 4 * static_cast<int32_t>(diagonal));
  const int32_t buffer = AllocScanlineBuffer(2 * d.height);
  return buffer != 0 || d.spanList != nullptr;
}

void BuildSpanMaskFromBackSurface() {
  DisplayState& d = Display();
  GFXSurface* back = d.backSurface;
  if (back == nullptr || d.spanList == nullptr) return;
  LockSurface(back);
  // The top-left pixel is overwritten with the same 0 that Build is given, whatever the picture
  // held there. The pointer is tested after the lock, as the lock may leave it null.
  if (back->pixels != nullptr) back->pixels[0] = 0;
  d.spanList->Build(back, 0);
  UnlockSurface(back);
}

// Mode 1 selects the masked table, any other value the direct one. The three surface classes are
// switched together, and the back surface's flag must agree with them, so SetDisplayMode calls
// this again for each new back surface.
void SetDrawMode(int32_t mode) {
  DisplayState& d = Display();
  d.drawMode = mode;
  const DrawTable* table = mode == 1 ? &MaskedDrawTable : &DirectDrawTable;
  GFXDDSurface::SetDrawTable(table);
  GFXCDSSurface::SetDrawTable(table);
  GFXMemSurface::SetDrawTable(table);
  if (d.backSurface != nullptr) {
    if (mode == 1)
      d.backSurface->flags |= kSurfaceMasked;
    else
      d.backSurface->flags &= ~kSurfaceMasked;
  }
}

void InitDisplay() {
  DisplayState& d = Display();
  SetDrawMode(d.drawMode);
  // DirectDraw is opened here only to collect the 8-bit modes and is closed again. The list must
  // be filled before SetDisplayMode, because ResolveDisplayValues consults it for the 320-wide
  // fall-back.
  if (InitDirectDraw(MainWindowHandle())) {
    int32_t widths[kMaxDisplayModes], heights[kMaxDisplayModes];
    int n = 0;
    for (const platform::DisplayMode& m : platform::ListDisplayModes()) {
      if (m.bitsPerPixel != 8 || n == kMaxDisplayModes) continue;
      widths[n] = m.width;
      heights[n] = m.height;
      ++n;
    }
    SetDisplayModeList(widths, heights, n);
    ShutdownDirectDraw();
  }
  LoadCursors();
  if (!CreateScreenSpanList()) return;
  SetDisplayMode(0);
  if (d.kind == kDisplayWindowed) {
    ApplyWindowStyle();
  } else {
    d.imageX = 0;
    d.imageY = 0;
  }
}

// Compares the resolved values with the current ones and rebuilds the surfaces only if size or
// kind differs. The old surfaces go first, then full screen is tried, then a window if that was
// asked for or full screen failed. The palette pointer is carried over to the new surfaces, so the
// palette must outlive the old ones.
void SetDisplayMode(int32_t mode) {
  DisplayState& d = Display();
  GFXPalette* remembered = d.backSurface != nullptr ? d.backSurface->palette : nullptr;
  d.mode = mode;
  d.switching = 1;

  const DisplayValues want = ResolveDisplayValues(mode);
  bool changed = false;
  if (want.width != d.width || want.height != d.height) {
    SetCurrentResolution(want.width, want.height);
    CreateScreenSpanList();
    changed = true;
  }
  if (want.kind != d.kind) changed = true;

  if (changed) {
    // In full screen both pointers name one surface; forgetting the alias keeps it from being used
    // after the delete.
    if (d.memSurface == d.backSurface) d.memSurface = nullptr;
    delete d.backSurface;
    d.backSurface = nullptr;
    d.presentSurface = nullptr;
    // The kind is still the old one here, so this tears down the full screen being left, even when
    // the next mode is full screen too.
    if (d.kind == kDisplayFullScreen) {
      DeletePrimaryChain();
      RestoreDirectDrawMode();
      ShutdownDirectDraw();
    }
    d.kind = want.kind;

    if (d.kind == kDisplayFullScreen) {
      // Full screen draws into this memory surface, and PresentFrame copies it to the primary.
      d.memSurface = GFXMemSurface::CreateWithBitmap(d.width, d.height, 8);
      bool ok = d.memSurface != nullptr;
      if (ok) {
        if (remembered != nullptr) d.memSurface->SetPalette(remembered, 0, 256, 0);
        d.backSurface = d.memSurface;
        if (!DirectDrawExists()) InitDirectDraw(MainWindowHandle());
        GFXDDSurface* chain[2] = {nullptr, nullptr};
        ok = DirectDrawExists() && SetDirectDrawMode(d.width, d.height, 8) && GFXDDSurface::CreateFlipChain(chain, 2);
        if (ok) {
          d.primary = chain[0];
          d.attachedBuffer = chain[1];
          if (remembered != nullptr) d.primary->SetPalette(remembered, 0, 256, 0);
          d.primary->flags |= d.backSurface->flags;
          d.attachedBuffer->flags |= d.backSurface->flags;
        }
      }
      // Setting the kind to windowed makes the block below run in this same call. The flip chain
      // was not stored, so only the memory surface has to be freed. The kind now differs from the
      // one asked for, so the next switch to this mode tries full screen again.
      if (!ok) {
        // No full screen: a 640x480 window instead.
        d.kind = kDisplayWindowed;
        if (d.width != 640 || d.height != 480) {
          SetCurrentResolution(640, 480);
          CreateScreenSpanList();
        }
        // Whatever full screen was reached is given back.
        RestoreDirectDrawMode();
        ShutdownDirectDraw();
        delete d.memSurface;
        d.memSurface = nullptr;
        d.backSurface = nullptr;
      }
    }
    // A separate test instead of an else, because the fall-back above arrives here as well.
    if (d.kind == kDisplayWindowed) {
      GFXCDSSurface* s = nullptr;
      IntPoint origin{d.imageX, d.imageY};
      if (GFXCDSSurface::Create(&s, 1, d.width, d.height, MainWindowHandle(), &origin, 8, nullptr)) {
        if (remembered != nullptr) s->SetPalette(remembered, 0, 256, 0);
        d.backSurface = s;
      }
    }
    // The surface only borrows the list; the display state owns and frees it.
    if (d.backSurface != nullptr) d.backSurface->spanList = d.spanList;
    SetDrawMode(d.drawMode);
    ApplyWindowStyle();
    d.presentSurface = d.backSurface;
    if (platform::TraceEnabled("display"))
      platform::Trace("display %dx%d %s", d.width, d.height, d.kind == kDisplayFullScreen ? "full screen" : "window");
  }
  d.switching = 0;
  // SetCurrentResolution published the old back surface, which may be deleted by now, so the new
  // pointer has to be handed out at the end.
  PublishScreenScale();
}

// Surfaces can be shared between pointers, so the aliases of the memory surface are cleared before
// it is deleted. A windowed back surface is the same object as the present surface and is freed
// once, through the latter.
void ReleaseDisplay() {
  DisplayState& d = Display();
  if (d.memSurface != nullptr) {
    if (d.backSurface == d.memSurface) d.backSurface = nullptr;
    if (d.presentSurface == d.memSurface) d.presentSurface = nullptr;
    delete d.memSurface;
    d.memSurface = nullptr;
  }
  delete d.spanList;
  d.spanList = nullptr;
  FreeScanlineBuffer();
  if (d.kind == kDisplayFullScreen) {
    RestoreDirectDrawMode();
    DeletePrimaryChain();
  } else {
    delete d.presentSurface;
  }
  d.presentSurface = nullptr;
  d.backSurface = nullptr;
  ShutdownDirectDraw();
  ReleaseCursors();
  // Published last, so that the drawing code gets a null back surface and not the freed one.
  PublishScreenScale();
}

namespace {

// The style is a parameter because a full-screen game that has lost the focus is shown as a window
// while its kind stays full screen. A minimized window is left alone, with its image origin
// unchanged.
void ApplyWindowStyleAs(bool windowed) {
  DisplayState& d = Display();
  if (windowed) {
    if (platform::IsWindowMinimized()) return;
    PlaceWindow(true);
    CentreImage(0, 0, platform::VideoWidth(), platform::VideoHeight(), d.width, d.height, &d.imageX, &d.imageY);
    SetBackSurfaceOrigin(d.imageX, d.imageY);
  } else {
    PlaceWindow(false);
    d.imageX = 0;
    d.imageY = 0;
    SetBackSurfaceOrigin(0, 0);
  }
}

}  // namespace

void ApplyWindowStyle() { ApplyWindowStyleAs(Display().kind != kDisplayFullScreen); }

void SetWindowMaximized(int32_t flag) {
  Display().maximized = flag;
  ApplyWindowStyle();
}

// Acts only in full screen and only when the state really changes. Losing the focus restores the
// desktop mode and shows a window; regaining it sets the 8-bit mode again, then the style and the
// palette. The surfaces are kept throughout.
void SetAppActive(int32_t active) {
  DisplayState& d = Display();
  if (d.kind != kDisplayFullScreen) return;
  const int32_t inactive = active ? 0 : 1;
  if (inactive == d.inactive) return;
  d.inactive = inactive;
  if (inactive) {
    RestoreDirectDrawMode();
    ApplyWindowStyleAs(true);
    return;
  }
  SetDirectDrawMode(d.width, d.height, 8);
  platform::FocusWindow();
  ApplyWindowStyle();
  GFXPalette* p = d.backSurface != nullptr ? d.backSurface->palette : nullptr;
  if (d.primary != nullptr && p != nullptr) d.primary->SetPalette(p, 0, 256, 0);
  SetScreenPalette(p);
}

void RefreshScreen() {
  DisplayState& d = Display();
  if (d.kind == kDisplayFullScreen && d.primary != nullptr) return;  // nothing is ever lost
  if (d.backSurface != nullptr) d.backSurface->Present(nullptr);
}

// Locks can nest, so it unlocks until the count is down to 0. The result is null when there is no
// back surface.
GFXSurface* UnlockBackSurface() {
  GFXSurface* back = Display().backSurface;
  if (back != nullptr)
    while (back->lockCount > 0) UnlockSurface(back);
  return back;
}

// A null palette is ignored and leaves the current one in place. The visible surface is updated
// along with the back surface so that the two agree.
void SetScreenPalette(GFXPalette* palette) {
  DisplayState& d = Display();
  if (palette == nullptr) return;
  if (d.backSurface != nullptr) d.backSurface->SetPalette(palette, 0, 256, 0);
  if (d.kind == kDisplayFullScreen && d.primary != nullptr) d.primary->SetPalette(palette, 0, 256, 0);
}

// The pending palette is dropped too, or the next present would install a freed one. A pending set
// is kept, since it is an id and not a pointer.
void ResetScreenPalette() {
  DisplayState& d = Display();
  for (GFXSurface* s : {d.backSurface, d.primary, d.attachedBuffer})
    if (s != nullptr) s->palette = nullptr;
  d.pendingPalette = nullptr;
}

namespace {
// Loading changes the simulation's own palette manager, so the set stays current there after the
// present.
GFXPalette* LoadPendingPaletteSet(int32_t id) {
  PaletteManager& palettes = SimWorld::Get().paletteManager;
  palettes.LoadSimPalette(id);
  return palettes.OutputPalette();
}
}  // namespace

// Works in a fixed order: place the image, step the shake, show the picture, then apply palette
// requests. The one-shot requests are cleared at the end.
void PresentFrame() {
  DisplayState& d = Display();
  // The corners are inclusive: 640x480 gives 0, 0 to 639, 479.
  ScreenRect source{0, 0, d.width - 1, d.height - 1};
  const bool paused = (SimWorld::Get().flags & kWorldPaused) != 0;
  // Taken before the shake is stepped, so the present that ends a shake still copies the whole
  // picture and puts back the rows outside the masked band.
  const bool shaking = !paused && d.shakeMode != kShakeNone;

  if (d.kind == kDisplayWindowed && d.backSurface != nullptr) {
    CentreImage(0, 0, platform::VideoWidth(), platform::VideoHeight(), d.width, d.height, &d.imageX, &d.imageY);
    SetBackSurfaceOrigin(d.imageX, d.imageY);
  } else {
    d.imageX = 0;
    d.imageY = 0;
  }
  int32_t dx = 0, dy = 0;
  // Must run exactly once per present, because it counts the shake's frames down.
  StepScreenShake(paused, &dx, &dy);

  // An inactive full-screen display takes the other branch and is presented through its back
  // surface.
  if (d.kind == kDisplayFullScreen && !d.inactive) {
    if (!platform::IsWindowMinimized() && d.primary != nullptr && d.backSurface != nullptr) {
      LockSurface(d.primary);
      int32_t top = 0, bottom = 0;
      // In masked mode only the band of rows the span list covers is copied, and nothing if it is
      // empty. A forced present or a shake needs the whole picture.
      if (d.drawMode == 1 && !d.forceFullPresent && !shaking && d.spanList != nullptr) {
        if (MaskedPresentBand(d.spanList->firstRow, d.spanList->rowCount, d.height, &top, &bottom)) {
          ScreenRect band{0, top, d.width - 1, bottom};
          IntPoint at{0, top};
          d.primary->Blit(d.backSurface, &band, &at);
        }
      } else {
        IntPoint at{dx, dy};
        d.primary->Blit(d.backSurface, &source, &at);
      }
      UnlockSurface(d.primary);
    }
  } else if (d.backSurface != nullptr) {
    // The shake moves the picture through the surface's own origin, for this present only.
    const IntPoint at = d.backSurface->PresentOrigin();
    d.backSurface->SetPresentOrigin(at.x + dx, at.y + dy);
    d.backSurface->Present(&source);
    d.backSurface->SetPresentOrigin(at.x, at.y);
  }

  if (d.pendingPalette != nullptr) SetScreenPalette(d.pendingPalette);
  // Applied after the pending palette, so the set wins when both are waiting. Id 0 means that none
  // is.
  if (d.pendingPaletteSet != 0) SetScreenPalette(LoadPendingPaletteSet(d.pendingPaletteSet));
  d.pendingPalette = nullptr;
  d.pendingPaletteSet = 0;
  // Catches a palette that was put on the back surface alone; with no primary there is nothing to
  // match.
  if (d.primary != nullptr && d.backSurface != nullptr && d.primary->palette != d.backSurface->palette)
    SetScreenPalette(d.backSurface->palette);
  d.forceFullPresent = 0;
}

void RequestBackBufferCopies(int32_t flag) {
  GFXSurface* s = Display().presentSurface;
  // One copy for each other buffer of the ring: a ring of 3 gives 2. A zero flag cancels copies
  // still waiting.
  if (s != nullptr) s->pendingCopies = flag ? s->ringSize - 1 : 0;
}
