#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/environment.h"

namespace platform {
namespace {
int g_lockFd = -1;
}

InstanceLock AcquireInstanceLock(const std::string& name, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return InstanceLock::Failed;
  };
  std::string dir;
  const Environment env = ReadEnvironment();
  if (!env.runtimeDir.empty()) {
    dir = env.runtimeDir;
  } else {
    // A folder of the player's own in the shared temporary folder. Another user could have made
    // it first (and hold a lock there for ever): only a real folder that this user owns and no
    // one else may write is used.
    dir = (env.tempDir.empty() ? std::string("/tmp") : env.tempDir) + "/vorel-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + dir);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return fail("cannot examine " + dir);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
      if (error) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *error = "the lock folder " + dir + " is not the player's own (" +
                 (S_ISDIR(st.st_mode) ? "owner " + std::to_string(st.st_uid) + ", mode " + mode
                                      : std::string("not a folder")) +
                 "); it is not used";
      }
      return InstanceLock::Failed;
    }
  }
  std::string path = dir + "/" + name + ".lock";
  ReleaseInstanceLock();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + path);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    if (e == EWOULDBLOCK) return InstanceLock::HeldByOther;
    return fail("cannot lock " + path);
  }
  g_lockFd = fd;
  return InstanceLock::Acquired;
}

void ReleaseInstanceLock() {
  if (g_lockFd >= 0) close(g_lockFd);
  g_lockFd = -1;
}

}  // namespace platform
