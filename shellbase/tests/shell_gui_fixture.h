// A GUI manager that knows the shell's control types, on the stepped clock, painted with a zero
// origin into a recording surface: the shared fixture of the shell widget tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "shellbase/shell_gui_types.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/stepped_clock.h"

namespace gui_harness {

class ShellGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    stepped_clock::Start();
    RegisterShellGuiTypes();
    manager = std::make_unique<GUIManager>();
  }
  void TearDown() override {
    manager.reset();
    stepped_clock::Stop();
    GuiTest::TearDown();
  }
  // A top-level control or a dialog of type T that reports to the logging callback.
  template <class T>
  T* MakeControl(int32_t id, ScreenRect r) {
    GUIDescription d = Describe(id, r, T::kType);
    d.callback = LoggingCallback;
    auto* made = dynamic_cast<T*>(manager->CreateControl(d));
    EXPECT_NE(made, nullptr);
    return made;
  }
  template <class T>
  T* MakeDialog(int32_t id, ScreenRect r, uint32_t style = kGuiVisible, GUIDialog* parent = nullptr) {
    GUIDescription d = Describe(id, r, T::kType, parent, style);
    d.callback = LoggingCallback;
    auto* made = dynamic_cast<T*>(manager->CreateDialog(d));
    EXPECT_NE(made, nullptr);
    return made;
  }
  void Paint() {
    const ScreenRect origin{};
    manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(&surface), AsArg(&origin));
  }

  std::unique_ptr<GUIManager> manager;
  RecordingSurface surface;
};

}  // namespace gui_harness
