// "datakit dts" and build step 460: shape files from their text trees, written by the shape
// library's own writer.
#include "datakit/shape_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/shapes/switch_parts.h"

namespace datakit {
namespace {

// The text-tree samples; the display objects' own shapes (the shed, the bursts, the soldier and
// the clouds) are period meshes.
const char* const kSampleShapes[] = {"tent", "hangar", "windsock", "marker", nullptr};

// Accepts a number only if it fills the whole string, so "1.5x" fails, as do infinities, NaN and
// values out of range. The empty string needs its own test because strtof would stop at its
// terminator and look successful. *out may be changed even on failure.
bool Float(const std::string& s, float* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtof(s.c_str(), &end);
  return *end == '\0' && errno != ERANGE && std::isfinite(*out);
}

// Decimal only, and the whole string must be used. The explicit limits matter where long is wider
// than 32 bits. Unlike Float, this leaves *out alone on failure.
bool Int(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Splits at commas and hands each piece to parse, which is Float or Int here. Both refuse an empty
// piece, so "1,,2" fails. On failure *out may hold the pieces read so far.
template <class T, class Parse>
bool List(const std::string& s, std::vector<T>* out, Parse parse) {
  out->clear();
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, ',');) {
    T v{};
    if (!parse(part, &v)) return false;
    out->push_back(v);
  }
  // getline yields no empty piece after a final comma, so "1,2," would pass as two values without
  // the test on the last character.
  return !out->empty() && s.back() != ',';
}

// Turns a node's FRONT or BACK word into its stored form: "n2" becomes 2 and "c2" becomes
// kBspChild | 2. Indices stay below kBspChild so that a node number cannot be mistaken for a
// child. Whether that node or child exists is not known yet; CompileShape finds out by reading the
// result back.
bool Reference(const std::string& s, int32_t* out) {
  if (s == "-") {
    *out = kBspNone;
    return true;
  }
  int32_t index = 0;
  if (s.size() < 2 || (s[0] != 'c' && s[0] != 'n') || !Int(s.substr(1), &index) || index < 0 || index >= kBspChild)
    return false;
  *out = s[0] == 'c' ? (kBspChild | index) : index;
  return true;
}

// A part whose lines are still being read. Its nodes are gathered here because their number is
// known only when the part closes. The part pointer does not own; the shape's tree does.
struct Pending {
  int depth;
  QVPartBase* part;
  std::vector<BspNode> nodes;
  std::vector<int32_t> transforms;
};

// The key=value words of a part line; false with *why.
using SizeCounts = std::map<const QVDetailPart*, size_t>;

// Sets fields straight on the part as each word is read, starting at words[first]. A failure can
// therefore leave the part half set, which is harmless because the caller then drops the whole
// tree. Keys common to all parts are tried first, then those of the part's own class.
bool ApplyKeys(QVPartBase& part, const std::vector<std::string>& words, size_t first, SizeCounts* sizes,
               std::string* why) {
  for (size_t i = first; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos) {
      *why = "\"" + words[i] + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    std::vector<float> f;
    std::vector<int32_t> n;
    bool ok = true;
    if (key == "id") {
      ok = Int(value, &part.fIDnumber);
    } else if (key == "radius") {
      ok = Float(value, &part.fRadius);
    } else if (key == "centre") {
      ok = List(value, &f, Float) && f.size() == 3;
      if (ok) part.fCenter = {f[0], f[1], f[2]};
    } else if (key == "transform") {
      // The accepted range is -1 to kPartTransformLevels - 2, both included.
      ok = Int(value, &part.fTransform) && part.fTransform >= -1 && part.fTransform < kPartTransformLevels - 1;
    } else if (auto* shape = dynamic_cast<QVShape*>(&part); shape && key == "sequences") {
      ok = List(value, &n, Int);
      if (ok) {
        shape->fnSequences = static_cast<int32_t>(n.size());
        shape->sequenceLengths = new int32_t[n.size()];
        for (size_t k = 0; k < n.size(); ++k) shape->sequenceLengths[k] = n[k];
      }
    } else if (auto* detail = dynamic_cast<QVDetailPart*>(&part); detail && key == "sizes") {
      ok = List(value, &f, Float);
      if (ok) {
        // Frees an earlier list first, so a repeated sizes key replaces it.
        delete[] detail->fpSizeList;
        detail->fpSizeList = new float[f.size()];
        for (size_t k = 0; k < f.size(); ++k) detail->fpSizeList[k] = f[k];
        (*sizes)[detail] = f.size();  // matched to the children at the end
      }
    } else if (auto* cell = dynamic_cast<QVCellAnimPart*>(&part); cell && key == "sequence") {
      ok = Int(value, &cell->animSequence) && cell->animSequence >= 0;
    } else if (cell && key == "cells") {
      // The cell pointer was declared in an earlier condition of this chain and stays in scope for
      // the later branches, so the branch order must be kept. The same holds for sprite below.
      ok = List(value, &n, Int);
      if (ok) cell->SetCells(static_cast<int32_t>(n.size()), n.data());
    } else if (auto* sprite = dynamic_cast<QVBitmapFramePart*>(&part); sprite && key == "material") {
      ok = Int(value, &sprite->material);
    } else if (sprite && key == "scale") {
      ok = Float(value, &sprite->scale);
    } else if (sprite && key == "offset") {
      ok = List(value, &n, Int) && n.size() == 2;
      if (ok) sprite->xOffset = n[0], sprite->yOffset = n[1];
    } else if (sprite && key == "squish") {
      ok = Int(value, &sprite->squishRotate) && (sprite->squishRotate == 0 || sprite->squishRotate == 1);
    } else {
      *why = "no key \"" + key + "\" here";
      return false;
    }
    if (!ok) {
      *why = "a bad value for " + key;
      return false;
    }
  }
  return true;
}

// Returns a new part that the caller must put into the tree, or null for an unknown kind. "shape"
// is not among the kinds, so a shape cannot be nested.
QVPartBase* MakePart(const std::string& kind) {
  if (kind == "list") return new QVPartList;
  if (kind == "null") return new QVNullPart;
  if (kind == "detail") return new QVDetailPart;
  if (kind == "cell") return new QVCellAnimPart;
  if (kind == "sprite") return new QVBitmapFramePart;
  if (kind == "bsp") return new QVBSPPart;
  return nullptr;
}

// Runs once, when a part closes, and copies the gathered nodes into arrays of exact size. The
// order of the lines is kept, so "n0" means the first node line under that bsp. Other parts, and a
// bsp without nodes, are left as they were made.
void InstallNodes(Pending& p) {
  auto* bsp = dynamic_cast<QVBSPPart*>(p.part);
  if (!bsp || p.nodes.empty()) return;
  bsp->nodeCount = static_cast<int32_t>(p.nodes.size());
  bsp->nodes = new BspNode[p.nodes.size()];
  bsp->nodeTransforms = new int32_t[p.nodes.size()];
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    bsp->nodes[i] = p.nodes[i];
    bsp->nodeTransforms[i] = p.transforms[i];
  }
}

int DtsCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: datakit dts OUT.dts SOURCE.txt");
  std::string error;
  // The command line names the output first, while CompileShape takes the source first.
  if (!CompileShape(args[1], args[0], &error)) return Fail(error);
  return 0;
}

bool BuildSampleShapes(const std::filesystem::path& out) {
  const std::filesystem::path source = std::filesystem::path(VOREL_DATAKIT_DIR) / "shapes";
  // The list ends with a null pointer. The first shape that fails stops the step.
  for (const char* const* name = kSampleShapes; *name; ++name) {
    std::string error;
    if (!CompileShape(source / (std::string(*name) + ".txt"), out / "data" / (std::string(*name) + ".dts"), &error))
      return Fail(error) == 0;
  }
  return true;
}

}  // namespace

// Reads line by line with a stack of open parts, where each new line's parent is the part one
// level above it. Indents of 0, 2, 4 and then 2 blanks give a shape, its child, a grandchild and a
// second child of the shape. Errors return null and free everything built so far.
std::unique_ptr<QVShape> ParseShapeSource(std::string_view text, bool* oldForm, std::string* error) {
  std::unique_ptr<QVShape> shape;
  std::vector<Pending> stack;  // the open parts, innermost last
  *oldForm = false;
  SizeCounts sizes;
  // Every part is in the tree as soon as it is made, so the shape takes them all with it.
  auto fail = [&](int line, const std::string& why) {
    *error = std::to_string(line) + ": " + why;
    return nullptr;
  };
  std::istringstream in{std::string(text)};
  int number = 0;
  // Closes the parts at this depth or deeper, innermost first, and gives each bsp its nodes as it
  // goes.
  auto close = [&](int depth) {
    while (!stack.empty() && stack.back().depth >= depth) {
      InstallNodes(stack.back());
      stack.pop_back();
    }
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    const size_t indent = line.find_first_not_of(' ');
    // Trailing tabs are already trimmed, so a tab found here stands before or between words. An
    // odd indent, such as three blanks, matches no level.
    if (indent % 2 || line.find('\t') != std::string::npos) return fail(number, "indent by two blanks a level");
    const int depth = static_cast<int>(indent / 2);
    std::istringstream words_in(line);
    std::vector<std::string> words;
    for (std::string w; words_in >> w;) words.push_back(w);
    std::string why;
    if (!shape) {
      if (depth != 0 || words[0] != "shape") return fail(number, "a shape file starts with its shape line");
      shape = std::make_unique<QVShape>();
      size_t first = 1;
      if (words.size() > 1 && words[1] == "old") *oldForm = true, first = 2;
      if (!ApplyKeys(*shape, words, first, &sizes, &why)) return fail(number, why);
      stack.push_back({0, shape.get(), {}, {}});
      continue;
    }
    if (depth == 0) return fail(number, "one shape a file");
    // Earlier siblings and their children must be closed before the parent is looked up. After a
    // part at depth 1, a line at depth 3 finds depth 1 on top where 2 is needed, and is refused.
    // Nodes are never pushed, so nothing can be indented under one.
    close(depth);
    if (stack.empty() || stack.back().depth != depth - 1) return fail(number, "indented deeper than its parent allows");
    // This reference points into the stack and is valid only until the push_back at the end of the
    // loop.
    Pending& parent = stack.back();
    if (words[0] == "node") {
      auto* bsp = dynamic_cast<QVBSPPart*>(parent.part);
      std::vector<float> normal;
      BspNode n;
      int32_t transform = -1;
      if (!bsp) return fail(number, "nodes belong under a bsp");
      if (words.size() < 5 || words.size() > 6 || !List(words[1], &normal, Float) || normal.size() != 3 ||
          !Float(words[2], &n.coefficient) || !Reference(words[3], &n.front) || !Reference(words[4], &n.back))
        return fail(number, "a node is: node NX,NY,NZ COEFFICIENT FRONT BACK [transform=T]");
      // The rfind from position 0 is a test for the prefix, and 10 is the length of "transform=".
      if (words.size() == 6 && (words[5].rfind("transform=", 0) != 0 || !Int(words[5].substr(10), &transform)))
        return fail(number, "a node's last word is transform=T");
      for (int k = 0; k < 3; ++k) n.normal[k] = normal[static_cast<size_t>(k)];
      parent.nodes.push_back(n);
      // Pushed for every node, -1 when none is given, so that both vectors keep the same length;
      // InstallNodes indexes them together.
      parent.transforms.push_back(transform);
      continue;
    }
    // The cast is the test for holding children: a null part or a sprite fails it.
    auto* list = dynamic_cast<QVPartList*>(parent.part);
    if (!list) return fail(number, "only lists, shapes, detail, cell and bsp parts hold parts");
    QVPartBase* part = MakePart(words[0]);
    if (!part) return fail(number, "unknown part \"" + words[0] + "\" (list, null, detail, cell, sprite, bsp)");
    list->Add(part);
    if (!ApplyKeys(*part, words, 1, &sizes, &why)) return fail(number, why);
    // emplace leaves an existing entry alone, so a count stored by the sizes key survives. A
    // detail part without that key gets 0, and so passes the final check only if it has no
    // children.
    if (auto* detail = dynamic_cast<QVDetailPart*>(part)) sizes.emplace(detail, 0);
    stack.push_back({depth, part, {}, {}});
  }
  if (!shape) return fail(number, "no shape");
  // Parts still open at the end of the text have not received their nodes; without this call a bsp
  // at the end of the file would lose them.
  close(0);
  // Checked last because children follow their detail part in the text. For example, sizes=10,20
  // over three children compares 2 with 3 and fails. The line number reported is that of the last
  // line, not the part's own.
  for (const auto& [detail, count] : sizes)
    if (count != static_cast<size_t>(detail->fnParts))
      return fail(number, "detail part " + std::to_string(detail->fIDnumber) + " needs one size per child");
  return shape;
}

