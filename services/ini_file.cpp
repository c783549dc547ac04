/*
 * Holds an ini text as sections in file order, plus an index from folded name to position, so
 * lookups ignore case. Parse fills both, Get finds a value through them, and GetInt and
 * GetProfileInt convert what Get returns, one strictly and one leniently. Format writes the
 * sections back, without the comments and skipped lines, which Parse does not keep.
 */
#include "services/ini_file.h"

#include <cctype>
#include <charconv>

#include "platform/file.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Makes the keys of index_. Adding and finding must both go through it, or a section spelled in
// another case would be missed.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lines longer than this are not settings anyone wrote.
constexpr size_t kMaxLine = 4096;

}  // namespace

IniFile::Section* IniFile::Find(std::string_view name) {
  const auto it = index_.find(Folded(name));
  // The pointer leads into sections_, so it holds only until a section is added or the file is
  // parsed again.
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::Find(std::string_view name) const {
  const auto it = index_.find(Folded(name));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::FindOrAdd(std::string_view name) {
  // One lookup a section line: a file of many sections loads in time in proportion to its length.
  const auto [it, added] = index_.try_emplace(Folded(name), sections_.size());
  // try_emplace has already stored sections_.size() as the place, so the push must come before
  // anything else grows the vector. The section keeps the spelling it was first seen with; a later
  // "[VIDEO]" after "[Video]" reopens the same one.
  if (added) sections_.push_back(Section{std::string(name), {}});
  return sections_[it->second];
}

void IniFile::Parse(std::string_view text, std::vector<std::string>* warnings) {
  sections_.clear();
  index_.clear();
  // Stays valid through the loop because sections_ grows only in FindOrAdd, whose result replaces
  // it at once.
  Section* open = nullptr;
  size_t lineNo = 0;
  auto warn = [&](const std::string& why) {
    if (warnings) warnings->push_back(std::to_string(lineNo) + ": " + why);
  };
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    // A last line without a newline gives npos, and the emptied text then ends the loop. A
    // carriage return before the newline goes with Trim.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++lineNo;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (raw.size() > kMaxLine) {
      warn("line too long, skipped");
      continue;
    }
    if (line.front() == '[') {
      // A lone "[" fails here, since its last character is not "]". The name below is therefore
      // cut from at least two characters, and size() - 2 cannot wrap.
      if (line.back() != ']') {
        warn("a section line is \"[name]\"");
        open = nullptr;  // keys after a broken header belong to no section
        continue;
      }
      std::string_view name = Trim(line.substr(1, line.size() - 2));
      open = nullptr;
      if (name.empty()) {
        warn("a section needs a name");
        continue;
      }
      open = &FindOrAdd(name);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) {
      warn("neither \"[section]\" nor \"key=value\"");
      continue;
    }
    if (!open) {
      warn("\"key=value\" outside a section");
      continue;
    }
    // Splits at the first "=", so "a = b=c" stores "b=c" under "a". Repeated keys are all stored,
    // and Get returns the first.
    open->values.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
  }
}

bool IniFile::Load(const std::string& hostPath, std::vector<std::string>* warnings) {
  // Cleared before reading, so a failed load leaves no settings from an earlier file.
  sections_.clear();
  index_.clear();
  std::string text;
  if (platform::ReadRegularFile(hostPath, platform::kMaxTextFileBytes, &text) != platform::ReadResult::Read)
    return false;
  Parse(text, warnings);
  return true;
}

std::string IniFile::Format() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& [k, v] : s.values) out += k + "=" + v + "\r\n";
  }
  return out;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (s == nullptr) return std::nullopt;
  for (const auto& [k, v] : s->values)
    if (SameName(k, key)) return v;
  return std::nullopt;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback,
                        std::vector<std::string>* warnings) const {
  std::optional<std::string> v = Get(section, key);
  if (!v) return fallback;
  std::string_view s = *v;
  // from_chars takes a minus sign but not a plus, so the plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
  // The whole value must be used up: "12abc" stops early and "3000000000" does not fit 32 bits, so
  // both give the fallback.
  if (ec != std::errc() || end != s.data() + s.size()) {
    if (warnings) warnings->push_back(std::string(key) + "=" + *v + " is not a number");
    return fallback;
  }
  return n;
}

int32_t IniFile::GetProfileInt(std::string_view section, std::string_view key, int32_t fallback) const {
  std::optional<std::string> v = Get(section, key);
  if (!v) return fallback;
  std::string_view s = *v;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // The cap is one above INT32_MAX so that "-2147483648" still comes out exactly. It also keeps
    // n * 10 far from the 64-bit limit however many digits follow.
    if (n > int64_t{INT32_MAX} + 1) n = int64_t{INT32_MAX} + 1;  // past this it saturates anyway
  }
  if (negative) n = -n;
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

// Creates the section when it is missing. An existing key keeps its spelling and place, and only
// its first occurrence changes.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* open = &FindOrAdd(section);
  for (auto& [k, v] : open->values)
    if (SameName(k, key)) {
      v = value;
      return;
    }
  open->values.emplace_back(std::string(key), std::string(value));
}
