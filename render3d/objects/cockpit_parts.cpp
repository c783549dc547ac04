/*
 * Holds the one set of cockpit hooks and answers the per-frame questions about the flight from it,
 * with a fixed default where a hook is unset. It also turns the gunsight's text file into line
 * segments and draws them. Loading reads the whole resource into a string and hands it to the
 * parser, and drawing later walks the segments that were kept.
 */
#include "render3d/objects/cockpit_parts.h"

#include <cstdlib>

#include "gfx/draw_table.h"
#include "gfx/gfx_surface.h"
#include "render3d/shapes/render_context.h"
#include "services/resource_stream.h"
#include "services/state_reset.h"

namespace {

CockpitSeams& Seams() {
  static CockpitSeams seams;
  return seams;
}
// A state reset puts every hook back to null, so the defaults answer until hooks are set again.
const bool kRegistered = RegisterStateReset([] { Seams() = CockpitSeams{}; });

// A whole decimal integer of the text from *p, blanks around it allowed; false otherwise.
bool ReadInt(const char*& p, const char* end, int32_t* out) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  const char* start = p;
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int64_t v = 0;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Checked after each digit, so the value cannot overflow however long the number is: 100000
    // passes, 100001 fails.
    if (v > 100000) return false;
    ++p;
  }
  if (p == digits) return false;
  *out = static_cast<int32_t>(*start == '-' ? -v : v);
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
  return true;
}

}  // namespace

void SetCockpitSeams(const CockpitSeams& seams) { Seams() = seams; }
const CockpitSeams& GetCockpitSeams() { return Seams(); }

int32_t CockpitViewMode() { return Seams().viewMode ? Seams().viewMode() : 21; }
Vector3 CockpitEyeOffset() { return Seams().eyeOffset ? Seams().eyeOffset() : Vector3{}; }
Vector3 CockpitLookAngles() { return Seams().lookAngles ? Seams().lookAngles() : Vector3{}; }
bool CockpitHoldsPropeller() { return Seams().holdPropeller && Seams().holdPropeller(); }
float CockpitFrameSeconds() { return Seams().frameSeconds ? Seams().frameSeconds() : 0.0f; }

bool Gunsight::Parse(const std::string& text) {
  lines.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  // The end of the text counts as a line end, so the last line needs no newline.
  auto lineEnd = [&] {
    if (p < end && *p == '\n') {
      ++p;
      return true;
    }
    return p == end;
  };
  int32_t count = 0;
  if (!ReadInt(p, end, &count) || !lineEnd() || count < 1 || count > 500) return false;
  // Segments gather here and replace the member only once all are read, so a failure midway leaves
  // no lines.
  std::vector<GunsightLine> read;
  for (int32_t i = 0; i < count; ++i) {
    GunsightLine l;
    int32_t* v[4] = {&l.x1, &l.y1, &l.x2, &l.y2};
    for (int k = 0; k < 4; ++k) {
      if (!ReadInt(p, end, v[k])) return false;
      if (k < 3) {
        if (p >= end || *p != ',') return false;
        ++p;
      }
    }
    if (!lineEnd() && i + 1 < count) return false;
    read.push_back(l);
  }
  lines = std::move(read);
  return true;
}

bool Gunsight::Load(const char* name) {
  lines.clear();
  ResourceStream s;
  if (!s.Open(name)) return false;
  const int32_t size = s.GetSize();
  if (size <= 0 || size > 64 * 1024) return false;
  std::string text(static_cast<size_t>(size), '\0');
  if (!s.Read(size, text.data())) return false;
  return Parse(text);
}

void Gunsight::Draw(int32_t cx, int32_t cy) const {
  RenderContext* rc = RenderContext::Current();
  GFXSurface* surface = rc ? rc->surface : nullptr;
  const DrawTable* table = surface ? surface->GetDrawTable() : nullptr;
  if (!table || !table->line) return;
  for (const GunsightLine& l : lines) {
    // Segments are offsets from the centre: with centre 320,240, the line -5,0,5,0 runs from
    // 315,240 to 325,240.
    const IntPoint a{cx + l.x1, cy + l.y1}, b{cx + l.x2, cy + l.y2};
    table->line(surface, &a, &b, kGunsightColour);
  }
}
