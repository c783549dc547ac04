// The installation's settings: the values the game keeps under registry keys such as
// "Software\Ostrel\Vorel II", stored in a text file in the install folder.
//
// File format (settings.cfg): UTF-8 text, one entry a line; "#" starts a comment line;
// "[KEY]" opens the values of a key; "name=value" sets a value of the open key.
// Key and value names are matched without regard to case; values keep their spaces.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class Settings {
 public:
  static constexpr const char* kFileName = "settings.cfg";
  static constexpr const char* kGameKey = "Software\\Ostrel\\Vorel II";
  static constexpr const char* kMultiplayerKey = "Software\\Ostrel\\Vorel II Multiplayer";

  // Parses settings text; false with "LINE: problem" in *error on a malformed line, the values
  // then as they were.
  bool Parse(std::string_view text, std::string* error);
  std::string Format() const;
  // Reads a file; a missing file gives empty settings and true. False with *error on a bad file.
  bool Load(const std::string& path, std::string* error);
  // Writes to a new file and renames it over path, so a crash never leaves half a file.
  bool Save(const std::string& path, std::string* error) const;

  std::optional<std::string> Get(std::string_view key, std::string_view name) const;
  void Set(std::string_view key, std::string_view name, std::string_view value);

  // The settings of the install folder: settings.cfg in the current folder, read on first use
  // (the program makes its own folder current first). A bad file is reported once on stderr
  // and read as empty, as a missing key would be.
  static const Settings& Current();
  static void ResetForTest();

 private:
  bool ParseInto(std::string_view text, std::string* error);
  // Kept in file order for Format, and found through maps of the folded names, so a large file
  // loads in one pass.
  struct Key {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
    std::unordered_map<std::string, size_t> byName;
  };
  std::vector<Key> keys_;
  std::unordered_map<std::string, size_t> keyByName_;
};

}  // namespace platform
