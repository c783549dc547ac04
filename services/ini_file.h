// Profile (ini) files: "[section]" lines open a section, "key=value" lines fill it, ";" starts a
// comment line. Sections and keys are found without regard to case; the first of a name wins.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

class IniFile {
 public:
  // Reads the text; a line that is none of the above is skipped, with "LINE: problem" added to
  // *warnings.
  void Parse(std::string_view text, std::vector<std::string>* warnings);
  // False when the file cannot be read (it then holds nothing).
  bool Load(const std::string& hostPath, std::vector<std::string>* warnings);
  std::string Format() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The value as a whole number (leading blanks and a sign allowed); the default when the key
  // is missing, and also when the value is no number, with a warning then.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback,
                 std::vector<std::string>* warnings) const;
  // The value read the way the platform's profile calls read one: the default when the key is
  // missing; otherwise the leading whole number ("12abc" is 12, blanks and a sign allowed), 0
  // when the value starts with no number, saturated to the 32-bit range.
  int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t fallback) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  // The section of a name (folded to lower case), or null; and one made when missing.
  Section* Find(std::string_view name);
  const Section* Find(std::string_view name) const;
  Section& FindOrAdd(std::string_view name);

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> index_;  // folded name -> place in sections_
};
