// FLIC playback of arbitrary bytes, mapped or read whole, looping through the ring frame, into a
// frame buffer that may be smaller than the frames claim.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/flic_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || size < 1) return 0;
  const int fd = memfd_create("fuzz_flic", 0);
  if (fd < 0) return 0;
  // The first byte picks how the file is opened and how big the frame buffer is.
  const uint8_t mode = data[0];
  if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fd);
    return 0;
  }
  const int32_t w = 16 + (mode & 7) * 40, h = 16 + ((mode >> 3) & 7) * 30;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  FlicPlayer player;
  player.SetDestination(pixels.data(), w, w, h);
  const int32_t opened = (mode & 64) != 0 ? player.OpenMapped(fd) : player.OpenLoaded(fd);
  if (opened != 0) {
    player.loop = (mode & 128) != 0 ? 1 : 0;
    player.Start(0);
    for (int i = 0; i < 64; ++i) {
      const bool ok = player.Advance(i % 3 == 0 ? 0 : i * 40);
      player.ResetEvents();
      for (int k = 0; k < 8 && player.NextEvent().code != kFlicEventEnd; ++k) {
      }
      if (!ok && !player.Damaged()) __builtin_trap();
      if (!ok) break;
    }
  }
  player.Close();
  close(fd);
  return 0;
}
