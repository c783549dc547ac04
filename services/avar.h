// Formatting into the one shared message buffer and code-patch permission.
#pragma once
#include <cstddef>

constexpr size_t kAvarBufferSize = 256;

// Formats into the shared 256-byte buffer and returns it; every call overwrites it. A format of
// more than 255 characters gives "AVAR: String too large." and the first 105 characters of the
// format; a result longer than the buffer is cut at 255 characters.
const char* avar(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Our drawing code never rewrites itself, so there is nothing to unprotect: always succeeds.
int MakeCodeWritable(void* address, size_t size);

