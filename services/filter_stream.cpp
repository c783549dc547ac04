/*
 * Gives coding filters their query answers, their error handling towards the inner stream, and a
 * seek made of reads.
 */
#include "services/filter_stream.h"

#include <algorithm>

int32_t FilterStream::Query(StreamQuery what) {
  switch (what) {
    case StreamQuery::Kind: return kind_;
    case StreamQuery::CanRead:
    case StreamQuery::CanSeek: return reading_ ? 1 : 0;
    case StreamQuery::CanWrite: return reading_ ? 0 : 1;
    case StreamQuery::IsFilter: return 1;
    default: return 0;
  }
}

bool FilterStream::InnerPassed(int ok) {
  if (ok && inner->GetStatus() == StreamStatus::Ok) return true;
  status = inner->GetStatus() == StreamStatus::Ok ? StreamStatus::Error : inner->GetStatus();
  return false;
}

int FilterStream::SeekByReading(int32_t p) {
  if (p < 0) return Refuse();
  if (p < pos) {
    if (!inner->SetPosition(0)) {
      status = inner->GetStatus();
      return 0;
    }
    // The override has to set pos back to 0, or the loop below would end at once.
    Restart();
  }
  int result = 1;
  uint8_t scrap[500];
  while (pos < p) {
    // Relies on Read to advance pos; skipping 1200 bytes takes reads of 500, 500 and 200.
    result = Read(std::min<int32_t>(p - pos, sizeof scrap), scrap);
    if (!result) break;
  }
  return result;
}
