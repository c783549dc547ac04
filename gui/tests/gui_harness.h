// A headless bench for widget tests: a surface whose drawing table records every call, a
// 640x480 memory surface compared with golden pictures, a callback that logs the messages it gets, and
// helpers that script pointer and key input through the manager or the input handler.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "services/command_bindings.h"
#include "services/cursor.h"
#include "datakit/game_palette.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gui/gui_manager.h"
#include "platform/png_image.h"

// Messages print as their codes in failures and traces.
inline std::ostream& operator<<(std::ostream& out, GuiMessage m) { return out << static_cast<int32_t>(m); }

namespace gui_harness {

// One drawing call: the entry, its colour and the rectangle or the two points it drew.
struct DrawCall {
  int32_t entry = 0;
  int32_t colour = 0;
  ScreenRect r;
  bool operator==(const DrawCall& o) const {
    return entry == o.entry && colour == o.colour && r.left == o.r.left && r.top == o.r.top &&
           r.right == o.r.right && r.bottom == o.r.bottom;
  }
};
inline std::ostream& operator<<(std::ostream& out, const DrawCall& c) {
  return out << "entry " << c.entry << " colour " << c.colour << " (" << c.r.left << "," << c.r.top << ")-("
             << c.r.right << "," << c.r.bottom << ")";
}

inline std::vector<DrawCall>& Calls() {
  static std::vector<DrawCall> calls;
  return calls;
}

inline const DrawTable& RecordingTable() {
  static const DrawTable table = [] {
    DrawTable t = DirectDrawTable;
    t.clear = [](GFXSurface*, int32_t c) { Calls().push_back({0, c, {}}); };
    t.line = [](GFXSurface*, const IntPoint* a, const IntPoint* b, int32_t c) {
      Calls().push_back({2, c, {a->x, a->y, b->x, b->y}});
    };
    t.rectFrame = [](GFXSurface*, const ScreenRect* r, int32_t c) { Calls().push_back({5, c, *r}); };
    t.fillRect = [](GFXSurface*, const ScreenRect* r, int32_t c) { Calls().push_back({6, c, *r}); };
    t.bitmap = [](GFXSurface* s, const GFXBitmap* b, const IntPoint* p, int32_t) {
      Calls().push_back({7, 0, {p->x, p->y, p->x + b->width, p->y + b->height}});
      s->lastDrawn = {p->x, p->y, p->x + b->width - 1, p->y + b->height - 1};
    };
    t.stretchBitmap = [](GFXSurface*, const GFXBitmap*, const IntPoint* p, const IntPoint* size, int32_t) {
      Calls().push_back({9, 0, {p->x, p->y, p->x + size->x, p->y + size->y}});
    };
    return t;
  }();
  return table;
}

// Draws nothing; every call lands in Calls().
class RecordingSurface : public GFXSurface {
 public:
  RecordingSurface() {
    width = 640;
    height = 480;
    clip = {0, 0, 639, 479};
  }
  void SetPalette(GFXPalette*, int32_t, int32_t, int32_t) override {}
  void Lock() override {}
  void Unlock() override {}
  void GetDC() override {}
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override { return &RecordingTable(); }
  void Flip() override {}
  void Blit(GFXSurface*, const ScreenRect*, const IntPoint*) override {}
};

// A locked 8-bit memory surface of 640x480 and the checksum of its pixels.
struct SurfaceDeleter {
  void operator()(GFXSurface* s) const {
    UnlockSurface(s);
    delete s;
  }
};
using MemSurface = std::unique_ptr<GFXMemSurface, SurfaceDeleter>;
inline MemSurface MakeMemSurface(int32_t w = 640, int32_t h = 480) {
  MemSurface s(GFXMemSurface::CreateWithBitmap(w, h, 8));
  LockSurface(s.get());
  return s;
}
// FNV-1a over the visible pixels, row by row.
inline uint64_t FrameChecksum(const GFXSurface* s) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < s->height; ++y)
    for (int32_t x = 0; x < s->width; ++x) {
      h ^= s->pixels[y * s->stride + x];
      h *= 1099511628211ull;
    }
  return h;
}
inline uint8_t PixelAt(const GFXSurface* s, int32_t x, int32_t y) { return s->pixels[y * s->stride + x]; }

