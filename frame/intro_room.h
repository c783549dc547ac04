// Room 51: the intro videos, shown on the first start only.
#pragma once
#include <cstdint>
#include <string>

#include "services/room_base.h"

// How long the room waits before the videos (or the start room): 200 ticks of 10 ms, by the clock,
// so the wait is the same whatever the frame rate.
constexpr int32_t kIntroWaitTicks = 200;
constexpr uint32_t kIntroTickMs = 10;

// The key list active while the intro is current: the shell's, with help and the display toggle.
constexpr int32_t kIntroRemapList = 8;

class RMIntro : public RMRoomBase {
 public:
  void Enter() override;
  void Tick() override;
  void Leave() override;

  int32_t countdown = 0;  // room ticks left of the wait
  uint32_t enteredAt = 0;
};

RMIntro& IntroRoom();

// The video stream's decoder code: 0 when the file is missing or cannot be read as a video, -1
// when no video reader is available (then the file is tried anyway).
int32_t GetAviVideoHandler(const std::string& path);
bool IsVideoCodecInstalled(uint32_t handler);
bool CanPlayAviFile(const std::string& path);
// Plays one video (flags 0: its own size, 8: doubled; centred) to its end or until stopped.
bool PlayAviFile(void* window, const std::string& path, int32_t flags);
