#include "platform/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/path_resolver.h"

namespace platform {
namespace {

thread_local int lastError = 0;

int64_t Fail() {
  lastError = errno;
  return -1;
}

// The cause a refused non-regular file leaves: no open of a regular file gives it.
constexpr int kNotRegular = EMEDIUMTYPE;

// The kind of thing a non-regular file is, for the line that refuses it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

void Refuse(const std::string& line, std::string* why) {
  if (why) {
    *why = line;
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool IsTempChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

FileHandle OpenRegularFile(const std::string& hostPath, std::string* why, bool writable) {
  // Non-blocking, so a FIFO without a writer cannot hold the open; a regular file ignores the flag.
  const int fd = ::open(hostPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    if (lastError != ENOENT && lastError != ENOTDIR)
      Refuse(Quoted(hostPath) + " cannot be read: " + std::strerror(lastError), why);
    return kNoFile;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Fail();
    ::close(fd);
    Refuse(Quoted(hostPath) + " cannot be read: " + std::strerror(lastError), why);
    return kNoFile;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    lastError = kNotRegular;
    Refuse(Quoted(hostPath) + " is " + KindOf(st.st_mode) + ", not a regular file; it is not read", why);
    return kNoFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

ReadResult ReadRegularFile(const std::string& hostPath, size_t maxBytes, std::string* bytes, std::string* why) {
  bytes->clear();
  const FileHandle fd = OpenRegularFile(hostPath, why);
  if (fd == kNoFile) return lastError == ENOENT || lastError == ENOTDIR ? ReadResult::Missing : ReadResult::Refused;
  const int64_t size = FileSize(fd);
  if (size >= 0 && static_cast<uint64_t>(size) > maxBytes) {
    ::close(fd);
    lastError = EFBIG;
    Refuse(Quoted(hostPath) + " is larger than " + std::to_string(maxBytes) + " bytes; it is not read", why);
    return ReadResult::Refused;
  }
  // Room for one byte more than the file holds: a file that grew meanwhile is read on, up to one
  // byte past the limit, which refuses it.
  bytes->resize(std::min(maxBytes, static_cast<size_t>(std::max<int64_t>(size, 0))) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes->size()) {
      if (have > maxBytes) break;
      bytes->resize(std::min(maxBytes + 1, have * 2));
    }
    const int64_t n = ReadFile(fd, bytes->data() + have, bytes->size() - have);
    if (n < 0) {
      const int err = lastError;
      ::close(fd);
      lastError = err;
      Refuse(Quoted(hostPath) + " cannot be read: " + std::strerror(err), why);
      return ReadResult::Refused;
    }
    have += static_cast<size_t>(n);
    if (have < bytes->size()) break;
  }
  ::close(fd);
  if (have > maxBytes) {
    bytes->clear();
    lastError = EFBIG;
    Refuse(Quoted(hostPath) + " is larger than " + std::to_string(maxBytes) + " bytes; it is not read", why);
    return ReadResult::Refused;
  }
  bytes->resize(have);
  return ReadResult::Read;
}

bool IsNotRegularFile(int err) { return err == kNotRegular; }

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
    case FileOpen::ReadExisting: return OpenRegularFile(host);
    case FileOpen::ReadWriteExisting: return OpenRegularFile(host, nullptr, true);
    case FileOpen::ReadWriteAlways:
      if (!found) {
        // O_EXCL: whatever appears meanwhile under the name is never opened through a link.
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) break;
      }
      return OpenRegularFile(host, nullptr, true);
    case FileOpen::WriteNew: return CreateNewFile(host, tempPath);
  }
  if (fd < 0) Fail();
  return fd;
}

bool CommitNewFile(const std::string& tempPath, const std::string& hostPath) {
  // Only a regular file is ever replaced: never a folder, a device, a FIFO or a socket.
  struct stat target {};
  if (::stat(hostPath.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    lastError = EEXIST;
    ::unlink(tempPath.c_str());
    return false;
  }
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

FileHandle CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string* path) {
  std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
  // mkostemps opens with O_CREAT | O_EXCL: a planted file or link makes it try another name.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return kNoFile;
  }
  if (path) *path = name;
  return fd;
}

int RemoveStaleNewFiles(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
  const std::string stem = (slash == std::string::npos ? hostPath : hostPath.substr(slash + 1)) + ".new-";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
    bool ours = true;
    for (size_t i = stem.size(); i < name.size(); ++i) ours = ours && IsTempChar(name[i]);
    struct stat st {};
    const std::string path = folder + "/" + name;
    if (!ours || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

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
  if (writable) {
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
    if (view == MAP_FAILED) {
      Fail();
      return nullptr;
    }
    return view;
  }
  // A read-only view is a private copy of the bytes: a file cut short while it is open (an update
  // copied over the install) can then never fault a read past its new end.
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) {
    Fail();
    return nullptr;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(f, static_cast<char*>(view) + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Shorter than it was said to be: the file changed under the reader.
      if (n == 0) errno = EIO;
      Fail();
      ::munmap(view, size);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  ::mprotect(view, size, PROT_READ);
  return view;
}

void UnmapFile(void* view, size_t size) {
  if (view) ::munmap(view, size);
}

}  // namespace platform
