// The font reader on arbitrary bytes: what loads must measure, wrap and draw every character
// without leaving its glyphs or the surface, and save and load again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "services/stream_io.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/text_layout.h"

namespace {
volatile int32_t sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  copy.reserve(1);
  MemRWStream in(static_cast<int32_t>(size), copy.data());
  std::unique_ptr<GFXFont> font(GFXFont::Load(in));
  if (!font) return 0;

  char text[300];
  // Starts at 1 because a zero byte would end the string: text[0] is 1 and text[254] is 255.
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  text[255] = text[256] = 0;
  sink = GFXFont::GetStringWidth(font.get(), text);
  sink = GFXFont::GetStringHeight(font.get(), text);
  sink = TextWidth(font.get(), text);

  GFXMemSurface* surface = GFXMemSurface::CreateWithBitmap(64, 48, 8);
  if (!surface) return 0;
  // Drawing happens between this lock and the unlock that precedes the delete.
  LockSurface(surface);
  // Inset by two pixels inside the 64 by 48 surface, so wrapping meets the box's edges before the
  // surface's.
  const ScreenRect box{2, 2, 61, 45};
  const char* rest = DrawTextInRect(surface, &box, font.get(), text);
  sink = static_cast<int32_t>(rest - text);
  sink = GetTextHeight(&box, font.get(), text);
  IntPoint p{20, 10};
  sink = TextIndexAtPoint(&box, font.get(), text, &p);
  // Index 200 lies inside the 255 characters; p, the input of the call before, is now passed for
  // the result.
  sink = TextPointAtIndex(&box, font.get(), text, 200, &p);
  // The negative x starts the string left of the surface, so drawing must cope with glyphs that
  // are partly or wholly outside.
  const IntPoint at{-3, 30};
  GFXFont::DrawString(surface, font.get(), &at, text);
  for (int32_t align : {0, 0x22, 0x0c, 0x40, 0x62}) {
    font->alignment = align;
    GFXFont::DrawStringInRect(surface, font.get(), &box, "Vorel");
  }
  // Otherwise the font would go to Write still holding 0x62, the loop's last alignment.
  font->alignment = 0;
  UnlockSurface(surface);
  delete surface;

  BufferWStream out;
  // A refused write is accepted, but a font that was written must load again.
  if (GFXFont::Write(font.get(), out)) {
    out.bytes.reserve(1);
    MemRWStream again(static_cast<int32_t>(out.bytes.size()), out.bytes.data());
    std::unique_ptr<GFXFont> reloaded(GFXFont::Load(again));
    if (!reloaded) std::abort();
  }
  return 0;
}
