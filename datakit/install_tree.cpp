// Build step 100: the install tree's data folder and the settings file beside the programs.
#include <filesystem>
#include <string>

#include "datakit/datakit.h"
#include "datakit/sample_tree.h"
#include "datakit/string_table_writer.h"
#include "platform/settings.h"

namespace {

bool WriteInstallTree(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::create_directories(out / "data", ec);
  if (ec) return datakit::Fail("cannot create " + (out / "data").string() + ": " + ec.message()), false;

  // A settings file that is there already is the player's (he may have edited it): kept.
  if (datakit::PlayerFileExists(out / platform::Settings::kFileName)) return true;
  // The work folder is the install folder, the disc is its "cd" folder; language 1033 is English.
  platform::Settings settings;
  for (const char* key : {platform::Settings::kGameKey, platform::Settings::kMultiplayerKey}) {
    settings.Set(key, "workdir", ".\\");
    settings.Set(key, "cddir", std::string(".\\") + datakit::kCdFolderName + "\\");
    settings.Set(key, "language", "1033");
    settings.Set(key, "version", "1.0");
  }
  std::string error;
  if (!settings.Save((out / platform::Settings::kFileName).string(), &error))
    return datakit::Fail("cannot write the settings: " + error), false;
  return true;
}

}  // namespace

DATAKIT_BUILD_STEP(100, "folders and settings", WriteInstallTree);
