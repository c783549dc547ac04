#include "platform/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/path_resolver.h"

namespace platform {
namespace {

thread_local int lastError = 0;

int64_t Fail() {
  lastError = errno;
  return -1;
}

}  // namespace

FileHandle OpenFile(std::string_view gamePath, FileOpen how, std::string* hostPath, std::string* tempPath) {
  std::string host;
  bool found = ResolvePath(gamePath, &host) == PathKind::File;
  if (!found) {
    if (how == FileOpen::ReadExisting || how == FileOpen::ReadWriteExisting) {
      lastError = ENOENT;
      return kNoFile;
    }
    if (!ResolvePathForCreate(gamePath, &host)) {
      lastError = ENOENT;
      return kNoFile;
    }
  }
  if (hostPath) *hostPath = host;
  int fd = -1;
  switch (how) {
    case FileOpen::ReadExisting: fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC); break;
    case FileOpen::ReadWriteExisting: fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC); break;
    case FileOpen::ReadWriteAlways: fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); break;
    case FileOpen::WriteNew: fd = CreateNewFile(host, tempPath); break;
  }
  if (fd < 0) Fail();
  return fd;
}

bool CommitNewFile(const std::string& tempPath, const std::string& hostPath) {
  if (::rename(tempPath.c_str(), hostPath.c_str()) == 0) return true;
  Fail();
  ::unlink(tempPath.c_str());
  return false;
}

FileHandle CreateNewFile(const std::string& hostPath, std::string* tempPath) {
  // Only a regular file is ever replaced: never a folder, a device or anything else.
  struct stat target {};
  const bool exists = ::stat(hostPath.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    errno = EEXIST;
    Fail();
    return kNoFile;
  }
  // A name of our own, made exclusively: a file or link planted beside the target is never
  // followed or overwritten.
  std::string temp = hostPath + ".new-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return kNoFile;
  }
  // The new file gets the old one's permissions (or the usual ones for a first file).
  ::fchmod(fd, exists ? (target.st_mode & 07777) : 0644);
  if (tempPath) *tempPath = temp;
  return fd;
}

void DiscardNewFile(const std::string& tempPath) { ::unlink(tempPath.c_str()); }

int64_t ReadFile(FileHandle f, void* buffer, size_t count) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(f, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t WriteFile(FileHandle f, const void* data, size_t count) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(f, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return Fail();
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekFile(FileHandle f, int64_t offset) {
  off_t r = ::lseek(f, static_cast<off_t>(offset), SEEK_SET);
  return r < 0 ? Fail() : static_cast<int64_t>(r);
}

int64_t TellFile(FileHandle f) {
  off_t r = ::lseek(f, 0, SEEK_CUR);
  return r < 0 ? Fail() : static_cast<int64_t>(r);
}

int64_t FileSize(FileHandle f) {
  struct stat st;
  if (::fstat(f, &st) != 0) return Fail();
  return static_cast<int64_t>(st.st_size);
}

bool TruncateFile(FileHandle f, int64_t length) {
  if (::ftruncate(f, static_cast<off_t>(length)) == 0) return true;
  Fail();
  return false;
}

bool FlushFile(FileHandle f) {
  if (::fsync(f) == 0 || errno == EINVAL) return true;
  Fail();
  return false;
}

bool CloseFile(FileHandle f) {
  if (::close(f) == 0) return true;
  Fail();
  return false;
}

int LastFileError() { return lastError; }

bool IsIoFault(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EMFILE:
    case ENFILE:
    case EBADF:
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case ENOSPC:
    case EDQUOT: return true;
    default: return false;
  }
}

void* MapFile(FileHandle f, size_t size, bool writable) {
  if (size == 0) {
    lastError = EINVAL;
    return nullptr;
  }
  void* view = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, f, 0);
  if (view == MAP_FAILED) {
    Fail();
    return nullptr;
  }
  return view;
}

void UnmapFile(void* view, size_t size) {
  if (view) ::munmap(view, size);
}

}  // namespace platform
