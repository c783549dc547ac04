// A surface for the text controls' tests that records every text call with the font's colour
// at the time, the rectangle (or the point, as a rectangle's top-left) and the string; the
// other entries are recorded as the widget harness does.
#pragma once
#include <string>
#include <vector>

#include "gfx/gfx_font.h"
#include "gui/tests/gui_harness.h"

namespace text_harness {

struct TextCall {
  int32_t entry = 0;  // 12 text at a point, 13 text in a rectangle
  int32_t colour = 0;
  ScreenRect r;
  std::string text;
  int32_t format = 0;
};

inline std::vector<TextCall>& TextCalls() {
  static std::vector<TextCall> calls;
  return calls;
}

inline const DrawTable& TextRecordingTable() {
  static const DrawTable table = [] {
    DrawTable t = gui_harness::RecordingTable();
    t.text = [](GFXSurface*, const GFXFont* f, const IntPoint* p, const char* s) {
      TextCalls().push_back({12, f->textColor, {p->x, p->y, p->x, p->y}, s, f->alignment});
    };
    t.textInRect = [](GFXSurface*, const GFXFont* f, const ScreenRect* r, const char* s) {
      TextCalls().push_back({13, f->textColor, *r, s, f->alignment});
    };
    return t;
  }();
  return table;
}

class TextRecordingSurface : public gui_harness::RecordingSurface {
 public:
  const DrawTable* GetDrawTable() override { return &TextRecordingTable(); }
};

}  // namespace text_harness
