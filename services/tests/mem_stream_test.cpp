/*
 * Exercises a stream over a caller's fixed block of memory at its limits. A transfer that runs
 * past the end returns 0 but still moves the bytes that fit, and the status tells a failed write
 * (IoError) from a short read (EndOfData). A default-constructed stream is closed, while one over
 * an empty block is open and already at its end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "services/stream_io.h"

TEST(MemRWStream, WritesAndReadsStopAtTheBlockEnd) {
  uint8_t block[16] = {};
  uint8_t src[20];
  for (int i = 0; i < 20; ++i) src[i] = static_cast<uint8_t>(i + 1);

  MemRWStream w(16, block);
  EXPECT_EQ(w.Write(20, src), 0);
  EXPECT_EQ(w.GetStatus(), StreamStatus::IoError);
  EXPECT_EQ(std::memcmp(block, src, 16), 0);

  MemRWStream r(16, block);
  uint8_t dst[20] = {};
  EXPECT_EQ(r.Read(20, dst), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(std::memcmp(dst, src, 16), 0);

  // EndOfData is cleared by a seek; a seek past the end fails.
  EXPECT_EQ(r.SetPosition(16), 1);
  EXPECT_EQ(r.GetStatus(), StreamStatus::Ok);
  // Position 16, just after the last byte, is valid; 17 is the first one refused.
  EXPECT_EQ(r.SetPosition(17), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(r.SetPosition(0), 1);
  EXPECT_EQ(r.Read(4, dst), 1);
  EXPECT_EQ(r.GetPosition(), 4);
}

TEST(MemRWStream, ClosedStreamRefusesTransfers) {
  MemRWStream s;
  uint8_t b = 0;
  EXPECT_EQ(s.GetStatus(), StreamStatus::Closed);
  EXPECT_EQ(s.Read(1, &b), 0);
  EXPECT_EQ(s.Write(1, &b), 0);
  EXPECT_EQ(s.Query(StreamQuery::Kind), 4);
}

TEST(MemRWStream, AnEmptyBlockEndsAtOnce) {
  MemRWStream s(0, nullptr);
  uint8_t buf[4] = {};
  EXPECT_EQ(s.Read(4, buf), 0);
  EXPECT_EQ(s.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(s.SetPosition(0), 1);
  EXPECT_EQ(s.Write(4, buf), 0);
  EXPECT_EQ(s.GetStatus(), StreamStatus::IoError);
}
