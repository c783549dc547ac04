/*
 * Reads and writes the paged help text. Parsing goes line by line: the first line must match the
 * magic, then each topic line starts a page that collects the lines below it. Pages gather in a
 * local map and reach the caller only when the whole file has passed.
 */
#include "platform/help_file.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

bool ParseTopicNumber(std::string_view s, int32_t* out, size_t* used) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  const size_t digits = i;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Checked at each digit so v cannot overflow. 2147483648 itself must pass here for
    // "-2147483648" to work; the range check below refuses it without the minus.
    if (v > 2147483648LL) return false;
    ++i;
  }
  if (i == digits) return false;
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  *used = i;
  return true;
}

}  // namespace

bool ParseHelpFile(const uint8_t* data, size_t size, std::map<int32_t, HelpPage>* pages) {
  pages->clear();
  if (!data || size > kMaxHelpFileSize) return false;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.find('\0') != std::string_view::npos) return false;
  std::map<int32_t, HelpPage> result;
  HelpPage* current = nullptr;
  size_t pos = 0;
  bool first = true;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // A last line without "\n" still counts; pos then passes the end and stops the loop.
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kHelpFileMagic) return false;
      first = false;
      continue;
    }
    constexpr std::string_view kTopic = "#topic ";
    if (line.substr(0, kTopic.size()) == kTopic) {
      std::string_view rest = line.substr(kTopic.size());
      int32_t topic = 0;
      size_t used = 0;
      if (!ParseTopicNumber(rest, &topic, &used)) return false;
      rest = rest.substr(used);
      // "#topic 4" gives an empty title, "#topic 4x" is refused.
      if (!rest.empty() && rest[0] != ' ') return false;
      if (!rest.empty()) rest.remove_prefix(1);
      if (result.count(topic)) return false;
      current = &result[topic];
      current->title = std::string(rest);
      continue;
    }
    // Lines between the magic and the first topic line are dropped.
    if (current) {
      current->text.append(line);
      current->text.push_back('\n');
    }
  }
  // Still set only when the file was empty. The magic alone succeeds with no pages, so callers
  // must check for that.
  if (first) return false;
  *pages = std::move(result);
  return true;
}

std::string WriteHelpFile(const std::map<int32_t, HelpPage>& pages) {
  std::string out = std::string(kHelpFileMagic) + "\n";
  for (const auto& [topic, page] : pages) {
    out += "#topic " + std::to_string(topic) + " " + page.title + "\n";
    out += page.text;
    // The next topic line must start a line of its own.
    if (!page.text.empty() && page.text.back() != '\n') out += "\n";
  }
  return out;
}

}  // namespace platform
