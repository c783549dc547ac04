/*
 * Formats messages into one static buffer that all callers share, with a fixed notice in place of
 * a format that is too long.
 */
#include "services/avar.h"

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
    // The format has at least 256 characters here, so 105 can be copied unchecked; 23 + 105 = 128
    // fits the buffer.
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
