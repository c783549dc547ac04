// datakit commands for art (bmp, pba, png) and the start-up art of "datakit build".
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/art_image.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/title_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {

namespace {

bool EndsWithBmp(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // before folding the case.
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == ".bmp";
}

// Options shared by the bmp and pba commands. rest collects the positional arguments in the order
// given, and each command reads its own meaning into them.
struct ArtOptions {
  bool dither = false;
  bool transparent = false;
  bool embedPalette = false;
  int detail = 1;
  std::string ids;
  std::vector<std::string> rest;
};

// Options may stand before, between or after the positional arguments. On failure *error is set
// and *o may be partly filled, so callers must stop there.
bool ParseArtOptions(const std::vector<std::string>& args, ArtOptions* o, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dither") {
      o->dither = true;
    } else if (a == "--transparent") {
      o->transparent = true;
    } else if (a == "--palette") {
      o->embedPalette = true;
    } else if (a == "--detail" || a == "--ids") {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      if (a == "--ids") {
        // Stepping i past the value keeps it from being read again as a positional argument.
        o->ids = args[++i];
        continue;
      }
      char* end;
      const long n = std::strtol(args[++i].c_str(), &end, 10);
      // Leftover text makes "3x" fail, and an empty value parses as 0 and fails the lower bound.
      if (*end || n < 1 || n > GFXBitmap::kMaxDetailLevels) {
        *error = "--detail takes 1 to 9";
        return false;
      }
      o->detail = static_cast<int>(n);
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      *error = "unknown option " + a;
      return false;
    } else {
      // Only a leading double dash marks an option, so a name such as "-x" is taken as a
      // positional argument.
      o->rest.push_back(a);
    }
  }
  return true;
}

// The word "game" selects the built-in palette, so a file of exactly that name has to be given
// with a path, such as "./game".
std::unique_ptr<GFXPalette> LoadPaletteArg(const std::string& arg, std::string* error) {
  if (arg == "game") return std::unique_ptr<GFXPalette>(MakeGamePaletteEntries());
  std::unique_ptr<GFXPalette> p(GFXPalette::LoadFile(arg.c_str()));
  if (!p) *error = "cannot read palette " + arg;
  return p;
}

// One source picture: "@name" for procedural art, else a PNG or PPM file.
std::unique_ptr<GFXBitmap> MakeBitmap(const std::string& src, const GFXPalette& palette, const ArtOptions& o,
                                      std::string* error) {
  std::unique_ptr<GFXBitmap> b;
  if (!src.empty() && src[0] == '@') {
    b.reset(DrawNamedPicture(src.substr(1), palette));
    if (!b) *error = "no procedural picture \"" + src.substr(1) + "\" (try @title, @logo or @mainmenu)";
  } else {
    platform::RgbImage image;
    if (!ReadRgbImage(src, &image, error)) return nullptr;
    b.reset(QuantiseImage(image, palette, o.dither));
    if (!b) *error = src + ": image too large";
  }
  if (!b) return nullptr;
  // The attribute is set before the detail levels are made, because WithDetailLevels copies the
  // flags and reads the attribute to decide whether index 0 counts as a hole when it averages
  // pixels.
  if (o.transparent) b->flags = (b->flags & ~GFXBitmap::kAttributeMask) | GFXBitmap::kTransparent;
  if (o.detail > 1) {
    std::unique_ptr<GFXBitmap> d(WithDetailLevels(*b, o.detail, palette));
    if (!d) {
      *error = src + ": detail levels need a width that is a multiple of 4";
      return nullptr;
    }
    // The detailed copy replaces the single-level bitmap, which the move assignment frees.
    b = std::move(d);
  }
  return b;
}

