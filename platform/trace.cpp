/*
 * Holds the process-wide topic list and output stream, and silences stderr for a scope.
 * SetTraceTopics rebuilds the list together with the flag that TraceEnabled tests before searching
 * it. Trace checks no topic itself, so callers ask TraceEnabled first.
 */
#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {
std::vector<std::string>& Topics() {
  static std::vector<std::string> topics;
  return topics;
}
std::FILE* g_stream = nullptr;
}  // namespace

namespace trace_detail {
bool g_anyTopic = false;

bool Listed(std::string_view topic) {
  for (const std::string& t : Topics())
    if (t == topic) return true;
  return false;
}
}  // namespace trace_detail

void SetTraceStream(std::FILE* stream) { g_stream = stream; }

void SetTraceTopics(std::string_view commaList) {
  Topics().clear();
  size_t pos = 0;
  // For "a, b" pos goes 0, 2, 5: the last entry finds no comma, so pos passes the size, 4, and the
  // loop ends.
  while (pos <= commaList.size()) {
    size_t comma = commaList.find(',', pos);
    if (comma == std::string_view::npos) comma = commaList.size();
    std::string_view t = commaList.substr(pos, comma - pos);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty()) Topics().emplace_back(t);
    pos = comma + 1;
  }
  trace_detail::g_anyTopic = !Topics().empty();
}

void Trace(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::FILE* out = g_stream != nullptr ? g_stream : stderr;
  std::vfprintf(out, format, ap);
  va_end(ap);
  std::fputc('\n', out);
}

QuietStderrUnlessTraced::QuietStderrUnlessTraced(std::string_view topic) {
  if (TraceEnabled(topic)) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // Text buffered earlier still reaches the real stderr.
  std::fflush(stderr);
  // The copy takes descriptor 3 or above, never a standard stream's number.
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(null, STDERR_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(null);
}

QuietStderrUnlessTraced::~QuietStderrUnlessTraced() {
  if (saved_ < 0) return;
  // Flushed before the restore, so text still buffered is dropped too.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace platform
