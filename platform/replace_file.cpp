/*
 * Fills and syncs a temporary file, then renames it over the target; the shared fail helper turns
 * errno into the message and removes the temporary.
 */
#include "platform/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"

namespace platform {

bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, std::string* error) {
  auto fail = [&](const char* what, const std::string& temp) {
    // The message is built before unlink, which may change errno.
    if (error) *error = std::string(what) + " " + hostPath + ": " + std::strerror(errno);
    if (!temp.empty()) ::unlink(temp.c_str());
    return false;
  };
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = hostPath + " is not a regular file; it is left as it is";
    return false;
  }
  std::string temp;
  const FileHandle fd = CreateNewFile(hostPath, &temp);
  if (fd == kNoFile) return fail("cannot create", "");
  const bool written = WriteFile(fd, data, size) == static_cast<int64_t>(size) && ::fsync(fd) == 0;
  // close may overwrite errno, so the write's own error is kept and put back when the write was
  // what failed.
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = saved;
    return fail("cannot write", temp);
  }
  if (::rename(temp.c_str(), hostPath.c_str()) != 0) return fail("cannot replace", temp);
  return true;
}

}  // namespace platform
