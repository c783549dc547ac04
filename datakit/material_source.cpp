// "datakit dml" and build step 455: material lists from their text sources.
#include "datakit/material_source.h"

#include <sstream>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"
#include "render3d/shapes/material.h"

namespace datakit {
namespace {

// Splits at any white space, so a carriage return at the line's end disappears too; a blank line
// gives no words.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A whole decimal number in [low, high].
bool Number(const std::string& s, int low, int high, int* out) {
  // Four characters at most keep the value at 9999 or less, so the sum cannot overflow. Signs fail
  // the digit test, and the output is left alone on failure.
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Gives the position of the word in the list, and callers use it directly as a type, shading or
// bit number. Reordering a list therefore changes what gets stored. The match is exact, including
// case.
bool Keyword(const std::string& s, std::initializer_list<const char*> names, int* out) {
  int i = 0;
  for (const char* n : names) {
    if (s == n) {
      *out = i;
      return true;
    }
    ++i;
  }
  return false;
}

// Reads the field according to m.type, which must be set beforehand.
bool Colour(const std::string& s, QVMaterial& m, std::string* why) {
  if (m.type == QVMaterial::kPalette) {
    if (Number(s, 0, 255, &m.colorIndex)) return true;
    *why = "a palette material needs a colour index 0-255";
    return false;
  }
  if (m.type == QVMaterial::kRgb) {
    std::istringstream in(s);
    std::string part;
    int n = 0, v = 0;
    while (std::getline(in, part, ',')) {
      if (n == 3 || !Number(part, 0, 255, &v)) break;
      m.rgb[n++] = static_cast<uint8_t>(v);
    }
    if (n == 3 && in.eof() && s.back() != ',') return true;
    *why = "an rgb material needs R,G,B of 0-255 each";
    return false;
  }
  if (s == "-") return true;
  *why = "only palette and rgb materials have a colour (write -)";
  return false;
}

// Sets one bit per word, by its place in the keyword list: "transparent,perspective" gives 1 + 4 =
// 5. Order and repeats make no difference.
bool Flags(const std::string& s, uint32_t* flags, std::string* why) {
  *flags = 0;
  if (s == "-") return true;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, ',');) {
    int k = 0;
    if (!Keyword(part, {"transparent", "translucent", "perspective"}, &k)) {
      *why = "unknown flag \"" + part + "\" (transparent, translucent, perspective)";
      return false;
    }
    *flags |= 1u << k;
  }
  return true;
}

// Needs at least one word. On failure the material may be half filled, and the caller is the one
// to delete it.
bool ParseMaterial(const std::vector<std::string>& w, QVMaterial& m, std::string* why) {
  int v = 0;
  if (!Keyword(w[0], {"null", "palette", "rgb", "texture"}, &v)) {
    *why = "unknown material type \"" + w[0] + "\" (null, palette, rgb, texture)";
    return false;
  }
  m.type = v;
  // A null material may stand as a single word; with more words it must have the full five like
  // the other plain types.
  if (m.type == QVMaterial::kNull && w.size() == 1) return true;
  const size_t wanted = m.type == QVMaterial::kTexture ? 6 : 5;
  if (w.size() != wanted) {
    *why = m.type == QVMaterial::kTexture ? "a texture line is: texture SHADING - FLAGS ORIENTATION NAME"
                                          : "a line is: TYPE SHADING COLOUR FLAGS ORIENTATION";
    return false;
  }
  if (!Keyword(w[1], {"unlit", "flat", "smooth"}, &v)) {
    *why = "unknown shading \"" + w[1] + "\" (unlit, flat, smooth)";
    return false;
  }
  m.shading = v;
  // Flags runs only after Colour has succeeded, so the message belongs to the first bad field.
  if (!Colour(w[2], m, why) || !Flags(w[3], &m.flags, why)) return false;
  if (!Number(w[4], 0, 7, &v)) {
    *why = "the orientation is 0-7";
    return false;
  }
  // Must come after Flags, which clears the value before setting its bits and would wipe the
  // orientation.
  m.flags |= static_cast<uint32_t>(v) << QVMaterial::kOrientationShift;
  if (m.type == QVMaterial::kTexture) {
    // One character of the field is kept for the end zero, hence >= and not >.
    if (w[5].size() >= static_cast<size_t>(kMaterialNameField)) {
      *why = "a texture name has at most " + std::to_string(kMaterialNameField - 1) + " characters";
      return false;
    }
    m.textureName = w[5];
  }
  return true;
}

// Ends in a null pointer because the loop over it has no count; new names go before that.
const char* const kSampleLists[] = {"samples", "terrain", nullptr};

int DmlCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: datakit dml OUT.dml SOURCE.txt");
  std::string error;
  // The command takes the output first, the compiler the source first, so the arguments are
  // swapped here.
  if (!CompileMaterialList(args[1], args[0], &error)) return Fail(error);
  return 0;
}

