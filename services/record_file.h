// The common layout of the game's data tables: a 100-byte header giving the record count and the
// record length, then the records back to back. The caller reads the records from Stream().
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/record_layout.h"
#include "services/resource_stream.h"
#include "services/stream_io.h"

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

// The records of a file whose header has been read, each `size` bytes on disk and laid out by its
// visit function. None when the header gives another length or no records; a short file keeps
// the whole records before its end.
template <typename Record>
std::vector<Record> ReadRecordTable(RecordFile& file, int32_t size) {
  std::vector<Record> records;
  if (file.length != size || file.count <= 0 || size <= 0) return records;
  records.reserve(static_cast<size_t>(file.count));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  while (static_cast<int32_t>(records.size()) < file.count && file.Stream()->Read(size, bytes.data())) {
    Record r{};
    ReadRecord(bytes.data(), bytes.size(), r);
    records.push_back(r);
  }
  return records;
}
