// The leak checker's suppressions cover the system's libraries only: a leak of our own code is
// still found with them in force, as the test runs and the CI runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Hidden from the checker while the test wants it leaked, then freed, so the run's own end-of-run
// check stays clean.
volatile uintptr_t g_hidden = 0;
constexpr uintptr_t kMask = 0x5A5A5A5A5A5A5A5Au;

__attribute__((noinline)) void LeakOne() {
  char* p = new char[48];
  p[0] = 1;
  g_hidden = reinterpret_cast<uintptr_t>(p) ^ kMask;
}

TEST(LeakCheck, OurOwnLeakIsFoundWithTheSuppressionsInForce) {
  // ctest and test.sh give the suppression file; a test program started by hand may not have it.
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) GTEST_SKIP() << "LSAN_OPTIONS is not set (ctest sets it)";
  const std::string opts = options;
  const size_t at = opts.find("suppressions=");
  ASSERT_NE(at, std::string::npos) << opts;
  const std::string file = opts.substr(at + 13, opts.find(':', at) - (at + 13));
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  // Every entry names a shared library's module, never our code.
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_EQ(line.rfind("leak:lib", 0), 0u) << line;
    EXPECT_NE(line.find(".so"), std::string::npos) << line;
  }
  LeakOne();
  testing::internal::CaptureStderr();
  const int found = __lsan_do_recoverable_leak_check();
  const std::string report = testing::internal::GetCapturedStderr();
  delete[] reinterpret_cast<char*>(g_hidden ^ kMask);
  g_hidden = 0;
  EXPECT_NE(found, 0) << report;
  EXPECT_NE(report.find("LeakOne"), std::string::npos) << report;
}
#endif

}  // namespace
