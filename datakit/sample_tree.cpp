// Build step 200: the install tree's folders, the string tables and the default preferences.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "services/little_endian.h"
#include "services/record_layout.h"
#include "datakit/datakit.h"
#include "datakit/sample_tree.h"
#include "datakit/record_file_writer.h"
#include "datakit/string_table_writer.h"
#include "services/pref_table.h"
#include "platform/path_resolver.h"

namespace datakit {

// Lays out an install tree under an output folder: the game's folders, a disc folder with
// sub-folders of its own, the compiled string tables and a default preference file. The build step
// makes the folders first, because the tables and preferences are then written into the data
// folder. Each helper reports its own failure through Fail and returns false, and the step stops
// at the first one.
const std::vector<std::string>& InstallFolders() {
  static const std::vector<std::string> folders = {
      "Data", "Data\\Simpatch", "Data\\Shellpat", "Data\\Multi", "UserData", "Campaign", "Single", "Paint",
      "Data\\Video",
  };
  return folders;
}

const std::vector<std::string>& CdFolders() {
  static const std::vector<std::string> folders = {"Data", "Single", "Data\\Video"};
  return folders;
}

// Walks the path one part at a time, so missing parents are made on the way: "Data\Video" gives
// "data", then "data/video". The root itself is not created and must exist. *made is set only on
// success and may be null when the caller does not need the path.
bool MakeGameFolder(const std::filesystem::path& root, const std::string& gamePath, std::filesystem::path* made) {
  // Folders are made in lower case, as every step spells them ("data"); one that exists in
  // another case is used, not doubled.
  std::filesystem::path cur = root;
  size_t i = 0;
  // With <= the loop also ends cleanly on a path that closes with a backslash: the last part is
  // then empty and skipped, as is the gap between two backslashes.
  while (i <= gamePath.size()) {
    size_t j = gamePath.find('\\', i);
    if (j == std::string::npos) j = gamePath.size();
    std::string part = gamePath.substr(i, j - i);
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    i = j + 1;
    if (part.empty()) continue;
    std::string host;
    if (platform::ResolvePath((cur / part).string(), &host) == platform::PathKind::Folder) {
      // Takes the spelling found on disk, so later parts are looked up under the real folder.
      cur = host;
      continue;
    }
    cur /= part;
    std::error_code ec;
    std::filesystem::create_directory(cur, ec);
    if (ec) {
      Fail("cannot create " + cur.string() + ": " + ec.message());
      return false;
    }
  }
  if (made) *made = cur;
  return true;
}

bool CompileStringTables(const std::filesystem::path& dataFolder) {
  std::error_code ec;
  std::vector<std::filesystem::path> sources;
  for (auto& e : std::filesystem::directory_iterator(StringSourceDir(), ec))
    if (e.path().extension() == ".txt") sources.push_back(e.path());
  // A folder that cannot be opened gives an empty iteration, so the error shows up only here,
  // after the loop.
  if (ec) {
    Fail("cannot list " + StringSourceDir().string() + ": " + ec.message());
    return false;
  }
  for (const auto& src : sources) {
    std::string error;
    if (!CompileStringTable(src, dataFolder / (src.stem().string() + ".dat"), &error)) {
      Fail(error);
      return false;
    }
  }
  return true;
}

// The file is a single record of a default-constructed PrefTable, so changing that type's defaults
// changes what is written here.
bool WriteDefaultPrefs(const std::filesystem::path& path) {
  PrefTable defaults;
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, defaults);
  std::string error;
  if (!WritePlayerFile(path, bytes, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

namespace {

bool WriteSampleTree(const std::filesystem::path& out) {
  for (const std::string& f : InstallFolders())
    if (!MakeGameFolder(out, f, nullptr)) return false;
  std::filesystem::path cd;
  if (!MakeGameFolder(out, kCdFolderName, &cd)) return false;
  for (const std::string& f : CdFolders())
    if (!MakeGameFolder(cd, f, nullptr)) return false;

  // The folder exists by now; this call is made for its path as spelled on disk.
  std::filesystem::path data;
  if (!MakeGameFolder(out, "Data", &data)) return false;
  if (!CompileStringTables(data)) return false;
  return WriteDefaultPrefs(data / "voprefs.dat");
}

}  // namespace

DATAKIT_BUILD_STEP(200, "string tables and preferences", WriteSampleTree);

}  // namespace datakit