int BmpCommand(const std::vector<std::string>& args) {
  ArtOptions o;
  std::string error;
  if (!ParseArtOptions(args, &o, &error)) return Fail(error);
  if (o.rest.size() != 3) return Fail("usage: datakit bmp [options] PAL SRC OUT");
  auto palette = LoadPaletteArg(o.rest[0], &error);
  if (!palette) return Fail(error);
  auto b = MakeBitmap(o.rest[1], *palette, o, &error);
  if (!b) return Fail(error);
  // The output name alone picks the format. A .bmp name cannot be combined with more than one
  // detail level, and that is refused before anything is written.
  const bool bmp = EndsWithBmp(o.rest[2]);
  if (bmp && o.detail > 1) return Fail("a Windows BMP carries no detail levels; write a PBMP");
  // A BMP always carries the colour table; a PBMP only on request.
  if (bmp || o.embedPalette) {
    // The bitmap gets a palette object of its own, filled from the loaded one, which stays with
    // its unique_ptr and is freed when the command returns.
    b->palette = new GFXPalette;
    GFXPalette::SetEntries(b->palette, palette->entries);
  }
  const int32_t options = bmp ? GFXBitmap::kSaveBmp : (o.embedPalette ? GFXBitmap::kKeepPalette : 0);
  if (!GFXBitmap::SaveFile(b.get(), o.rest[2].c_str(), options)) return Fail("cannot write " + o.rest[2]);
  return 0;
}

int PbaCommand(const std::vector<std::string>& args) {
  ArtOptions o;
  std::string error;
  if (!ParseArtOptions(args, &o, &error)) return Fail(error);
  // The order here is PAL OUT SRC..., with the output before the sources, unlike the bmp command.
  // Three arguments are the least that leave one picture, so n below is at least 1.
  if (o.rest.size() < 3) return Fail("usage: datakit pba [options] PAL OUT SRC...");
  auto palette = LoadPaletteArg(o.rest[0], &error);
  if (!palette) return Fail(error);
  const int n = static_cast<int>(o.rest.size()) - 2;
  std::unique_ptr<GFXBitmapArray> a(new GFXBitmapArray);
  // The trailing () sets the slots to null, so if a later source fails, the array holds finished
  // pictures and nulls but no stray pointers.
  a->bitmaps = new GFXBitmap*[n]();
  a->count = n;
  for (int i = 0; i < n; ++i) {
    auto b = MakeBitmap(o.rest[2 + i], *palette, o, &error);
    if (!b) return Fail(error);
    // The array takes the picture over; b must let go of it or it would be freed at the end of
    // this pass.
    a->bitmaps[i] = b.release();
  }
  if (!o.ids.empty()) {
    std::vector<int32_t> ids;
    const char* s = o.ids.c_str();
    while (*s) {
      char* end;
      const long v = std::strtol(s, &end, 10);
      // end == s catches an item with no number, as in "4,,9", and the second test catches any
      // separator but a comma. "4,7,9" leaves 4, 7 and 9 in ids.
      if (end == s || (*end && *end != ',')) return Fail("--ids takes comma-separated numbers");
      ids.push_back(static_cast<int32_t>(v));
      s = *end ? end + 1 : end;
    }
    if (static_cast<int>(ids.size()) != n) return Fail("--ids needs one id per picture");
    // Each id must be greater than the one before, so duplicates are refused as well as disorder.
    for (int i = 1; i < n; ++i)
      if (ids[i] <= ids[i - 1]) return Fail("--ids must be ascending");
    a->idMap = new int32_t[n];
    std::copy(ids.begin(), ids.end(), a->idMap);
  }
  if (!GFXBitmapArray::SaveFile(a.get(), o.rest[1].c_str(), 0)) return Fail("cannot write " + o.rest[1]);
  return 0;
}

int PngCommand(const std::vector<std::string>& args) {
  if (args.size() != 3 && args.size() != 4) return Fail("usage: datakit png IN PAL|- OUT.png [INDEX]");
  std::unique_ptr<GFXBitmap> b;
  if (args.size() == 4) {
    // A picture of a bitmap array.
    std::unique_ptr<GFXBitmapArray> a(GFXBitmapArray::LoadFile(args[0].c_str(), GFXBitmap::kKeepPalette));
    if (!a) return Fail("cannot read bitmap array " + args[0]);
    const int index = std::atoi(args[3].c_str());
    if (index < 0 || index >= a->count) return Fail("no picture " + args[3] + " in " + args[0]);
    b.reset(a->bitmaps[index]);
    // The slot is cleared before the loop, so deleting through it does nothing and the chosen
    // picture survives in b. The count then goes to zero because the other slots hold pointers to
    // freed pictures.
    a->bitmaps[index] = nullptr;
    for (int i = 0; i < a->count; ++i) delete a->bitmaps[i];
    a->count = 0;
  } else {
    b.reset(GFXBitmap::LoadFile(args[0].c_str(), GFXBitmap::kKeepPalette));
    if (!b) return Fail("cannot read bitmap " + args[0]);
  }
  std::string error;
  std::unique_ptr<GFXPalette> palette;
  // A named palette wins even if the bitmap has its own. With "-" the local palette stays null,
  // and that is what makes the final call fall back to the bitmap's, which has been checked by
  // then.
  if (args[1] != "-") {
    palette = LoadPaletteArg(args[1], &error);
    if (!palette) return Fail(error);
  } else if (!b->palette) {
    return Fail(args[0] + " has no palette of its own; name one");
  }
  if (!WriteBitmapPng(args[2], *b, palette ? *palette : *b->palette, &error)) return Fail(error);
  return 0;
}

}  // namespace

