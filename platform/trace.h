// Diagnostic lines on stderr by topic: VOREL_TRACE=rooms,... (see README for the topics).
#pragma once
#include <cstdio>
#include <string_view>

namespace platform {

namespace trace_detail {
extern bool g_anyTopic;  // whether the topic list has any entry
bool Listed(std::string_view topic);
}  // namespace trace_detail
// Inline with the empty list's answer first: the renderers ask for every polygon they hand on.
inline bool TraceEnabled(std::string_view topic) { return trace_detail::g_anyTopic && trace_detail::Listed(topic); }
// Prints one line (a newline is added).
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where the lines go: stderr unless a tool sends them elsewhere (null is stderr again).
void SetTraceStream(std::FILE* stream);
// Replaces the topic list (Init reads VOREL_TRACE; tests call this).
void SetTraceTopics(std::string_view commaList);

// While it lives, what anything writes on stderr goes nowhere, unless the topic is traced: for
// the libraries that print their own messages there (a sound library probing for devices).
class QuietStderrUnlessTraced {
 public:
  explicit QuietStderrUnlessTraced(std::string_view topic);
  ~QuietStderrUnlessTraced();
  QuietStderrUnlessTraced(const QuietStderrUnlessTraced&) = delete;
  QuietStderrUnlessTraced& operator=(const QuietStderrUnlessTraced&) = delete;

 private:
  int saved_ = -1;  // stderr as it was, while quietened
};

}  // namespace platform
