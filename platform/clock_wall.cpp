// The wall clock: milliseconds since the back end started, the system's calendar and real waits.
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "platform/drivers.h"

namespace platform {
namespace {

class WallClockDriver : public ClockDriver {
 public:
  uint32_t TickCount() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    return static_cast<uint32_t>(ms.count());
  }
  // A frame tick lasts at least one step, as on the stepped clock, so the loop does not spin and
  // a frame count means the same time on every back end. A late tick starts the count anew
  // rather than hurrying the next ones.
  void FrameTickGranted() override {
    const auto now = std::chrono::steady_clock::now();
    if (nextTick_ > now) {
      std::this_thread::sleep_until(nextTick_);
      nextTick_ += kStep;
    } else {
      nextTick_ = now + kStep;
    }
  }
  uint32_t Seconds() override { return static_cast<uint32_t>(std::time(nullptr)); }
  void Wait(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static constexpr std::chrono::milliseconds kStep{kHeadlessStepMs};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point nextTick_ = start_;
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
