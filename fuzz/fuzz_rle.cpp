// Run-length decoding of arbitrary bytes, in uneven pieces and after seeking back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/rle_stream.h"

// Decodes the input through a stream over a copy, checks the reported position, then seeks back
// and reads again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  RLERStream r(&m);
  std::vector<uint8_t> out(4096);
  int32_t total = 0;
  // Sizes run 1, 4, 13, 40 up to 3280: at most 4916 bytes.
  for (int piece = 1; piece < 5000 && total < (1 << 20); piece = piece * 3 + 1) {
    if (!r.Read(piece > 4096 ? 4096 : piece, out.data())) break;
    total += piece > 4096 ? 4096 : piece;
  }
  // A failed piece is not in total, so only an Ok stream is compared.
  if (r.GetStatus() == StreamStatus::Ok && r.GetPosition() != total) __builtin_trap();
  r.SetPosition(total / 2);
  r.Read(100, out.data());
  return 0;
}
