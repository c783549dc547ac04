#include "services/record_file.h"

#include "services/little_endian.h"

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
  if (!stream || stream->GetStatus() != StreamStatus::Ok || !stream->Read(kHeaderSize, header)) return 0;
  count = static_cast<int16_t>(LoadLe16(header + kCountOffset));
  length = static_cast<int16_t>(LoadLe16(header + kLengthOffset));
  stream_ = stream;
  return 1;
}

void RecordFile::Close() {
  stream_ = nullptr;
  file.Close();
}
