/*
 * Drives CommandTable through Run and Fail with two stub commands: Echo records its arguments in a
 * global and returns 7, Throws raises an exception. The table of cases compares exit codes and the
 * exact stderr text.
 */
#include "commandline/command_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int g_seen = -1;
std::vector<std::string> g_args;

int Echo(const std::vector<std::string>& args) {
  g_args = args;
  return g_seen = 7;
}
int Throws(const std::vector<std::string>&) { throw std::runtime_error("no such file"); }

struct Case {
  std::vector<std::string> argv;
  int code;
  const char* stderrText;  // empty: nothing on stderr
};

TEST(CommandTable, RunsTheNamedCommandAndEndsEveryOtherCallWithOneLineOrTheUsage) {
  commandline::CommandTable table("tool", 1);
  // zeta is added before echo, so the expected usage, with echo first, also proves the sorting.
  table.Add("zeta", "zeta X     the last", Throws);
  table.Add("echo", "echo ARGS  prints them", Echo);
  const Case cases[] = {
      {{"echo", "a", "b"}, 7, ""},
      {{"zeta"}, 1, "tool: zeta: no such file\n"},
      {{"nope"}, 2, "tool: unknown command \"nope\"\nusage: tool COMMAND [ARGS...]\n  tool echo ARGS  prints them\n"
                    "  tool zeta X     the last\n"},
      {{}, 2, "usage: tool COMMAND [ARGS...]\n  tool echo ARGS  prints them\n  tool zeta X     the last\n"},
  };
  for (const Case& c : cases) {
    g_args.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(table.Run(c.argv), c.code) << (c.argv.empty() ? "(none)" : c.argv[0]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
  }
  EXPECT_EQ(g_seen, 7);
}

TEST(CommandTable, ACommandGetsOnlyItsOwnArguments) {
  // A fail code of 2, where the other test uses 1, shows that Fail returns the constructor's
  // number.
  commandline::CommandTable table("tool", 2);
  table.Add("echo", "echo", Echo);
  table.Run({"echo", "x", "--y"});
  EXPECT_EQ(g_args, (std::vector<std::string>{"x", "--y"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(table.Fail("bad line"), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: bad line\n");
}

}  // namespace
