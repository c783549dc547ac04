// Material lists from text: one line per material,
//   TYPE SHADING COLOUR FLAGS ORIENTATION [TEXTURE]
// TYPE null|palette|rgb|texture (a null line may stop after its type); SHADING unlit|flat|smooth;
// COLOUR a palette index 0-255 (palette), R,G,B of 0-255 each (rgb), or "-"; FLAGS "-" or a
// comma list of transparent, translucent, perspective; ORIENTATION 0-7; TEXTURE the texture's
// file name (texture materials only). A line "row" starts the next detail level; every row
// holds as many materials as the first. "#" starts a comment.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class QVMaterialList;

namespace datakit {

// Null with "LINE: problem" in *error.
std::unique_ptr<QVMaterialList> ParseMaterialSource(std::string_view text, std::string* error);
// Source file to ".dml" file; false with *error.
bool CompileMaterialList(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error);

// The sample lists of the data set (datakit/materials/NAME.txt to data/NAME.dml).
const char* const* SampleMaterialLists();

}  // namespace datakit
