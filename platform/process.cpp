/*
 * Finds the running program's folder through Linux's /proc/self/exe link and changes the current
 * folder, reporting failure by return value instead of exceptions.
 */
#include "platform/process.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

bool SetCurrentFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  return !ec;
}

}  // namespace platform
