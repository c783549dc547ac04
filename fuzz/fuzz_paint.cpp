// Paint schemes and the paint list from arbitrary bytes: a .cfg of any length loads only with its
// 272 bytes and magic; "paint\paintcfg.ini" of any text never names a scheme or a folder outside
// the paint folder, and a scheme it loads keeps names of at most 16 characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/path_resolver.h"
#include "private_folder.h"
#include "render3d/objects/paint_scheme.h"
#include "services/resource_locator.h"

namespace {

// The work folder of the run: the fuzz target's own, with its paint folder and a scheme in it.
const std::string& Work() {
  static const std::string folder = [] {
    const std::string f = PrivateFolder();
    std::filesystem::create_directories(f + "/paint/jasta");
    PaintScheme s;
    std::snprintf(s.bitmaps[0], kPaintNameSize, "%s", "nose.bmp");
    const std::vector<uint8_t> bytes = StorePaintScheme(s);
    std::ofstream(f + "/paint/jasta/red.cfg", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 272);
    std::ofstream(f + "/paint/jasta/nose.bmp") << "BM";
    return f + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  PaintScheme parsed;
  const bool ok = ParsePaintScheme(bytes.data(), bytes.size(), &parsed);
  if (ok != (size >= 272 && (data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24) == kPaintSchemeMagic))
    __builtin_trap();
  for (int32_t slot = -1; slot <= kPaintSchemeSlots; ++slot)
    if (parsed.Bitmap(slot).size() > 16) __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const PaintConfigLine& l : ParsePaintConfig(text)) {
    if (l.schemeFile.size() > 12 || l.folder.size() > 260) __builtin_trap();
    for (char c : l.folder)
      if (static_cast<unsigned char>(c) < 32) __builtin_trap();
  }
  std::ofstream(Work() + "paint/paintcfg.ini", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  for (int32_t flag : {0, 1}) {
    std::unique_ptr<PaintScheme> scheme(LoadPaintConfigIn(Work(), 36, 96, flag));
    // The extra folder, when set, lies inside the paint folder.
    const std::string extra = GetExtraSearchDir();
    const std::string paint = Work() + "paint\\";
    if (!extra.empty() && (extra.compare(0, paint.size(), paint) != 0 ||
                           (extra.size() > paint.size() && !platform::IsContainedName(extra.substr(paint.size())))))
      __builtin_trap();
    if (scheme)
      for (int32_t slot = 0; slot < kPaintSchemeSlots; ++slot)
        if (scheme->Bitmap(slot).size() > 16) __builtin_trap();
    SetExtraSearchDir("");
  }
  return 0;
}
