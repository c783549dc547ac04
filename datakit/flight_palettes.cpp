#include "datakit/flight_palettes.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

std::string SetName(const char* format, int32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<uint32_t>(id));
  return name;
}

// Doped linen schemes of the period: factory clear, dark olive, French silver, Albatros red.
struct PaintScheme {
  GFXPaletteEntry dark, light;
};
constexpr PaintScheme kSchemes[kPaintOverlayCount] = {
    {{96, 82, 52, 0}, {236, 222, 176, 0}},
    {{34, 40, 20, 0}, {128, 134, 84, 0}},
    {{70, 74, 80, 0}, {214, 218, 222, 0}},
    {{70, 10, 8, 0}, {230, 76, 56, 0}},
};

}  // namespace

GFXPalette* MakeFlightPaletteSet(int32_t id, bool tables) {
  if (id < 1 || id > kFlightPaletteSetCount) return nullptr;
  // The flight's own colour matches keep off the entries it animates, as its pictures do.
  GFXPalette* p = MakeSceneryPalette();
  if (p == nullptr) return nullptr;
  // Overcast takes colour and light out of everything but the static colours.
  const float grey = id >= 2 && id <= 4 ? 0.2f * static_cast<float>(id - 1) : 0.0f;
  const float light = 1.0f - grey * 0.3f;
  for (int i = 10; i <= 245; ++i) {
    GFXPaletteEntry& e = p->entries[i];
    const float y = 0.3f * e.red + 0.59f * e.green + 0.11f * e.blue;
    e.red = Byte((e.red + (y - e.red) * grey) * light);
    e.green = Byte((e.green + (y - e.green) * grey) * light);
    e.blue = Byte((e.blue + (y - e.blue) * grey) * light);
  }
  p->entries[kBlackoutEntry] = {0, 0, 0, 0};
  p->entries[kSunlightEntry] = {255, 236, 190, 0};
  p->entries[kWoundEntry] = {140, 0, 0, 0};
  if (tables && !BuildGamePaletteTables(p)) {
    delete p;
    return nullptr;
  }
  return p;
}

GFXPalette* MakePaintOverlay(int32_t id) {
  const int32_t k = id - kFirstPaintOverlay;
  if (k < 0 || k >= kPaintOverlayCount) return nullptr;
  GFXPalette* p = new GFXPalette;
  // The dope ramp only: the weather colours above it (58-63) stay zero, so they are not merged.
  for (int i = 0; i < GamePaletteRanges::kPaintCount; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(GamePaletteRanges::kPaintCount - 1);
    const PaintScheme& s = kSchemes[k];
    p->entries[GamePaletteRanges::kPaint + i] = {Byte(s.dark.red + (s.light.red - s.dark.red) * t),
                          Byte(s.dark.green + (s.light.green - s.dark.green) * t),
                          Byte(s.dark.blue + (s.light.blue - s.dark.blue) * t), 0};
  }
  return p;
}

bool BuildFlightPalettes(const std::filesystem::path& out) {
  const std::filesystem::path data = out / "data";
  auto save = [&](GFXPalette* made, const std::string& name) {
    std::unique_ptr<GFXPalette> p(made);
    const std::string path = (data / name).string();
    if (!p || !GFXPalette::SaveFile(p.get(), path.c_str(), 0)) {
      Fail("cannot write " + path);
      return false;
    }
    return true;
  };
  // Set 5 has the colours of set 1; its tables are the same too.
  for (int32_t id = 1; id <= 4; ++id)
    if (!save(MakeFlightPaletteSet(id, true), SetName("%08x.spl", id))) return false;
  std::error_code ec;
  std::filesystem::copy_file(data / SetName("%08x.spl", 1), data / SetName("%08x.spl", 5),
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    Fail("cannot write " + (data / SetName("%08x.spl", 5)).string() + ": " + ec.message());
    return false;
  }
  for (int32_t k = 0; k < kPaintOverlayCount; ++k)
    if (!save(MakePaintOverlay(kFirstPaintOverlay + k), SetName("%08x.pal", kFirstPaintOverlay + k))) return false;
  return true;
}

DATAKIT_BUILD_STEP(360, "flight palettes", BuildFlightPalettes);

}  // namespace datakit
