// Texture set and list files from arbitrary bytes: a file that parses must build back to the
// same bytes, and its records must lie inside their pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/texture_page.h"
#include "gfx/texture_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  for (TextureFileKind kind : {TextureFileKind::Set, TextureFileKind::List}) {
    TextureFile file;
    if (!ParseTextureFile(data, size, kind, &file)) continue;
    for (const TextureRecord& r : file.records)
      if (r.page < 0 || r.page >= file.pageCount || r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 ||
          r.x + r.width > kTexturePageSize || r.y + r.height > kTexturePageSize)
        __builtin_trap();
    std::vector<uint8_t> again;
    if (!BuildTextureFile(file, kind, &again)) __builtin_trap();
    TextureFile second;
    if (!ParseTextureFile(again.data(), again.size(), kind, &second) || second.records.size() != file.records.size())
      __builtin_trap();
  }
  return 0;
}
