/*
 * Turns settings text into keys with named values and back. Load reads a file and hands it to
 * Parse, which feeds Set line by line through ParseInto; Format walks the keys in stored order and
 * Save writes that text. Get and Set find entries by folded names through maps that hold vector
 * indices, so map and vector must grow together. Current keeps one process-wide set, filled on the
 * first call.
 */
#include "platform/settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/case_fold.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace platform {
namespace {


// The carriage return is stripped at the end only, so lines ending in CRLF read like plain ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool Settings::Parse(std::string_view text, std::string* error) {
  // Read into a fresh set, so that a refused text leaves the values as they were.
  Settings parsed;
  if (!parsed.ParseInto(text, error)) return false;
  *this = std::move(parsed);
  return true;
}

bool Settings::ParseInto(std::string_view text, std::string* error) {
  std::string current;
  bool haveKey = false;
  size_t lineNo = 0, pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = Trim(text.substr(pos, eol - pos));
    // After a last line without a newline this steps past the text's end, which ends the loop.
    pos = eol + 1;
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      std::string_view key = line.size() >= 2 ? Trim(line.substr(1, line.size() - 2)) : std::string_view();
      if (line.back() != ']' || key.empty()) {
        if (error) *error = std::to_string(lineNo) + ": a key line is [KEY]";
        return false;
      }
      // Only the name is remembered here; Set makes the key with its first value, so a [KEY] with
      // no values does not come back out of Format.
      current = std::string(key);
      haveKey = true;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) {
      if (error) *error = std::to_string(lineNo) + ": expected name=value";
      return false;
    }
    if (!haveKey) {
      if (error) *error = std::to_string(lineNo) + ": a value before the first [KEY] line";
      return false;
    }
    // The first = splits the line: "a=b=c" sets a to "b=c", and "a=" sets an empty value.
    Set(current, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return true;
}

std::string Settings::Format() const {
  std::string out = "# Vorel II settings: the values of each [key], one name=value a line.\n";
  for (const Key& k : keys_) {
    out += "\n[" + k.name + "]\n";
    for (auto& [name, value] : k.values) out += name + "=" + value + "\n";
  }
  return out;
}

bool Settings::Load(const std::string& path, std::string* error) {
  // Cleared first, so a missing, refused or malformed file leaves the set empty instead of keeping
  // older values.
  keys_.clear();
  keyByName_.clear();
  std::string text, why;
  switch (ReadRegularFile(path, kMaxTextFileBytes, &text, &why)) {
    case ReadResult::Missing: return true;
    case ReadResult::Refused:
      if (error) *error = why;
      return false;
    case ReadResult::Read: break;
  }
  if (!Parse(text, &why)) {
    if (error) *error = path + ":" + why;
    return false;
  }
  return true;
}

bool Settings::Save(const std::string& path, std::string* error) const {
  const std::string text = Format();
  return ReplaceFile(path, text.data(), text.size(), error);
}

std::optional<std::string> Settings::Get(std::string_view key, std::string_view name) const {
  const auto k = keyByName_.find(FoldedCopy(key));
  if (k == keyByName_.end()) return std::nullopt;
  const Key& found = keys_[k->second];
  const auto v = found.byName.find(FoldedCopy(name));
  if (v == found.byName.end()) return std::nullopt;
  return found.values[v->second].second;
}

// try_emplace is given the current vector size, the index a new entry is about to take: the third
// key gets 2. A repeated name keeps its first spelling and place and takes the latest value.
void Settings::Set(std::string_view key, std::string_view name, std::string_view value) {
  auto [k, newKey] = keyByName_.try_emplace(FoldedCopy(key), keys_.size());
  if (newKey) keys_.push_back(Key{std::string(key), {}, {}});
  Key& found = keys_[k->second];
  auto [v, newName] = found.byName.try_emplace(FoldedCopy(name), found.values.size());
  if (newName)
    found.values.emplace_back(std::string(name), std::string(value));
  else
    found.values[v->second].second = std::string(value);
}

namespace {
struct CurrentSettings {
  bool loaded = false;
  Settings settings;
};
CurrentSettings& Cur() {
  static CurrentSettings c;
  return c;
}
}  // namespace

const Settings& Settings::Current() {
  CurrentSettings& c = Cur();
  if (!c.loaded) {
    c.loaded = true;
    std::string error;
    // Found without regard to case, as the game finds its other files.
    std::string host;
    if (ResolvePath(kFileName, &host) == PathKind::Missing) host = kFileName;
    if (!c.settings.Load(host, &error)) {
      std::fprintf(stderr, "settings: %s (using the defaults)\n", error.c_str());
      c.settings = Settings{};
    }
  }
  return c.settings;
}

// The shared object is emptied in place, so references from Current stay valid and the next call
// reads the file again.
void Settings::ResetForTest() { Cur() = CurrentSettings{}; }

}  // namespace platform
