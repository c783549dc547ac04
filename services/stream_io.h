// The byte stream every reader and writer of the game goes through.
#pragma once
#include <cstdint>
#include <vector>

enum class StreamStatus : int32_t {
  Ok = 0,
  IoError = 1,
  EndOfData = 2,
  Error = 3,
  Unsupported = 4,
  Closed = 5,
  NotAttached = 6,
};

// Questions for StreamIO::Query.
enum class StreamQuery : int32_t {
  Kind = 0,
  CanWrite = 1,
  CanRead = 2,
  CanSeek = 3,
  IsFilter = 4,
};

class StreamIO {
 public:
  virtual StreamStatus GetStatus() { return status; }
  virtual ~StreamIO() = default;
  virtual int32_t GetPosition() { return 0; }
  virtual int SetPosition(int32_t /*pos*/) { return 1; }
  virtual int32_t Query(StreamQuery /*what*/) { return 0; }
  virtual int Flush() { return 1; }
  virtual int Write(int32_t /*count*/, const void* /*data*/) { return 1; }
  virtual int Read(int32_t /*count*/, void* /*buffer*/) { return 1; }
  virtual void Close() {}

  int32_t lastCount = 0;
  StreamStatus status = StreamStatus::Ok;

 protected:
  // An operation this kind of stream cannot do: unusable until closed.
  int Refuse() {
    status = StreamStatus::Unsupported;
    return 0;
  }
};

// Reads `count` bytes into *out in pieces, growing it only by what was really read: a size that a
// directory or a header claims costs no more memory than the stream holds. False (out emptied)
// when the stream ends or fails first.
bool ReadClaimedBytes(StreamIO& s, int32_t count, std::vector<uint8_t>* out);

// A window onto a caller's memory block; never allocates or grows.
class MemRWStream : public StreamIO {
 public:
  MemRWStream() { status = StreamStatus::Closed; }
  MemRWStream(int32_t size, void* block) { Attach(size, block); }
  ~MemRWStream() override { Close(); }

  void Attach(int32_t size, void* block);
  void Close() override;
  int32_t GetPosition() override { return static_cast<int32_t>(pos - start); }
  int SetPosition(int32_t p) override;
  int32_t Query(StreamQuery what) override;
  int Write(int32_t count, const void* data) override;
  int Read(int32_t count, void* buffer) override;

  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* pos = nullptr;
};

// A write-only stream that grows a byte vector.
class BufferWStream : public StreamIO {
 public:
  int32_t GetPosition() override { return static_cast<int32_t>(bytes.size()); }
  int32_t Query(StreamQuery what) override { return what == StreamQuery::CanWrite ? 1 : 0; }
  int Write(int32_t count, const void* data) override;
  int Read(int32_t, void*) override { return Refuse(); }

  std::vector<uint8_t> bytes;
};
