/*
 * Opens a record file by name or on a caller's stream and takes the signed 16-bit, low-byte-first
 * count and length from its header; stream_ is set only once the header has been read.
 */
#include "world/record_file.h"

int RecordFile::Open(const char* name) {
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
  if (!stream || stream->GetStatus() != Ok || !stream->Read(kHeaderSize, header)) return 0;
  auto s16 = [&](int at) { return static_cast<int16_t>(header[at] | header[at + 1] << 8); };
  count = s16(kCountOffset);
  length = s16(kLengthOffset);
  stream_ = stream;
  return 1;
}

void RecordFile::Close() {
  stream_ = nullptr;
  file.Close();
}
