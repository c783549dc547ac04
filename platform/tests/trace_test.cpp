#include <gtest/gtest.h>

#include <string_view>

#include "platform/trace.h"

namespace {

// Each list is set in turn, so a later one must drop what an earlier one named (an emptied list
// in particular, which the quick check answers alone).
TEST(TraceTopics, EachListReplacesTheOneBefore) {
  struct Case {
    std::string_view list;
    std::string_view topic;
    bool enabled;
  };
  const Case cases[] = {
      {"sky,daylight", "sky", true},   {"sky,daylight", "daylight", true}, {"sky,daylight", "sk", false},
      {" paint , prop ", "prop", true}, {" paint , prop ", "paint", true},  {"paint,,", "", false},
      {"", "paint", false},             {",", "", false},                   {"submit", "submit", true},
      {"", "submit", false},
  };
  for (const Case& c : cases) {
    platform::SetTraceTopics(c.list);
    EXPECT_EQ(platform::TraceEnabled(c.topic), c.enabled) << "list '" << c.list << "' topic '" << c.topic << "'";
  }
  platform::SetTraceTopics("");
}

}  // namespace
