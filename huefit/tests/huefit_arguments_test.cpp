/*
 * Feeds argument lists to ParseHuefitArguments and compares the three resulting paths and the text
 * left in the error stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "huefit/huefit.h"

namespace {

TEST(HuefitArguments, OptionsServeTheNextPlainArgument) {
  // Waiting options are served latest first: in "-O -P first second third" the palette takes
  // "first", the output "second" and the input "third". An option with nothing after it, as in the
  // row ending in "-O", leaves its default.
  struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* output;
    const char* palette;
    const char* errors;
  } cases[] = {
      {{"in.bmp"}, "in.bmp", "", "VOREL.PAL", ""},
      {{"in.bmp", "-O", "out.bmp", "-P", "p.pal"}, "in.bmp", "out.bmp", "p.pal", ""},
      {{"-o", "out.bmp", "-p", "p.pal", "in.bmp"}, "in.bmp", "out.bmp", "p.pal", ""},
      {{"-O", "-P", "first", "second", "third"}, "third", "second", "first", ""},
      {{"a.bmp", "b.bmp"}, "b.bmp", "", "VOREL.PAL", ""},
      {{"-Output", "o.bmp", "-pal", "x.pal", "i.bmp"}, "i.bmp", "o.bmp", "x.pal", ""},
      {{"-X", "i.bmp"}, "i.bmp", "", "VOREL.PAL", "Unknown option \"-X\" (ignored)\n"},
      {{"-", "-zz", "i.bmp", "-O"}, "i.bmp", "", "VOREL.PAL",
       "Unknown option \"-\" (ignored)\nUnknown option \"-zz\" (ignored)\n"},
      {{"-P", "game.pal"}, "", "", "game.pal", ""},
      {{"-O", "o.bmp", "-O", "p.bmp", "i.bmp"}, "i.bmp", "p.bmp", "VOREL.PAL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::ostringstream err;
    const HuefitPaths p = ParseHuefitArguments(c.args, err);
    EXPECT_EQ(p.input, c.input);
    EXPECT_EQ(p.output, c.output);
    EXPECT_EQ(p.palette, c.palette);
    EXPECT_EQ(err.str(), c.errors);
  }
}

TEST(HuefitArguments, LongPathsAreKeptWhole) {
  // At 304 characters the name is longer than the 260 of Windows' MAX_PATH, so cutting it to a
  // buffer of that size would fail here.
  const std::string longName = std::string(300, 'a') + ".bmp";
  std::ostringstream err;
  EXPECT_EQ(ParseHuefitArguments({longName}, err).input, longName);
}

}  // namespace
