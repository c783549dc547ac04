// The common layout of the game's data tables: a 100-byte header giving the record count and the
// record length, then the records back to back. The caller reads the records from Stream().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/record_layout.h"
#include "services/resource_stream.h"
#include "services/stream_io.h"

// The header: the signed 16-bit record count and record length among reserved zeros.
struct RecordFileHeader {
  int16_t count = 0;
  int16_t length = 0;
};

template <class Io>
void Layout(Io& io, RecordFileHeader& h) {
  io.Zeros(20, "reserved");
  io.Field(h.count, "record count");
  io.Field(h.length, "record length");
  io.Zeros(76, "reserved");
}

class RecordFile {
 public:
  static constexpr int32_t kHeaderSize = 100;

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

// A file of a header stating `count` and `length` (whatever they are: fixtures state wrong ones)
// and the record bytes as given.
std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records);

// A file of the records, each laid out by its visit function in `length` bytes. False, with the
// reason, when there are more than 32767 records or a record does not take `length` bytes.
template <typename Record>
bool WriteRecordTable(const std::vector<Record>& records, int16_t length, std::vector<uint8_t>* out, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (records.size() > 32767) return refuse("record count: " + std::to_string(records.size()) + " is over 32767");
  if (length <= 0) return refuse("record length: " + std::to_string(length) + " is not positive");
  std::vector<uint8_t> bytes;
  bytes.reserve(records.size() * static_cast<size_t>(length));
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t before = bytes.size();
    AppendRecord(bytes, records[i]);
    if (bytes.size() - before != static_cast<size_t>(length))
      return refuse("record length: record " + std::to_string(i) + " takes " + std::to_string(bytes.size() - before) +
                    " bytes, not " + std::to_string(length));
  }
  *out = BuildRecordFile(static_cast<int16_t>(records.size()), length, bytes);
  return true;
}
