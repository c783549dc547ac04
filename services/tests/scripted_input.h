// Runs an event script through the headless platform and the input devices, as the program's
// message loop does: each message is offered to the devices, and each frame tick polls them.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/command_bindings.h"
#include "services/input_devices.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"

struct QueuedEvent {
  uint32_t frame;  // frame ticks run when the record was taken from the queue
  InputEvent event;
};

class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    ResetInputForTest();
    platform::SetKeyboardLayout(platform::KeyboardLayout::US);
    SetMouseSurfaceProbe(Surface640);
  }
  void TearDown() override {
    platform::Shutdown(nullptr);
    ResetInputForTest();
    SetMouseSurfaceProbe(nullptr);
    platform::SetKeyboardLayout(platform::KeyboardLayout::US);
    unsetenv("VOREL_INPUT");
    std::filesystem::current_path(cwd_);
  }

  static bool Surface640(MouseSurface* out) {
    *out = MouseSurface{640, 480, 0, 0};
    return true;
  }

  // Starts the platform on the script and the input devices. Frame-0 lines are delivered first,
  // so sticks the script attaches there are found when the joystick is made.
  void Start(const std::string& script, const std::string& extraEnv = "") {
    const std::string path = (dir_.path() / "input.txt").string();
    std::ofstream(path) << script;
    setenv("VOREL_INPUT", path.c_str(), 1);
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    platform::Message m;
    while (platform::PollMessage(&m)) pending_.push_back(m);
    InitInput();
    for (const platform::Message& p : pending_) FilterInputMessage(p);
    pending_.clear();
    PollInputDevices();
    Drain();
  }

  // Runs frame ticks, taking what each one queued.
  void RunFrames(uint32_t frames, bool drain = true) {
    for (uint32_t ran = 0; ran < frames;) {
      platform::Message m;
      if (platform::PollMessage(&m)) {
        lastConsumed = FilterInputMessage(m);
        continue;
      }
      ++ran;
      PollInputDevices();
      if (drain) Drain();
    }
  }

  void Drain() {
    while (InputEvent* e = PopInputEvent()) {
      events.push_back({platform::FramesRun(), *e});
      ReleaseInputEvent(e);
    }
  }

  // The events taken, without the joystick's axis records (reported on every poll).
  std::vector<InputEvent> Taken(bool withAxes = false) const {
    std::vector<InputEvent> out;
    for (const QueuedEvent& q : events)
      if (withAxes || (q.event.code & 0xFFFFF000u) != kEventJoyAxis) out.push_back(q.event);
    return out;
  }

  TempFolder dir_{"vorel_input"};
  std::filesystem::path cwd_;
  std::vector<platform::Message> pending_;
  std::vector<QueuedEvent> events;
  int32_t lastConsumed = 0;
};
