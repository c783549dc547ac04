// The base of the coding filters: a stream that codes one way to or from an inner stream it
// does not own, counting its position in the uncoded bytes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "services/stream_io.h"

class FilterStream : public StreamIO {
 public:
  int32_t Query(StreamQuery what) override;
  // A filter works one way; the other direction is refused.
  int Write(int32_t, const void*) override { return Refuse(); }
  int Read(int32_t, void*) override { return Refuse(); }

  StreamIO* inner = nullptr;
  int32_t pos = 0;

  // A reading filter over an archive entry never decodes past the entry's stored size: a read
  // that would gives what is left and ends with EndOfData. Negative: no limit.
  void LimitOutput(int64_t size) { outputLimit_ = size; }

 protected:
  // kind is what Query(StreamQuery::Kind) answers; a reading filter also answers that it can seek,
  // a writing one cannot.
  FilterStream(int32_t kind, bool reading) : kind_(kind), reading_(reading) {}

  // A reading filter's seek: back to the start of the inner stream when p lies behind,
  // then decoding forward over the bytes in between.
  int SeekByReading(int32_t p);
  // Whether a transfer on the inner stream went through and left it Ok; if not this stream
  // takes the inner status (Error while the inner one still says Ok). A transfer that stopped
  // short, as at the end of a chunk, counts as failed, so no byte is passed on that never was.
  bool InnerPassed(int ok);
  // Starts decoding afresh once the inner stream is back at its start.
  virtual void Restart() {}
  // How much of count may be decoded from pos on.
  int32_t AllowedOutput(int32_t count) const {
    if (outputLimit_ < 0 || count <= 0) return count;
    const int64_t left = outputLimit_ - pos;
    return left <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(left, count));
  }
  int64_t outputLimit_ = -1;

 private:
  int32_t kind_;
  bool reading_;
};
