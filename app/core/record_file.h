// The common layout of the game's data tables: a 100-byte header giving the record count and the
// record length, then the records back to back. The caller reads the records from Stream().
#pragma once
#include <cstdint>

#include "app/core/resource_stream.h"
#include "app/core/stream_io.h"

class RecordFile {
 public:
  static constexpr int32_t kHeaderSize = 100;
  static constexpr int32_t kCountOffset = 20;
  static constexpr int32_t kLengthOffset = 22;

  RecordFile() = default;
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the resource through the locator and reads its header; 0 when it cannot be opened or
  // the header is short (count and length are then left as they were).
  int Open(const char* name);
  // Reads the header of an already open stream (not owned), left just past the header.
  // 0 when the 100 bytes cannot be read; count and length are then left as they were.
  int Open(StreamIO* stream);
  void Close();

  // The stream the records are read from; null before a successful Open.
  StreamIO* Stream() const { return stream_; }

  int32_t count = 0;   // the header's signed 16-bit values, sign-extended
  int32_t length = 0;
  ResourceStream file;

 private:
  int ReadHeader(StreamIO* stream);
  StreamIO* stream_ = nullptr;
};
