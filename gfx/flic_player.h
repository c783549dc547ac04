// Plays ".flc" animations one frame at a time into an 8-bit frame buffer the owner provides.
// The owner gives the destination, opens the file, advances on every tick with its clock and
// reads the events to learn what changed. Every chunk is checked against the file's length and
// the destination's size; a damaged file stops the animation and Advance returns false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>

#include "gfx/flic_file.h"
#include "gfx/gfx_palette.h"
#include "platform/file.h"

// Bits of FlicPlayer::flags.
constexpr int32_t kFlicFinished = 8;
constexpr int32_t kFlicPlaying = 16;
constexpr int32_t kFlicPaused = 32;
constexpr int32_t kFlicStep = 64;    // advance one frame while paused
constexpr int32_t kFlicOwner = 128;  // the owner's; open and stop clear it
constexpr int32_t kFlicOpen = 256;

// Event codes.
constexpr int32_t kFlicEventEnd = 0;
constexpr int32_t kFlicEventFrame = 1;    // the frame buffer changed
constexpr int32_t kFlicEventPalette = 2;  // data: the palette
constexpr int32_t kFlicEventFinished = 8;

struct FlicEvent {
  int32_t code = kFlicEventEnd;
  void* data = nullptr;
};

class FlicPlayer {
 public:
  static constexpr int kMaxEvents = 4;
  static constexpr int32_t kHeaderSize = 128;

  FlicPlayer();
  ~FlicPlayer();
  FlicPlayer(const FlicPlayer&) = delete;
  FlicPlayer& operator=(const FlicPlayer&) = delete;

  // Where frames go. Frames wider or taller than width x height are refused as damaged.
  void SetDestination(uint8_t* pixels, int32_t stride, int32_t width, int32_t height);

  // 1 when the file is open, else 0 (the player is then closed).
  int32_t OpenMapped(platform::FileHandle file);
  int32_t OpenLoaded(platform::FileHandle file);
  // A copy of a file already in memory (a resource read out of a volume), checked as the others.
  int32_t OpenCopy(const uint8_t* data, size_t size);
  void Close();

  // Rewinds to frame 1 and plays; the frame count (0 without a file).
  int32_t Start(int32_t time);
  void Stop();
  void Resume(int32_t time);
  // Decodes the next frame when it is due. False when the file turned out damaged: the
  // animation has then stopped (event 8) and stays stopped until the next Start.
  bool Advance(int32_t time);
  // Decodes the current frame chunk; false (nothing more read) when it is damaged. A damaged
  // frame leaves the frame buffer and the palette as the frame before left them.
  bool DecodeFrame();

  // Event reading: the owner resets the cursor and reads until an event of code 0.
  void ResetEvents() { eventCursor = 0; }
  FlicEvent NextEvent();

  // The header's frame width and height (0 without a file).
  int32_t Width() const;
  int32_t Height() const;
  bool IsOpen() const { return (flags & kFlicOpen) != 0; }
  bool Damaged() const { return damaged_; }
  // Why the file was found damaged, naming the field or chunk ("" while it is not).
  const std::string& Error() const { return error_; }

  int32_t loop = 0;
  GFXPalette palette;
  int32_t flags = 0;
  FlicEvent events[kMaxEvents + 1];
  int32_t eventCursor = 0;
  int32_t frameNumber = 0;
  int32_t frameCount = 0;
  int32_t frameDelay = 0;
  int32_t lastTime = 0;
  int32_t elapsed = 0;

 private:
  bool Attach(uint8_t* data, size_t size);
  void AddEvent(int32_t code, void* data);
  void EndEvents();
  void Fail();
  bool DecodeChunks();
  bool Damage(const std::string& why);
  bool DecodeChunk(uint32_t type, const uint8_t* data, size_t size);
  bool DecodeColours(const uint8_t* p, size_t n, int shift);
  bool DecodeDeltaWords(const uint8_t* p, size_t n);
  bool DecodeDeltaBytes(const uint8_t* p, size_t n);
  bool DecodeByteRun(const uint8_t* p, size_t n);
  bool DecodeCopy(const uint8_t* p, size_t n);

  flic::Header header_;
  uint8_t* loaded_ = nullptr;   // owned copy when read whole
  uint8_t* view_ = nullptr;     // mapped view or the copy
  size_t size_ = 0;             // bytes of the view (the header's file size)
  size_t mappedSize_ = 0;       // 0 unless mapped
  size_t current_ = 0;          // offset of the next frame chunk; 0: none
  uint8_t* destination_ = nullptr;
  int32_t stride_ = 0;
  int32_t destWidth_ = 0;
  int32_t destHeight_ = 0;
  bool damaged_ = false;
  std::vector<uint8_t> savedPixels_;  // the frame buffer before the frame being decoded
  std::string error_;
};
