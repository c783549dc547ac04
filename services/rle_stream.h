// Byte-oriented run-length coding: a control byte n < 128 is followed by n literal bytes,
// a control byte 0x80 | n by one byte repeated n times. No header, no end marker.
#pragma once
#include <cstdint>

#include "services/filter_stream.h"

class RLERStream : public FilterStream {
 public:
  RLERStream() : FilterStream(7, true) { status = StreamStatus::NotAttached; }
  explicit RLERStream(StreamIO* in) : RLERStream() { Attach(in); }
  ~RLERStream() override { Close(); }

  void Attach(StreamIO* in);
  void Close() override;
  int32_t GetPosition() override { return status == StreamStatus::NotAttached ? 0 : pos; }
  int SetPosition(int32_t p) override;
  int Flush() override { return inner ? 1 : 0; }
  int Read(int32_t count, void* buffer) override;

  uint8_t runValue = 0;
  int8_t runCount = 0;
  int8_t litCount = 0;

 private:
  void Restart() override;
  bool InnerRead(int32_t count, void* buffer);
};

class RLEWStream : public FilterStream {
 public:
  RLEWStream() : FilterStream(8, false) { status = StreamStatus::Closed; }
  explicit RLEWStream(StreamIO* out) : RLEWStream() { Attach(out); }
  ~RLEWStream() override { Close(); }

  void Attach(StreamIO* out);
  void Close() override;
  int32_t GetPosition() override { return pos; }
  int SetPosition(int32_t p) override { return p == pos ? 1 : Refuse(); }
  int Flush() override;
  int Write(int32_t count, const void* data) override;

  uint8_t runValue = 0;
  int32_t runCount = 0;
  int32_t litCount = 0;
  uint8_t literals[127];

 private:
  bool WriteLiterals();
  bool WriteRun();
  bool InnerWrite(int32_t count, const void* data);
};
