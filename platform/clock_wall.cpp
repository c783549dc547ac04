// The wall clock: milliseconds since the back end started, the system's calendar and real waits.
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/drivers.h"

namespace platform {
namespace {

class WallClockDriver : public ClockDriver {
 public:
  uint32_t TickCount() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    return static_cast<uint32_t>(ms.count());
  }
  void FrameTickGranted() override {}
  uint32_t Seconds() override { return static_cast<uint32_t>(std::time(nullptr)); }
  void Wait(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Counts frame ticks only: the same script gives the same times on any machine at any load.
class SteppedClockDriver : public ClockDriver {
 public:
  uint32_t TickCount() override { return ticks_; }
  void FrameTickGranted() override { ticks_ += kHeadlessStepMs; }
  uint32_t Seconds() override { return ticks_ / 1000; }
  void Wait(uint32_t) override {}

 private:
  uint32_t ticks_ = 0;
};

}  // namespace

std::unique_ptr<ClockDriver> MakeWallClockDriver() { return std::make_unique<WallClockDriver>(); }
std::unique_ptr<ClockDriver> MakeSteppedClockDriver() { return std::make_unique<SteppedClockDriver>(); }

}  // namespace platform
