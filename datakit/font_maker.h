// Bitmap fonts rasterised with FreeType from open-licence outline faces, and the game's set of
// ".pft" files with the faces and sizes the screens use.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class GFXFont;

namespace datakit {

struct FontOptions {
  int pixelSize = 12;  // the em size in pixels
  bool fixed = false;  // fixed pitch: every glyph as wide as the widest advance
  bool bold = false;   // outlines thickened by a sixteenth of the size
  int textColour = 255;
  // The glyphs may be recoloured by the program (the flight's message line fades its text).
  bool recolour = false;
  // The outline's grey coverage (1-255) from which a pixel is set.
  int threshold = 100;
};

// Codes 1-255 of the Windows Latin-1 code page, one-bit glyphs of the text colour on colour 0
// (drawn see-through), each as wide as its advance, with its vertical offset as its record.
// Codes 1-31 measure and draw as the blank, the way text layout draws them. Null with *error.
std::unique_ptr<GFXFont> RasteriseFont(const std::string& facePath, const FontOptions& options, std::string* error);

// The faces the game's fonts are made from (Debian font packages).
struct FontFace {
  const char* role;     // what the face is used for
  const char* path;     // installed file
  const char* package;  // Debian package
  const char* licence;
  int threshold;  // the coverage that suits the face
};
extern const FontFace kBodyFace;    // Century Catalogue: a serif of the period
extern const FontFace kFixedFace;   // GNU Typewriter: a typewriter face for fixed pitch
extern const FontFace kPosterFace;  // Yanone Kaffeesatz Bold: condensed poster lettering
extern const FontFace kLabelFace;   // Yanone Kaffeesatz Regular: small labels

struct GameFont {
  const char* file;
  const FontFace* face;
  FontOptions options;
};
// Every ".pft" the game loads.
const std::vector<GameFont>& GameFonts();

// Writes every game font into the folder; false after one line on stderr.
bool WriteGameFonts(const std::filesystem::path& folder);

}  // namespace datakit
