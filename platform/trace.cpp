#include "platform/trace.h"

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

void SetTraceStream(std::FILE* stream) { g_stream = stream; }

void SetTraceTopics(std::string_view commaList) {
  Topics().clear();
  size_t pos = 0;
  while (pos <= commaList.size()) {
    size_t comma = commaList.find(',', pos);
    if (comma == std::string_view::npos) comma = commaList.size();
    std::string_view t = commaList.substr(pos, comma - pos);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty()) Topics().emplace_back(t);
    pos = comma + 1;
  }
}

bool TraceEnabled(std::string_view topic) {
  for (const std::string& t : Topics())
    if (t == topic) return true;
  return false;
}

void Trace(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::FILE* out = g_stream != nullptr ? g_stream : stderr;
  std::vfprintf(out, format, ap);
  va_end(ap);
  std::fputc('\n', out);
}

}  // namespace platform
