// String tables from text sources: one "id<TAB>text" a line; "#" starts a comment line; in the
// text, \n is a newline, \t a tab and \\ a backslash. Ids are decimal or 0x hexadecimal.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/string_table.h"

namespace datakit {

using ::StringEntry;

// False with "LINE: problem" in *error on a malformed line, a duplicate id or a text longer
// than the 159 characters a record holds.
bool ParseStringSource(std::string_view source, std::vector<StringEntry>* entries, std::string* error);

// Compiles a source file into a table file; false with *error.
bool CompileStringTable(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error);

// Where the string sources of the sample data live (datakit/strings, one file per table).
std::filesystem::path StringSourceDir();

// Writes a file whole: a new file beside it, renamed over it when complete.
bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error);
// The same for a file the player owns once it exists (preferences, key maps, settings he edited):
// one that is there already is kept as it is.
// True when a file of that name is there in any case ("VOPREFS.DAT" for voprefs.dat).
bool PlayerFileExists(const std::filesystem::path& path);
bool WritePlayerFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace datakit
