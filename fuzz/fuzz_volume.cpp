// Opening a volume made of arbitrary bytes and reading every entry it lists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/volume_stream.h"
#include "private_folder.h"

// Writes the input to a file that each run overwrites and opens it as a volume. Each listed entry
// is opened by name or by id, partly read, moved within and closed; entries without a name are
// then also read through a direct pointer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string path = PrivateFolder() + "/fuzz.vol";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  VolumeRStream v;
  if (v.OpenVolume(path)) {
    std::vector<uint8_t> buf(1 << 16);
    std::vector<VolumeEntry> entries = v.Entries();
    for (const VolumeEntry& e : entries) {
      std::string name(v.EntryName(e));
      int ok = e.named ? v.OpenEntryByName(name) : v.OpenEntryById(e.nameOrId);
      if (ok) {
        // The sizes are compared before the cast, so a huge size cannot turn negative: 100,000 is
        // cut to 65,536.
        int32_t n = e.size < buf.size() ? static_cast<int32_t>(e.size) : static_cast<int32_t>(buf.size());
        v.Read(n, buf.data());
        v.SetPosition(n / 2);
        v.Read(16, buf.data());
      }
      v.Close();
      if (!e.named) {
        const uint8_t* p = v.GetEntryDataById(e.nameOrId);
        if (p) {
          // Volatile keeps the compiler from dropping the reads whose sum nobody uses.
          volatile uint8_t sum = 0;
          for (uint32_t i = 0; i < e.size; ++i) sum = static_cast<uint8_t>(sum + p[i]);
        }
      }
    }
    v.GetEntrySizeByName("a.dts");
    v.FindEntryByName("x\\A.DTS");
  }
  v.CloseVolume();
  return 0;
}
