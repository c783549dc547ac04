// The start-up art of our own design: the title screen, its logo and the menu button faces.
#pragma once
#include <filesystem>
#include <string>

class GFXBitmap;
class GFXBitmapArray;
class GFXPalette;

namespace datakit {

constexpr const char* kGameTitle = "VOREL II";

// The 640x480 title screen: dusk sky, sun, clouds, fields and biplanes, with the name.
GFXBitmap* DrawTitleScreen(const GFXPalette& palette);
// The name alone on colour 0, transparent.
GFXBitmap* DrawTitleLogo(const GFXPalette& palette);
// A menu button face with its label.
GFXBitmap* DrawMenuButton(const GFXPalette& palette, const std::string& label, bool pressed);
// The menu rooms' sprite archive: image 0 the logo, images 2n+1 and 2n+2 the faces of entry n.
GFXBitmapArray* MakeMenuSprites(const GFXPalette& palette);

// Build step: OUT/data/title.pal (the game palette with its tables), title.bmp (a Windows
// BMP with the palette's colour table) and rmmain.pba.
bool BuildStartupArt(const std::filesystem::path& out);

// A procedural picture by name ("title", "logo"), or null.
GFXBitmap* DrawNamedPicture(const std::string& name, const GFXPalette& palette);

}  // namespace datakit
