/*
 * Turns platform file handles into streams with a status. Reading, writing, seeking and truncating
 * go ahead only while that status is Ok, though a seek first clears EndOfData. A failed transfer
 * or seek stores its mapped error, which lasts until the stream is closed, opened or attached
 * again. The reader serves small reads from a block cache, while the writers work at the handle's
 * own position. FileWStream collects its bytes in a temporary file, and Close decides from the
 * status whether that file replaces the target.
 */
#include "services/file_stream.h"

#include <algorithm>
#include <cstring>

// Looks at the last platform error, so it has to run before another file call can change it.
StreamStatus MappedFileError() { return platform::IsIoFault(platform::LastFileError()) ? StreamStatus::IoError : StreamStatus::Error; }

namespace {

// Returns 0, the failure result of the stream methods, so that a caller can store the error and
// leave in one statement.
int Failed(StreamIO& s) {
  s.status = MappedFileError();
  return 0;
}

int32_t Answer(StreamQuery what, int32_t kind, bool write, bool read) {
  switch (what) {
    case StreamQuery::Kind: return kind;
    case StreamQuery::CanWrite: return write ? 1 : 0;
    case StreamQuery::CanRead: return read ? 1 : 0;
    case StreamQuery::CanSeek: return 1;
    default: return 0;
  }
}

// The size of the file behind a stream's handle; 0 once the stream has failed or closed.
int32_t OpenFileSize(StreamStatus status, platform::FileHandle handle) {
  // EndOfData still counts as open here, since the handle remains usable after a short read.
  if (status != StreamStatus::Ok && status != StreamStatus::EndOfData) return 0;
  int64_t n = platform::FileSize(handle);
  return n < 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(n));
}

}  // namespace

// ---- FileRStream

void FileRStream::AttachHandle(platform::FileHandle h) {
  // Does not release an earlier handle; Attach and Open call Close first. The handle stays the
  // caller's to close unless Open then sets ownsHandle.
  handle = h;
  ownsHandle = false;
  cacheStart = cacheEnd = cachePos = -1;
  lastCount = 0;
  status = h == platform::kNoFile ? MappedFileError() : StreamStatus::Ok;
}

int FileRStream::Open(std::string_view path) {
  Close();
  platform::FileHandle h = platform::OpenFile(path, platform::FileOpen::ReadExisting);
  if (h == platform::kNoFile) {
    status = StreamStatus::IoError;
    return 0;
  }
  AttachHandle(h);
  ownsHandle = true;
  return 1;
}

void FileRStream::Close() {
  // If closing fails, handle and ownership are kept, so a later Close tries again.
  if (ownsHandle && handle != platform::kNoFile && !platform::CloseFile(handle)) {
    status = StreamStatus::Error;
    return;
  }
  handle = platform::kNoFile;
  ownsHandle = false;
  cacheStart = cacheEnd = cachePos = -1;
  status = StreamStatus::Closed;
}

int32_t FileRStream::GetPosition() {
  // While a block is cached the handle already stands behind that block, so the logical position
  // is cachePos, which is an offset in the file and not in the cache.
  if (cacheStart != -1) return cachePos;
  if (handle == platform::kNoFile) return 0;
  int64_t p = platform::TellFile(handle);
  return p < 0 ? 0 : static_cast<int32_t>(p);
}

int FileRStream::SetPosition(int32_t p) {
  if (status == StreamStatus::EndOfData) status = StreamStatus::Ok;
  if (status != StreamStatus::Ok) return 0;
  // cacheEnd is the offset of the last cached byte, so a target inside the block only moves
  // cachePos and leaves the handle alone.
  if (cacheStart != -1 && p >= cacheStart && p <= cacheEnd) {
    cachePos = p;
    return 1;
  }
  cacheStart = cacheEnd = cachePos = -1;
  if (platform::SeekFile(handle, p) < 0) return Failed(*this);
  return 1;
}

int32_t FileRStream::Query(StreamQuery what) { return Answer(what, 2, false, true); }

// Example from offset 0: Read(100) caches bytes 0 to 2047 and moves cachePos to 100. Read(2000)
// then copies the remaining 1948 bytes, drops the cache and reads the last 52 directly from offset
// 2048.
int FileRStream::Read(int32_t count, void* buffer) {
  if (status != StreamStatus::Ok) return 0;
  lastCount = 0;
  if (count <= 0) return 1;
  auto* out = static_cast<uint8_t*>(buffer);
  if (cacheStart == -1 && count < 1024) {
    int64_t at = platform::TellFile(handle);
    int64_t got = at < 0 ? -1 : platform::ReadFile(handle, cache, kCacheSize);
    if (got < 0) return Failed(*this);
    cacheStart = cachePos = static_cast<int32_t>(at);
    cacheEnd = static_cast<int32_t>(at + got - 1);
  }
  if (cacheStart != -1) {
    int32_t n = std::min(count, cacheEnd - cachePos + 1);
    if (n > 0) {
      std::memcpy(out, cache + (cachePos - cacheStart), static_cast<size_t>(n));
      cachePos += n;
      out += n;
      count -= n;
      lastCount += n;
    }
    // Once the block is used up, the handle's position equals the logical one, so the direct read
    // below and GetPosition continue at the right byte.
    if (cachePos > cacheEnd) cacheStart = cacheEnd = cachePos = -1;
  }
  if (count > 0) {
    int64_t got = platform::ReadFile(handle, out, static_cast<size_t>(count));
    if (got < 0) return Failed(*this);
    lastCount += static_cast<int32_t>(got);
    // The bytes that did arrive are in the buffer and counted in lastCount, even though the result
    // is 0.
    if (got < count) {
      status = StreamStatus::EndOfData;
      return 0;
    }
  }
  return 1;
}

