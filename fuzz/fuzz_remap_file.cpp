// The remap file reader on arbitrary bytes: whatever it keeps writes back, and two round trips
// (each reverses the lists and their bindings) give the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/command_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReleaseRemapLists();
  ReadRemapBytes(data, size, true);
  std::vector<uint8_t> first, second, third;
  FormatRemapFile(&first);
  ReleaseRemapLists();
  if (ReadRemapBytes(first.data(), first.size(), true) != 1) __builtin_trap();
  FormatRemapFile(&second);
  if (second.size() != first.size()) __builtin_trap();
  ReleaseRemapLists();
  if (ReadRemapBytes(second.data(), second.size(), true) != 1) __builtin_trap();
  FormatRemapFile(&third);
  if (third != first) __builtin_trap();
  ReleaseRemapLists();
  return 0;
}
