/*
 * Opens a record table by name or on a caller's stream and decodes its header; BuildRecordFile
 * produces the same layout in memory.
 */
#include "services/record_file.h"


int RecordFile::Open(const char* name) {
  // Closing first clears stream_, so after a failed open Stream() is null, not the earlier stream.
  Close();
  if (!file.Open(name)) return 0;
  if (ReadHeader(&file)) return 1;
  file.Close();
  return 0;
}

int RecordFile::Open(StreamIO* stream) {
  Close();
  return ReadHeader(stream);
}

int RecordFile::ReadHeader(StreamIO* stream) {
  uint8_t header[kHeaderSize];
  if (!stream || stream->GetStatus() != StreamStatus::Ok || !stream->Read(kHeaderSize, header)) return 0;
  RecordFileHeader h;
  // The layout's 20 + 2 + 2 + 76 bytes fill the header exactly, so this cannot run short.
  ReadRecord(header, sizeof header, h);
  count = h.count;
  length = h.length;
  stream_ = stream;
  return 1;
}

void RecordFile::Close() {
  stream_ = nullptr;
  file.Close();
}

std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records) {
  RecordFileHeader h{count, length};
  std::vector<uint8_t> out;
  out.reserve(RecordFile::kHeaderSize + records.size());
  AppendRecord(out, h);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}