int32_t FileRStream::GetSize() { return OpenFileSize(status, handle); }

// ---- the writing streams

void FileHandleStream::Attach(platform::FileHandle h) {
  Close();
  handle = h;
  ownsHandle = false;
  lastCount = 0;
  status = h == platform::kNoFile ? MappedFileError() : StreamStatus::Ok;
}

void FileHandleStream::Close() {
  if (ownsHandle && handle != platform::kNoFile) {
    // A replacement file is kept only if no call failed; without one, in-place and attached files
    // have nothing to discard.
    bool keep = tempPath_.empty() || status == StreamStatus::Ok || status == StreamStatus::EndOfData;
    if (!platform::CloseFile(handle) && keep) {
      status = StreamStatus::Error;
      return;
    }
    handle = platform::kNoFile;
    if (!tempPath_.empty()) {
      // The path is taken out first, so a second Close, such as the destructor's, does not commit
      // or discard again.
      std::string temp = std::move(tempPath_);
      tempPath_.clear();
      if (!keep) {
        platform::DiscardNewFile(temp);
      } else if (!platform::CommitNewFile(temp, hostPath_)) {
        ownsHandle = false;
        status = StreamStatus::Error;
        return;
      }
    }
  }
  handle = platform::kNoFile;
  ownsHandle = false;
  tempPath_.clear();
  status = StreamStatus::Closed;
}

int32_t FileHandleStream::GetPosition() {
  if (handle == platform::kNoFile) return 0;
  int64_t p = platform::TellFile(handle);
  return p < 0 ? 0 : static_cast<int32_t>(p);
}

int FileHandleStream::SetPosition(int32_t p) {
  if (status == StreamStatus::EndOfData) status = StreamStatus::Ok;
  if (status != StreamStatus::Ok) return 0;
  if (platform::SeekFile(handle, p) < 0) return Failed(*this);
  return 1;
}

int FileHandleStream::Flush() {
  // Needs only a handle, so it also works when the status is not Ok.
  if (handle == platform::kNoFile) return 0;
  if (!platform::FlushFile(handle)) return Failed(*this);
  return 1;
}

int FileHandleStream::Write(int32_t count, const void* data) {
  if (status != StreamStatus::Ok) return 0;
  lastCount = 0;
  if (count <= 0) return 1;
  int64_t n = platform::WriteFile(handle, data, static_cast<size_t>(count));
  if (n < 0) return Failed(*this);
  lastCount = static_cast<int32_t>(n);
  return 1;
}

int32_t FileHandleStream::GetSize() { return OpenFileSize(status, handle); }

int FileHandleStream::Truncate() {
  if (status != StreamStatus::Ok) return 0;
  int64_t at = platform::TellFile(handle);
  if (at < 0 || !platform::TruncateFile(handle, at)) return Failed(*this);
  return 1;
}

// Does not close a previous handle; both Open methods call Close before it.
int FileHandleStream::TakeOpened(platform::FileHandle h) {
  if (h == platform::kNoFile) return Failed(*this);
  handle = h;
  ownsHandle = true;
  lastCount = 0;
  status = StreamStatus::Ok;
  return 1;
}

int FileWStream::Open(std::string_view path) {
  Close();
  std::string host, temp;
  // On failure the paths stay empty, so the next Close has no temporary file to deal with.
  if (!TakeOpened(platform::OpenFile(path, platform::FileOpen::WriteNew, &host, &temp))) return 0;
  hostPath_ = host;
  tempPath_ = temp;
  return 1;
}

int32_t FileWStream::Query(StreamQuery what) { return Answer(what, 3, true, false); }

int FileRWStream::Open(std::string_view path) {
  Close();
  return TakeOpened(platform::OpenFile(path, platform::FileOpen::ReadWriteAlways));
}

int32_t FileRWStream::Query(StreamQuery what) { return Answer(what, 1, true, true); }

// Uncached, so that reads and writes share the one position of the handle. After a short read the
// status is EndOfData and Write refuses until SetPosition clears it.
int FileRWStream::Read(int32_t count, void* buffer) {
  if (status != StreamStatus::Ok) return 0;
  lastCount = 0;
  if (count <= 0) return 1;
  int64_t n = platform::ReadFile(handle, buffer, static_cast<size_t>(count));
  if (n < 0) return Failed(*this);
  lastCount = static_cast<int32_t>(n);
  if (n < count) {
    status = StreamStatus::EndOfData;
    return 0;
  }
  return 1;
}
