/*
 * Checks that help pages keyed by signed 32-bit topic numbers survive writing and parsing, that
 * carriage returns are dropped, and that malformed input is refused with the page map left empty.
 */
#include "platform/help_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Parse(const std::string& s, std::map<int32_t, platform::HelpPage>* pages) {
  return platform::ParseHelpFile(reinterpret_cast<const uint8_t*>(s.data()), s.size(), pages);
}

TEST(HelpFile, WriteThenParseGivesThePagesBack) {
  std::map<int32_t, platform::HelpPage> in = {
      {-1, {"Negative", "a\n"}}, {0, {"Contents", "line one\nline two\n"}}, {619, {"", ""}}, {43, {"Main menu", "x"}}};
  std::map<int32_t, platform::HelpPage> out;
  ASSERT_TRUE(Parse(platform::WriteHelpFile(in), &out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].title, "Contents");
  EXPECT_EQ(out[0].text, "line one\nline two\n");
  // Page 43 went in without a final newline and comes back with one.
  EXPECT_EQ(out[43].text, "x\n");
  EXPECT_EQ(out[619].title, "");
  EXPECT_EQ(out[-1].title, "Negative");
}

TEST(HelpFile, CarriageReturnsAreDropped) {
  std::map<int32_t, platform::HelpPage> out;
  ASSERT_TRUE(Parse("VORELHELP 1\r\n#topic 5 Five\r\nbody\r\n", &out));
  EXPECT_EQ(out[5].title, "Five");
  EXPECT_EQ(out[5].text, "body\n");
}

TEST(HelpFile, RefusesWhatIsNotAHelpFile) {
  const char* bad[] = {
      "",
      "VORELHELP 2\n#topic 1 x\n",
      "#topic 1 x\n",
      "VORELHELP 1\n#topic x\n",
      "VORELHELP 1\n#topic 99999999999 big\n",
      "VORELHELP 1\n#topic 2147483648 big\n",
      "VORELHELP 1\n#topic 3x title\n",
      "VORELHELP 1\n#topic 1 a\n#topic 1 b\n",
  };
  for (const char* s : bad) {
    // The stale page 7 makes the emptiness check prove that a refused parse clears the map.
    std::map<int32_t, platform::HelpPage> out = {{7, {}}};
    EXPECT_FALSE(Parse(s, &out)) << s;
    EXPECT_TRUE(out.empty());
  }
  std::map<int32_t, platform::HelpPage> out;
  // The explicit length, 12 header bytes plus 13 topic bytes, keeps the embedded NUL, where the
  // literal alone would end.
  const std::string withNul("VORELHELP 1\n#topic 1 a\0b\n", 25);
  EXPECT_FALSE(Parse(withNul, &out));
  // The lowest 32-bit number is accepted, though 2147483648, one past the highest, is refused
  // above.
  EXPECT_TRUE(Parse("VORELHELP 1\n#topic -2147483648 low\n", &out));
  EXPECT_EQ(out.begin()->first, INT32_MIN);
}

}  // namespace
