// Writing a file whole so that a crash mid-write never loses the previous contents.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Writes the bytes to a new file beside hostPath, flushes it to disk and renames it over hostPath.
// On failure the old file is untouched, the new one removed, and *error says why.
bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, std::string* error = nullptr);

}  // namespace platform
