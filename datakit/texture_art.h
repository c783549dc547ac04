// The aircraft textures of the sample data (doped linen, khaki fabric, national markings, a
// laminated propeller, an engine-turned cowling), the paint-scheme material lists that use them,
// and the texture set and list that hold them on pages.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

class GFXBitmap;
class GFXPalette;

namespace datakit {

struct TextureArt {
  const char* name;  // file name in data/
  int width, height;
};
const std::vector<TextureArt>& AircraftTextures();
// One texture drawn in the game palette; null for an unknown name.
GFXBitmap* DrawAircraftTexture(const std::string& name, const GFXPalette& palette);

// The aircraft type whose paint schemes the sample lists are, and its scheme lists' names:
// "03" + type in two hex digits + "90" + the scheme in two digits. Scheme 0 is the one a missing
// scheme falls back to.
constexpr int kSampleAircraftType = 1;
std::string PaintSchemeListName(int scheme);

// Writes the textures, the scheme lists "03019000.dml" and "03019001.dml", and "aircraft.txs"
// and "aircraft.txl" into the data folder.
bool WriteAircraftTextures(const std::filesystem::path& dataFolder);

}  // namespace datakit
