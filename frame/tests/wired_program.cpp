// Frame tests run against the program as WireProgram wires it.
#include <gtest/gtest.h>

#include "frame/program_wiring.h"

namespace {
class WiredProgram : public ::testing::Environment {
 public:
  void SetUp() override { WireProgram(); }
};
[[maybe_unused]] ::testing::Environment* const g_wired = ::testing::AddGlobalTestEnvironment(new WiredProgram);
}  // namespace
