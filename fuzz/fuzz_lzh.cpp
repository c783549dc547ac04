// LZH decoding of arbitrary bytes from memory (bounded) and through a stream, and a round
// trip of the input through the coder.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "services/lzh_stream.h"
#include "services/stream_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A kilobyte reaches every code of the decoder (its window wraps through the look-ahead's
  // zeros) and keeps an execution to a millisecond or two.
  if (size > 1024) return 0;
  auto exact = std::make_unique<uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(exact.get(), data, size);
  const int32_t want = static_cast<int32_t>(size + 64);
  std::vector<uint8_t> a(static_cast<size_t>(want)), b(static_cast<size_t>(want));

  MemRWStream m(static_cast<int32_t>(size), exact.get());
  LZHRStream fromMemory;
  fromMemory.Attach(&m, exact.get(), size);
  const bool whole = fromMemory.Read(want, a.data());
  // Bytes that run out stop the decoder: a failed read says Error, after a bounded amount.
  if (!whole && fromMemory.GetStatus() != StreamStatus::Error) __builtin_trap();
  const int32_t decoded = fromMemory.GetPosition();
  MemRWStream s(static_cast<int32_t>(size), exact.get());
  LZHRStream fromStream(&s);
  fromStream.Read(want, b.data());
  // Both ways decode the same bytes up to where the memory reader stopped.
  const int32_t same = std::min(decoded, fromStream.GetPosition());
  if (std::memcmp(a.data(), b.data(), static_cast<size_t>(same)) != 0) __builtin_trap();
  fromMemory.SetPosition(want / 3);

  BufferWStream c;
  LZHWStream w(&c);
  if (size && !w.Write(static_cast<int32_t>(size), exact.get())) __builtin_trap();
  w.Flush();
  MemRWStream cm(0, nullptr);
  LZHRStream back;
  back.Attach(&cm, c.bytes.data(), c.bytes.size());
  std::vector<uint8_t> round(size ? size : 1);
  back.Read(static_cast<int32_t>(size), round.data());
  if (size && std::memcmp(round.data(), exact.get(), size) != 0) __builtin_trap();
  return 0;
}