// Draws the title screen, menu sprites and main menu with one game palette and saves them with two
// palette files under out/data. All the drawing is done before the first save, so running out of
// memory there leaves existing files untouched.
bool BuildStartupArt(const std::filesystem::path& out) {
  const std::filesystem::path data = out / "data";
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec) {
    Fail("cannot create " + data.string());
    return false;
  }
  std::unique_ptr<GFXPalette> palette(MakeGamePalette());
  // A missing palette makes all three pictures null, so the single test below covers that case
  // too.
  std::unique_ptr<GFXBitmap> title(palette ? DrawTitleScreen(*palette) : nullptr);
  std::unique_ptr<GFXBitmapArray> sprites(palette ? MakeMenuSprites(*palette) : nullptr);
  std::unique_ptr<GFXBitmap> menu(palette ? DrawMainMenuScreen(*palette) : nullptr);
  if (!title || !sprites || !menu) {
    Fail("out of memory drawing the start-up art");
    return false;
  }
  // Both screens are saved as Windows BMPs, which carry a colour table, so each gets a palette
  // object with the same entries as the .pal file beside it.
  title->palette = new GFXPalette;
  GFXPalette::SetEntries(title->palette, palette->entries);
  menu->palette = new GFXPalette;
  GFXPalette::SetEntries(menu->palette, palette->entries);
  const std::string pal = (data / "title.pal").string(), bmp = (data / "title.bmp").string(),
                    pba = (data / "rmmain.pba").string(), menuPal = (data / "rmmain.pal").string(),
                    menuBmp = (data / "rmmain.bmp").string();
  // The braced list is complete before the loop body first runs, so all five saves are attempted
  // even if an early one fails. The loop then only reports the first failure in list order.
  for (auto& [ok, name] : {std::pair{GFXPalette::SaveFile(palette.get(), pal.c_str(), 0), pal},
                           {GFXBitmap::SaveFile(title.get(), bmp.c_str(), GFXBitmap::kSaveBmp), bmp},
                           {GFXPalette::SaveFile(palette.get(), menuPal.c_str(), 0), menuPal},
                           {GFXBitmap::SaveFile(menu.get(), menuBmp.c_str(), GFXBitmap::kSaveBmp), menuBmp},
                           {GFXBitmapArray::SaveFile(sprites.get(), pba.c_str(), 0), pba}}) {
    if (!ok) {
      Fail("cannot write " + name);
      return false;
    }
  }
  return true;
}


DATAKIT_COMMAND("bmp", "bmp [--dither] [--detail N] [--transparent] [--palette] PAL SRC OUT\n"
                       "      quantise a PNG/PPM, or @title/@logo/@mainmenu, to PAL (a palette file or \"game\");\n"
                       "      OUT.bmp is written as a Windows BMP, any other name as a PBMP",
                BmpCommand);
DATAKIT_COMMAND("pba", "pba [--dither] [--detail N] [--transparent] [--ids A,B,..] PAL OUT SRC...\n"
                       "      a PBMA bitmap array of the sources, in order",
                PbaCommand);
DATAKIT_COMMAND("png", "png IN PAL|- OUT.png [INDEX]\n"
                       "      show a bitmap, or picture INDEX of an array, as a PNG (- : its own palette)",
                PngCommand);
DATAKIT_BUILD_STEP(300, "title art", BuildStartupArt);

}  // namespace datakit
