// The flight sky's own painted art: the cloud layers overhead by weather ("tl-cld1-5.bmp"), the
// rings of horizon clouds ("hz-cld0-5.bmp", each a 2 x 2 atlas of four banks), the engraved sun,
// the moon in eight phases by night and day, and the shadows thrown on the ground ("sp01.bmp" for
// aircraft, "sg01-03.bmp" for ground objects).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

class GFXBitmap;
class GFXPalette;

namespace datakit {

// Every sky and shadow file the step writes, in data/.
std::vector<std::string> SkyArtFiles();
// One picture in the game palette; null for a name that is not sky art.
GFXBitmap* DrawSkyArt(const std::string& name, const GFXPalette& palette);
bool BuildSkyArt(const std::filesystem::path& out);

}  // namespace datakit
