// What the FLIC control needs of a FLIC player, until the graphics library's player is in:
// frames paced by the file's delay, looping through the ring frame, and a finished flag. Only
// the black, byte-run and copy chunks are decoded; delta frames leave the picture as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class FlicPlayerStandIn {
 public:
  static constexpr int32_t kFinished = 0x8;
  static constexpr int32_t kPlaying = 0x10;
  static constexpr int32_t kPaused = 0x20;
  static constexpr int32_t kReported = 0x80;
  static constexpr int32_t kReportFinish = 0x100;

  // Takes the whole file; false (and closed) when its header or first frame do not fit.
  bool Open(std::vector<uint8_t> bytes);
  void Close();
  int32_t Start(uint32_t now);
  void Resume(uint32_t now);
  void Advance(uint32_t now);
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }

  uint8_t* destination = nullptr;
  int32_t destinationStride = 0;
  int32_t loop = 0;
  int32_t flags = 0;
  int32_t frameNumber = 0;
  int32_t frameCount = 0;
  int32_t frameDelay = 0;
  // Set when the animation has looped back to its ring frame.
  int32_t reachedRing = 0;

 private:
  void Stop();
  void DecodeFrame();

  std::vector<uint8_t> data;
  size_t current = 0;  // offset of the next frame chunk; 0 = none
  int32_t width = 0;
  int32_t height = 0;
  uint32_t lastTime = 0;
  uint32_t elapsed = 0;
};