// The frame as a person sees it: each pixel through the palette it is shown with (the surface's
// own when none is given, else the game's).
inline platform::RgbImage FramePicture(const GFXSurface* s, const GFXPalette* palette) {
  std::unique_ptr<GFXPalette> game;
  if (palette == nullptr) palette = s->palette;
  if (palette == nullptr) {
    game.reset(datakit::MakeGamePaletteEntries());
    palette = game.get();
  }
  platform::RgbImage image;
  image.width = s->width;
  image.height = s->height;
  image.rgb.resize(static_cast<size_t>(s->width) * s->height * 3);
  uint8_t* out = image.rgb.data();
  for (int32_t y = 0; y < s->height; ++y)
    for (int32_t x = 0; x < s->width; ++x) {
      const GFXPaletteEntry& e = palette->entries[s->pixels[y * s->stride + x]];
      *out++ = e.red;
      *out++ = e.green;
      *out++ = e.blue;
    }
  return image;
}

// Compares the frame, pixel by pixel, with the picture <folder>/tests/golden/<name>.png (the folder
// of the test that owns the frame);
// VOREL_UPDATE_GOLDEN=1 writes the picture instead. On a mismatch <name>.actual.png (the frame)
// and <name>.diff.png (the differing pixels in magenta over a dimmed golden) are written beside it.
inline ::testing::AssertionResult MatchesGoldenFrame(const std::string& name, const GFXSurface* s,
                                                     const GFXPalette* palette = nullptr,
                                                     const std::string& folder = "gui") {
  const std::string base = std::string(VOREL_SOURCE_DIR) + "/" + folder + "/tests/golden/" + name;
  const std::string path = base + ".png", actualPath = base + ".actual.png", diffPath = base + ".diff.png";
  const platform::RgbImage frame = FramePicture(s, palette);
  std::string error;
  if (const char* u = std::getenv("VOREL_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    if (!platform::WritePng(path, frame, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }
  platform::RgbImage golden;
  if (!platform::ReadPng(path, &golden, &error))
    return ::testing::AssertionFailure() << "missing golden " << path << ": " << error;
  if (golden.width != frame.width || golden.height != frame.height) {
    platform::WritePng(actualPath, frame);
    return ::testing::AssertionFailure() << "the frame is " << frame.width << "x" << frame.height << ", " << path
                                         << " is " << golden.width << "x" << golden.height << "; the frame is in "
                                         << actualPath;
  }
  platform::RgbImage diff = golden;
  size_t differing = 0;
  std::ostringstream first;
  for (size_t i = 0; i < frame.rgb.size(); i += 3) {
    const bool same = frame.rgb[i] == golden.rgb[i] && frame.rgb[i + 1] == golden.rgb[i + 1] &&
                      frame.rgb[i + 2] == golden.rgb[i + 2];
    if (same) {
      for (size_t c = 0; c < 3; ++c) diff.rgb[i + c] = static_cast<uint8_t>(64 + golden.rgb[i + c] / 4);
      continue;
    }
    if (differing++ == 0) {
      const size_t p = i / 3;
      first << " (the first at " << p % frame.width << "," << p / frame.width << ": now " << int(frame.rgb[i]) << ","
            << int(frame.rgb[i + 1]) << "," << int(frame.rgb[i + 2]) << ", golden " << int(golden.rgb[i]) << ","
            << int(golden.rgb[i + 1]) << "," << int(golden.rgb[i + 2]) << ")";
    }
    diff.rgb[i] = 255;
    diff.rgb[i + 1] = 0;
    diff.rgb[i + 2] = 255;
  }
  if (differing == 0) {
    // Pictures of an earlier failure would mislead.
    std::remove(actualPath.c_str());
    std::remove(diffPath.c_str());
    return ::testing::AssertionSuccess();
  }
  platform::WritePng(actualPath, frame);
  platform::WritePng(diffPath, diff);
  return ::testing::AssertionFailure() << differing << " pixels differ from " << path << first.str() << "; see "
                                       << diffPath << " and " << actualPath;
}

// A message a logging callback received: the id of its object, the message and the arguments.
struct Logged {
  int32_t object = 0;
  GuiMessage message{};
  GuiArg a1 = 0;
  GuiArg a2 = 0;
};
inline std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}
inline GuiArg LoggingCallback(void* object, GuiMessage message, GuiArg a1, GuiArg a2) {
  // Init and close come from the manager itself, which has no id.
  const bool fromManager = message == GuiMessage::kInit || message == GuiMessage::kClose;
  Log().push_back({fromManager ? 0 : GuiObjectId(object), message, a1, a2});
  return 0;
}
inline int32_t CountOf(GuiMessage message) {
  int32_t n = 0;
  for (const Logged& l : Log()) n += l.message == message;
  return n;
}

// Pointer and key input straight to a manager, with a zero origin.
inline GuiArg Send(GUIManager& m, GuiMessage message, int32_t x, int32_t y) {
  const IntPoint p{x, y};
  const ScreenRect origin{};
  return m.SendMessage(&m, message, AsArg(&p), AsArg(&origin));
}
inline void Move(GUIManager& m, int32_t x, int32_t y) { Send(m, GuiMessage::kPointerMove, x, y); }
inline void Press(GUIManager& m, int32_t x, int32_t y) { Send(m, GuiMessage::kPrimaryPress, x, y); }
inline void Release(GUIManager& m, int32_t x, int32_t y) { Send(m, GuiMessage::kPrimaryRelease, x, y); }
inline void Click(GUIManager& m, int32_t x, int32_t y) {
  Move(m, x, y);
  Press(m, x, y);
  Release(m, x, y);
}
inline void Key(GUIManager& m, char c, int32_t keyCode, bool shift = false) {
  const uint32_t code = static_cast<uint32_t>(keyCode) | (shift ? 0x80000000u : 0);
  m.SendMessage(&m, GuiMessage::kKey, static_cast<int8_t>(c), static_cast<GuiArg>(static_cast<int32_t>(code)));
}

// Input events as the input layer delivers the GUI commands (fractions of a 640x480 screen).
inline InputEvent AxisEvent(uint32_t command, float fraction) {
  InputEvent e;
  e.code = command;
  e.value = fraction;
  return e;
}
inline InputEvent ButtonEvent(uint32_t command, int32_t x, int32_t y) {
  InputEvent e;
  e.code = command;
  e.value = 1.0f;
  e.SetPointer(static_cast<float>(x) / 640.0f, static_cast<float>(y) / 480.0f);
  return e;
}
inline InputEvent KeyEvent(char c, int32_t keyCode, bool shift) {
  InputEvent e;
  e.code = kGuiCommandKey;
  e.character = static_cast<uint8_t>(c);
  e.key = keyCode;
  e.flags = shift ? kEventShift : 0;
  return e;
}

// A description with the common fields filled in.
inline GUIDescription Describe(int32_t id, ScreenRect r, uint32_t type, GUIDialog* parent = nullptr,
                               uint32_t style = kGuiVisible, const char* text = nullptr) {
  GUIDescription d;
  d.id = id;
  d.rect = r;
  d.type = type;
  d.parent = parent;
  d.style = style;
  d.text = text;
  return d;
}

// Every test starts from the first type tables, an empty log and no recorded calls.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGuiForTest();
    ResetCommandBindingsForTest();
    SetCursorShape(kCursorNormal);
    Log().clear();
    Calls().clear();
  }
  void TearDown() override {
    ResetGuiForTest();
    ResetCommandBindingsForTest();
  }
};

}  // namespace gui_harness