// Sources come from the source folder fixed at build time, results go under the output folder. The
// first failure ends the step, and lists written before it stay.
bool BuildSampleLists(const std::filesystem::path& out) {
  const std::filesystem::path source = std::filesystem::path(VOREL_DATAKIT_DIR) / "materials";
  for (const char* const* name = kSampleLists; *name; ++name) {
    std::string error;
    if (!CompileMaterialList(source / (std::string(*name) + ".txt"), out / "data" / (std::string(*name) + ".dml"), &error))
      return Fail(error) == 0;
  }
  return true;
}

}  // namespace

// Collects bare pointers row by row and hands them to the list only when the whole text is good.
// Any error goes through the fail lambda, which deletes what was collected and returns null; a
// plain return in between would leak.
std::unique_ptr<QVMaterialList> ParseMaterialSource(std::string_view text, std::string* error) {
  // Starts with one open row, so "row" is a separator and not a heading: two materials, "row", two
  // materials makes a 2 x 2 list, while a leading "row" is an error.
  std::vector<std::vector<QVMaterial*>> rows(1);
  auto fail = [&](int line, const std::string& why) {
    for (auto& r : rows)
      for (QVMaterial* m : r) delete m;
    *error = std::to_string(line) + ": " + why;
    return nullptr;
  };
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counts blank and comment lines too, so that messages match the line in an editor.
    ++number;
    // Cuts at the first # wherever it stands, so a texture name cannot contain one.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "row") {
      if (w.size() != 1) return fail(number, "\"row\" stands alone");
      if (rows.back().empty()) return fail(number, "a row without materials");
      rows.emplace_back();
      continue;
    }
    auto* m = new QVMaterial();
    // Stored before it is parsed, so that fail also deletes a material whose line is bad.
    rows.back().push_back(m);
    std::string why;
    if (!ParseMaterial(w, *m, &why)) return fail(number, why);
  }
  // Catches an empty text and a trailing "row", which the check inside the loop does not see.
  if (rows.back().empty()) return fail(number, rows.size() == 1 ? "no materials" : "the last row has no materials");
  for (const auto& r : rows)
    if (r.size() != rows[0].size()) return fail(number, "every row must hold as many materials as the first");
  auto list = std::make_unique<QVMaterialList>();
  list->materialsPerRow = static_cast<int32_t>(rows[0].size());
  list->rows = static_cast<int32_t>(rows.size());
  // The list now holds the same pointers as rows, so fail must not be called after this: it would
  // delete them under the list.
  for (auto& r : rows) list->materials.insert(list->materials.end(), r.begin(), r.end());
  return list;
}

// The output is written only once parsing and storing have succeeded, so a bad source leaves an
// existing file as it was.
bool CompileMaterialList(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error) {
  std::vector<uint8_t> text;
  if (!ReadInputFile(source.string(), &text, error)) return false;
  std::string why;
  std::unique_ptr<QVMaterialList> list =
      ParseMaterialSource(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &why);
  // The parser's message already starts with the line number, so the result reads like
  // "name.txt:12: the orientation is 0-7".
  if (!list) {
    *error = source.string() + ":" + why;
    return false;
  }
  const std::vector<uint8_t> bytes = StoreMaterialList(*list);
  if (bytes.empty()) {
    *error = "cannot store " + source.string();
    return false;
  }
  return WriteFileBytes(out, bytes, error);
}

// Callers walk the array up to its null end and do not free it.
const char* const* SampleMaterialLists() { return kSampleLists; }

DATAKIT_COMMAND("dml", "dml OUT.dml SOURCE.txt     a material list from one text line per material", DmlCommand);
DATAKIT_BUILD_STEP(455, "material lists", BuildSampleLists);

}  // namespace datakit
