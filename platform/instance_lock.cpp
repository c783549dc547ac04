#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if (const std::string run = ReadEnvironment().runtimeDir; !run.empty()) {
    dir = run;
  } else {
    dir = "/tmp/vorel-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + dir);
  }
  std::string path = dir + "/" + name + ".lock";
  ReleaseInstanceLock();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
