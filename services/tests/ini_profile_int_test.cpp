/*
 * Checks how a value's text becomes a 32-bit integer and when the caller's default is returned
 * instead.
 */
#include "services/ini_file.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(IniFileProfileInt, ReadsTheLeadingNumberAsTheProfileCallsDo) {
  IniFile ini;
  ini.Parse("[S]\nplain=42\nsuffix=12abc\nnone=abc\nempty=\nneg=-7\nplus=+8\nbig=99999999999\nsmall=-99999999999\n"
            "blank=  5\n",
            nullptr);
  struct Case {
    const char* key;
    int32_t expected;
  };
  // A key that is present but has no leading number gives 0; a missing key or section gives 77.
  // Numbers too large stop at the limits.
  const Case cases[] = {{"plain", 42}, {"suffix", 12},           {"none", 0},  {"empty", 0},
                        {"neg", -7},   {"plus", 8},              {"big", INT32_MAX}, {"small", INT32_MIN},
                        {"blank", 5},  {"missing", 77}};
  for (const Case& c : cases) EXPECT_EQ(ini.GetProfileInt("s", c.key, 77), c.expected) << c.key;
  EXPECT_EQ(ini.GetProfileInt("Other", "plain", 77), 77);
}

}  // namespace
