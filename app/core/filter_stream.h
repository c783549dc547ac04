// The base of the coding filters: a stream that codes one way to or from an inner stream it
// does not own, counting its position in the uncoded bytes.
#pragma once
#include <cstdint>

#include "app/core/stream_io.h"

class FilterStream : public StreamIO {
 public:
  int32_t Query(int32_t what) override;
  // A filter works one way; the other direction is refused.
  int Write(int32_t, const void*) override { return Refuse(); }
  int Read(int32_t, void*) override { return Refuse(); }

  StreamIO* inner = nullptr;
  int32_t pos = 0;

 protected:
  // kind is what Query(QueryKind) answers; a reading filter also answers that it can seek,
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

 private:
  int32_t kind_;
  bool reading_;
};
