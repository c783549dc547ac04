// A clean program state on the headless platform, and rooms that record what happens to them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/display.h"
#include "frame/frame_loop.h"
#include "services/help_system.h"
#include "services/resource_cache.h"
#include "services/state_reset.h"
#include "services/program_variant.h"
#include "services/room_table.h"
#include "flight/flight_menu_request.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "world/sim_world.h"

// Rooms sharing one log show the order of calls between them, as in "leave 0" followed by "enter
// 4".
class RecordingRoom : public RMRoomBase {
 public:
  RecordingRoom(std::vector<std::string>* log, int32_t index) : log_(log), index_(index) {}
  virtual ~RecordingRoom() = default;  // rooms here are deleted through this type
  void Enter() override {
    log_->push_back("enter " + std::to_string(index_));
    // Room 0 is a valid target, so -1 stands for staying.
    if (goOnEnter >= 0) GoToRoom(goOnEnter);
  }
  void Tick() override {
    log_->push_back("tick " + std::to_string(index_));
    if (goOnTick >= 0) GoToRoom(goOnTick);
    // The offset lets 0 mean no quit: 1 posts exit code 0, and 4 posts 3.
    if (quitOnTick) platform::PostQuit(quitOnTick - 1);
  }
  void Leave() override { log_->push_back("leave " + std::to_string(index_)); }
  int32_t goOnEnter = -1, goOnTick = -1;
  int32_t quitOnTick = 0;  // exit code + 1

 private:
  std::vector<std::string>* log_;
  int32_t index_;
};

// Each test starts and ends with reset program state, and its runtime files live in a temporary
// folder of its own.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtimeDir_.empty());
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("VOREL_PLATFORM", "headless", 1);
    // Clears settings inherited from the caller's shell before the platform starts, so they cannot
    // steer a test.
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_RECORD", "VOREL_TRACE", "VOREL_ROOM"}) unsetenv(v);
    cwd_ = std::filesystem::current_path();
    ResetProgramStateForTest();
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
  }
  void TearDown() override {
    platform::Shutdown(nullptr);
    ResetProgramStateForTest();
    // Leaves the temporary folder before runtime_ is destroyed, which happens only after TearDown.
    std::filesystem::current_path(cwd_);
    unsetenv("XDG_RUNTIME_DIR");
  }
  // Puts recording rooms at the given indices.
  void Record(std::initializer_list<int32_t> indices) {
    for (int32_t i : indices) {
      rooms_.push_back(std::make_unique<RecordingRoom>(&log, i));
      // The table borrows the room while rooms_ owns it; growth of the vector moves the owning
      // pointers, not the rooms, so this address stays good.
      RoomTable::Get().rooms[i] = rooms_.back().get();
    }
  }
  // Valid only for an index filled by Record, as the cast is unchecked.
  RecordingRoom& Room(int32_t index) { return *static_cast<RecordingRoom*>(RoomTable::Get().rooms[index]); }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    // The swap empties the log, so the next call returns only later events.
    out.swap(log);
    return out;
  }

  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingRoom>> rooms_;
  TempFolder runtime_{"vorel_frame"};
  // Declared after runtime_ because members are initialized in declaration order.
  const std::filesystem::path& runtimeDir_ = runtime_.path();
  std::filesystem::path cwd_;
};
