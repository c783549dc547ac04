// Streams over files: a cached reader, a writer and a reader-writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "services/stream_io.h"
#include "platform/file.h"

class FileRStream : public StreamIO {
 public:
  FileRStream() { status = StreamStatus::Closed; }
  explicit FileRStream(platform::FileHandle h) { AttachHandle(h); }
  ~FileRStream() override { Close(); }

  void Attach(platform::FileHandle h) {
    Close();
    AttachHandle(h);
  }
  int Open(std::string_view path);
  void Close() override;
  int32_t GetPosition() override;
  int SetPosition(int32_t p) override;
  int32_t Query(StreamQuery what) override;
  int Write(int32_t, const void*) override { return Refuse(); }
  int Read(int32_t count, void* buffer) override;
  int32_t GetSize();

  static constexpr int32_t kCacheSize = 2048;
  uint8_t cache[kCacheSize];
  int32_t cacheStart = -1;
  int32_t cacheEnd = -1;
  int32_t cachePos = -1;
  platform::FileHandle handle = platform::kNoFile;
  bool ownsHandle = false;

 private:
  void AttachHandle(platform::FileHandle h);
};

// The handle, ownership and seeking shared by the two writing streams.
class FileHandleStream : public StreamIO {
 public:
  void Attach(platform::FileHandle h);
  void Close() override;
  int32_t GetPosition() override;
  int SetPosition(int32_t p) override;
  int Flush() override;
  int Write(int32_t count, const void* data) override;
  int32_t GetSize();
  // Cuts or extends the file at the current position.
  int Truncate();

  platform::FileHandle handle = platform::kNoFile;
  bool ownsHandle = false;

 protected:
  FileHandleStream() { status = StreamStatus::Closed; }
  // Owns a handle just opened from a path; none leaves the stream failed.
  int TakeOpened(platform::FileHandle h);
  std::string hostPath_;
  std::string tempPath_;  // a replacement being written, renamed over hostPath_ on Close
};

// Writes a file. Open replaces the file whole: the bytes go to a new file that Close renames
// over the old one, so the result holds exactly what was written and a failed write keeps the old.
class FileWStream : public FileHandleStream {
 public:
  FileWStream() = default;
  explicit FileWStream(platform::FileHandle h) { Attach(h); }
  explicit FileWStream(std::string_view path) { Open(path); }
  ~FileWStream() override { Close(); }

  int Open(std::string_view path);
  int32_t Query(StreamQuery what) override;
  int Read(int32_t, void*) override { return Refuse(); }
};

// Reads and writes a file in place; a missing file is created empty, an existing one is not cut.
class FileRWStream : public FileHandleStream {
 public:
  FileRWStream() = default;
  explicit FileRWStream(platform::FileHandle h) { Attach(h); }
  explicit FileRWStream(std::string_view path) { Open(path); }
  ~FileRWStream() override { Close(); }

  int Open(std::string_view path);
  int32_t Query(StreamQuery what) override;
  int Read(int32_t count, void* buffer) override;
};

// The stream status for the last failed file call.
StreamStatus MappedFileError();
