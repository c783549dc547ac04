/*
 * Checks the printf-style helper that formats into one shared buffer, with its limits on format
 * and result length, and the call that makes memory writable.
 */
#include "services/avar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

TEST(Avar, FormatsIntoOneSharedBuffer) {
  const char* a = avar("%s-%d", "gun", 7);
  EXPECT_STREQ(a, "gun-7");
  const char* b = avar("%04x", 0xbeef);
  // The same address: a returned text holds only until the next call.
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "beef");
}

TEST(Avar, LongFormatGivesTheTooLargeMessage) {
  const std::string fmt(300, 'q');
  const char* r = avar(fmt.c_str(), 0);
  EXPECT_EQ(std::strlen(r), 128u);
  EXPECT_EQ(std::string(r).rfind("AVAR: String too large.", 0), 0u);
  // The message takes 23 characters, so 105 of the format fill it up to 128.
  EXPECT_EQ(std::string(r + 23), std::string(105, 'q'));
  const std::string edge(255, 'e');
  EXPECT_EQ(std::strlen(avar(edge.c_str(), 0)), 255u);  // 255 still formats
}

TEST(Avar, LongResultIsCutAtTheBuffer) {
  const std::string big(1000, 'z');
  const char* r = avar("<%s>", big.c_str());
  EXPECT_EQ(std::strlen(r), kAvarBufferSize - 1);
  EXPECT_EQ(r[0], '<');
}

TEST(CodePatch, MakeCodeWritableSucceeds) {
  int x = 0;
  EXPECT_NE(MakeCodeWritable(&x, sizeof x), 0);
}

}  // namespace