// Parses the source, stores the tree to bytes, reads those bytes back and writes them only if they
// survive the trip. A rejected source leaves an existing output file untouched.
bool CompileShape(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error) {
  std::vector<uint8_t> text;
  if (!ReadInputFile(source.string(), &text, error)) return false;
  std::string why;
  bool oldForm = false;
  std::unique_ptr<QVShape> shape =
      ParseShapeSource(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &oldForm, &why);
  if (!shape) {
    *error = source.string() + ":" + why;
    return false;
  }
  RegisterShapeClasses();
  // An empty result is not reported by itself; it leaves check null below and ends in the same
  // error.
  const std::vector<uint8_t> bytes = StoreShapeFile(*shape, oldForm);
  // What the game would not read back whole is not written: cells and node references must
  // name children and nodes that are there.
  std::unique_ptr<QVShape> check(bytes.empty() ? nullptr : ParseShapeFile(bytes.data(), bytes.size()));
  // Storing the re-read tree must give the same bytes, which also catches a tree that loads but
  // comes back changed.
  if (!check || StoreShapeFile(*check, oldForm) != bytes) {
    *error = source.string() + ": the tree is not one the game can read (sizes, cells and node references must match the children)";
    return false;
  }
  return WriteFileBytes(out, bytes, error);
}

// The list ends with a null pointer, so callers walk it without a count.
const char* const* SampleShapes() { return kSampleShapes; }

DATAKIT_COMMAND("dts", "dts OUT.dts SOURCE.txt     a shape file from a text tree of its parts", DtsCommand);
DATAKIT_BUILD_STEP(460, "sample shapes", BuildSampleShapes);

}  // namespace datakit
