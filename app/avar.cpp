/*
 * Formats text into one static buffer and returns a pointer to it, so each call overwrites the
 * text of the call before and threads would share it. The geometry helper stands apart: it takes a
 * point into a transform's local frame and projects it on the first three plane values.
 */
#include "app/avar.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
char g_avarBuffer[kAvarBufferSize];
constexpr char kTooLarge[] = "AVAR: String too large.";
constexpr size_t kFormatShown = 105;
}  // namespace

const char* avar(const char* format, ...) {
  if (!format) {
    g_avarBuffer[0] = '\0';
    return g_avarBuffer;
  }
  if (std::strlen(format) > kAvarBufferSize - 1) {
    const size_t n = sizeof kTooLarge - 1;
    std::memcpy(g_avarBuffer, kTooLarge, n);
    // The message has 23 characters and 105 of the format follow, so the terminator lands at index
    // 128 and the buffer needs at least 129 bytes.
    std::memcpy(g_avarBuffer + n, format, kFormatShown);
    g_avarBuffer[n + kFormatShown] = '\0';
    return g_avarBuffer;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_avarBuffer, sizeof g_avarBuffer, format, args);
  va_end(args);
  return g_avarBuffer;
}

int MakeCodeWritable(void*, size_t) { return 1; }

float PointPlaneDistance(const Vector3& p, const Transform3& t, const float* plane) {
  const float dx = p.x - t.translation.x, dy = p.y - t.translation.y, dz = p.z - t.translation.z;
  const float* e = t.m;
  // The rotation is orthonormal: its transpose takes the point back into the local frame.
  const float lx = dx * e[0] + dy * e[1] + dz * e[2];
  const float ly = dx * e[3] + dy * e[4] + dz * e[5];
  const float lz = dx * e[6] + dy * e[7] + dz * e[8];
  return lx * plane[0] + ly * plane[1] + lz * plane[2];
}
