// Shape files from text: one line per part, each level of the tree indented two blanks more
// than its parent. The first line is the shape:
//   shape [old] KEYS... sequences=A,B,...     ("old": the integer-form chunk of version 0)
// then parts, KIND KEYS...:
//   list | null | detail sizes=S,... | cell sequence=N cells=C,... |
//   sprite material=M scale=F offset=X,Y squish=0|1 | bsp
// and under a bsp, beside its children, its nodes in order:
//   node NX,NY,NZ COEFFICIENT FRONT BACK [transform=T]   (FRONT, BACK: - nothing, cK child K, nK node K)
// Every part takes id=N radius=R centre=X,Y,Z transform=T (defaults 0, 0, 0,0,0 and -1).
// "#" starts a comment.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class QVShape;

namespace datakit {

// Null with "LINE: problem" in *error; *oldForm tells the chunk to write.
std::unique_ptr<QVShape> ParseShapeSource(std::string_view text, bool* oldForm, std::string* error);
// Source file to ".dts" file; false with *error.
bool CompileShape(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error);
// The sample shapes of the data set (datakit/shapes/NAME.txt to data/NAME.dts).
const char* const* SampleShapes();

}  // namespace datakit
