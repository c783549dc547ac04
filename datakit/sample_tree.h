// The install tree the game looks for its data in, as datakit lays it out.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace datakit {

// The folder beside the work folder that stands for the game disc.
inline constexpr const char* kCdFolderName = "cd";

// Sub-folders of the work folder and of the CD folder, as game paths.
const std::vector<std::string>& InstallFolders();
const std::vector<std::string>& CdFolders();

// Creates a folder given as a game path under root (new parts in lower case), reusing any part
// that exists in another case.
bool MakeGameFolder(const std::filesystem::path& root, const std::string& gamePath, std::filesystem::path* made);

// Compiles every string source into dataFolder (NAME.txt becomes NAME.dat).
bool CompileStringTables(const std::filesystem::path& dataFolder);

// Writes the built-in preference defaults as a preference file.
bool WriteDefaultPrefs(const std::filesystem::path& path);

}  // namespace datakit
