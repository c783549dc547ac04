// The game's cursor pictures ("cursors.pba"), as the program frame's cursor loader reads them.
#pragma once
#include <filesystem>

class GFXBitmapArray;

namespace datakit {

constexpr const char* kCursorArchiveFile = "cursors.pba";

// Ten 32x32 8-bit cursors, each with its palette (colour 0 see-through), keyed by cursor
// resource id, with int32 hot spot x, y records.
GFXBitmapArray* MakeCursorArchive();
bool WriteCursorArchive(const std::filesystem::path& path);

}  // namespace datakit
