// The ways a material list gets its colours matched: the flight's palette hook set or not,
// answering a palette or not, a render context current or not. Lists load between frames, when
// no context is current, so a list matched against nothing drew black for the whole flight.
#pragma once
#include <cstdint>
#include <memory>

#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"

namespace bindtest {

enum class From { kFlight, kScreen, kNothing };

struct BindCase {
  const char* what;
  bool hook;            // the hook is set
  bool hookAnswers;     // and answers the flight's palette (else none yet)
  bool contextCurrent;  // a context on the screen's palette is current while the list binds
  From from;            // the palette the colours must come from
};

inline constexpr BindCase kBindCases[] = {
    {"between frames, as the flight loads", true, true, false, From::kFlight},
    {"the flight's palette over a current context's", true, true, true, From::kFlight},
    {"no hook: the current context's", false, false, true, From::kScreen},
    {"a hook with no palette yet: the current context's", true, false, true, From::kScreen},
    {"no palette anywhere: index 0", false, false, false, From::kNothing},
};

// Two colours held by a flight palette and a screen palette at different entries, black
// elsewhere, and a surface showing the screen's.
struct TwoPalettes {
  static constexpr int32_t kFlightAt[2] = {77, 150}, kScreenAt[2] = {90, 160};
  std::unique_ptr<GFXPalette> flight, screen;
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(64, 64, 8)};

  TwoPalettes(const uint8_t (&first)[3], const uint8_t (&second)[3])
      : flight(With(first, second, kFlightAt)), screen(With(first, second, kScreenAt)) {
    if (surface) surface->palette = screen.get();
  }
  const GFXPalette* HookAnswer(const BindCase& c) const { return c.hookAnswers ? flight.get() : nullptr; }
  // The entry colour `which` (0 or 1) must get.
  static int32_t Expected(From from, int which) {
    return from == From::kFlight ? kFlightAt[which] : from == From::kScreen ? kScreenAt[which] : 0;
  }

 private:
  static std::unique_ptr<GFXPalette> With(const uint8_t (&a)[3], const uint8_t (&b)[3], const int32_t (&at)[2]) {
    auto p = std::make_unique<GFXPalette>();
    for (GFXPaletteEntry& e : p->entries) e = GFXPaletteEntry{};
    p->entries[at[0]] = {a[0], a[1], a[2], 0};
    p->entries[at[1]] = {b[0], b[1], b[2], 0};
    return p;
  }
};

}  // namespace bindtest
