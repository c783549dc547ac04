// The flight's palette sets ("%08x.spl") and the aircraft paint overlays ("%08x.pal").
#pragma once
#include <cstdint>
#include <filesystem>

class GFXPalette;

namespace datakit {

// Tint targets the flight blends toward: blackout, sunlight and wounds.
constexpr int kBlackoutEntry = 127, kSunlightEntry = 150, kWoundEntry = 227;
// Set 1 clear weather, 2-4 ever heavier overcast, 5 the cockpit map's plain colours.
constexpr int32_t kFlightPaletteSetCount = 5;
// Paint schemes for entries 48-63: ids kFirstPaintOverlay and on.
constexpr int32_t kFirstPaintOverlay = 0x101, kPaintOverlayCount = 4;

// Entries only (no tables) when tables is false.
GFXPalette* MakeFlightPaletteSet(int32_t id, bool tables);
GFXPalette* MakePaintOverlay(int32_t id);

// Build step: OUT/data/0000000N.spl and the paint overlays.
bool BuildFlightPalettes(const std::filesystem::path& out);

}  // namespace datakit
