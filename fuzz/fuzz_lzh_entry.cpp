// LZH coded bytes behind a volume entry whose directory claims any decoded size: reading the entry
// in pieces must end soon after the coded bytes do, never decode the claimed size from nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/volume_stream.h"
#include "private_folder.h"

namespace {
std::vector<uint8_t> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Up to 4 KB of coded bytes: each may decode to hundreds, which bounds an execution's time.
  if (size < 4 || size > (1u << 12)) return 0;
  static const std::string path = PrivateFolder() + "/entry.vol";
  const uint32_t claimed = (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) & 0x7FFFFFFFu;
  const int32_t coded = static_cast<int32_t>(size - 4);
  {
    VolumeRWStream w;
    if (!w.Create(path, 1, 8) || !w.AddEntryByName("e", VolumeStorage::Stored, coded)) return 0;
    if (coded > 0 && !w.Write(coded, data + 4)) return 0;
    w.CloseVolume();
  }
  // The one record lies at 44: its size at 52 and its storage code at 56.
  std::vector<uint8_t> bytes = Load(path);
  if (bytes.size() < 58 || bytes[56] != 0) return 0;
  Put32(bytes, 52, claimed);
  bytes[56] = static_cast<uint8_t>(VolumeStorage::Lzh);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  VolumeRStream v;
  if (v.OpenVolume(path) && v.OpenEntryByName("e")) {
    std::vector<uint8_t> piece(1 << 14);
    int64_t total = 0;
    while (total < claimed) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(claimed - total, static_cast<int64_t>(piece.size())));
      if (!v.Read(n, piece.data())) break;
      total += n;
    }
    // One coded bit yields at most one match of 60 bytes, and a few zero bytes of look-ahead.
    if (total > (int64_t{coded} + 8) * 8 * 60 + static_cast<int64_t>(piece.size())) __builtin_trap();
  }
  v.CloseVolume();
  std::remove(path.c_str());
  return 0;
}
