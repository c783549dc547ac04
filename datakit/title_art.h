// The start-up art of our own design: the title screen, its logo and the menu button faces.
#pragma once
#include <filesystem>
#include <string>

class GFXBitmap;
class GFXBitmapArray;
class GFXPalette;

namespace datakit {

class Canvas;
struct Color;
struct Point;

constexpr const char* kGameTitle = "VOREL II";

// The 640x480 title screen: dusk sky, sun, clouds, fields and biplanes, with the name.
GFXBitmap* DrawTitleScreen(const GFXPalette& palette);
// A biplane in side view, nose to the right, about 100 x scale pixels long; origin is its tail
// end of the fuselage line. Shared by the title screen and the moving pictures.
void DrawBiplane(Canvas& c, Point origin, float scale, float pitchDegrees, Color col, float alpha);
// The main menu's background: the title's country, a board for the buttons, a frame for the
// animation at (165, 49); the name comes from the room's art picture.
GFXBitmap* DrawMainMenuScreen(const GFXPalette& palette);
// The name alone on colour 0, transparent.
GFXBitmap* DrawTitleLogo(const GFXPalette& palette);
// A menu button face with its label.
GFXBitmap* DrawMenuButton(const GFXPalette& palette, const std::string& label, bool pressed);
// The menu rooms' sprite archive: image 0 the logo, images 2n+1 and 2n+2 the faces of entry n.
GFXBitmapArray* MakeMenuSprites(const GFXPalette& palette);

// Build step: OUT/data/title.pal (the game palette with its tables), title.bmp (a Windows
// BMP with the palette's colour table), rmmain.pba, and the main menu's rmmain.pal and rmmain.bmp.
bool BuildStartupArt(const std::filesystem::path& out);

// A procedural picture by name ("title", "logo"), or null.
GFXBitmap* DrawNamedPicture(const std::string& name, const GFXPalette& palette);

}  // namespace datakit
