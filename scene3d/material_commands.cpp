// "scene3d dump", "hit" and "segment": what a material list or a shape file holds, and the
// shape library's collision and sight-line answers, for testers.
#include "scene3d/material_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "services/class_item.h"
#include "services/stream_io.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "scene3d/scene3d.h"

namespace scene3d {
namespace {

// Deep enough for every level of any real tree.
constexpr int32_t kWholeTree = 64;

// One persistent object from a host file, or null with the reason in *why.
std::unique_ptr<ClassItem> LoadObject(const std::string& path, std::string* why) {
  // Binary mode keeps the platform from translating line ends, which would change the bytes and
  // the size handed to the stream below.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot read " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  RegisterShapeClasses();
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  int32_t version = 0;
  std::unique_ptr<ClassItem> item(LoadClassItem(s, &version));
  // DumpCommand and LoadShape downcast by the tag alone, so this check is what keeps their casts
  // valid. An object of another class is refused just like a file that does not load.
  if (!item || (item->GetClassTag() != kMaterialListTag && item->GetClassTag() != kShapeTag)) {
    *why = path + " is not a whole material list or shape";
    return nullptr;
  }
  return item;
}

// Narrows LoadObject to shapes for hit and segment, which have no use for a material list. On
// failure the result is null and *why holds the line to print.
std::unique_ptr<QVShape> LoadShape(const std::string& path, std::string* why) {
  std::unique_ptr<ClassItem> item = LoadObject(path, why);
  if (!item) return nullptr;
  if (item->GetClassTag() != kShapeTag) {
    *why = path + " is not a shape";
    return nullptr;
  }
  // The tag was checked above, so the static downcast holds. release() hands the one ownership
  // over, and the object is still deleted once.
  auto shape = std::unique_ptr<QVShape>(static_cast<QVShape*>(item.release()));
  shape->ComputeBounds();
  return shape;
}

// Reads exactly `count` finite numbers. Another separator is first turned into blanks, so
// "1,2,3,0,0,0" is read as "1 2 3 0 0 0". On false, `out` may already be partly filled, and
// callers must not use it.
bool ParseNumbers(const std::string& text, int count, char separator, float* out) {
  std::string s = text;
  if (separator != ' ')
    for (char& c : s)
      if (c == separator) c = ' ';
  std::istringstream in(s);
  for (int i = 0; i < count; ++i) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    out[i] = std::strtof(word.c_str(), &end);
    // "1.5x" stops at the x and fails the first test. "inf" and "nan" are words strtof accepts, so
    // the last test has to turn them away.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(out[i])) return false;
  }
  std::string more;
  // A word left over means too many numbers: seven where six are wanted is an error, not a silent
  // cut.
  return !(in >> more);
}

// Command table entries take the arguments alone, so these two bind the standard streams. The
// commands themselves keep their streams as parameters.
int HitMain(const std::vector<std::string>& args) { return HitCommand(args, std::cout); }
int SegmentMain(const std::vector<std::string>& args) { return SegmentCommand(args, std::cin, std::cout); }

}  // namespace

int DumpCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: scene3d dump FILE.dml|FILE.dts");
  std::string why;
  std::unique_ptr<ClassItem> item = LoadObject(args[0], &why);
  if (!item) return Fail(why);
  // LoadObject lets two tags through, so whatever is not a shape here is a material list.
  if (item->GetClassTag() == kShapeTag)
    static_cast<QVShape*>(item.get())->Dump(kWholeTree, 0);
  else
    static_cast<QVMaterialList*>(item.get())->Dump(0);
  std::fflush(stdout);
  return 0;
}

int HitCommand(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 4 || args[2] != "--pose") return Fail("usage: scene3d hit A.dts B.dts --pose x,y,z,ax,ay,az");
  float pose[6];
  if (!ParseNumbers(args[3], 6, ',', pose)) return Fail("hit: --pose wants x,y,z,ax,ay,az");
  std::string why;
  std::unique_ptr<QVShape> a = LoadShape(args[0], &why);
  if (!a) return Fail(why);
  std::unique_ptr<QVShape> b = LoadShape(args[1], &why);
  if (!b) return Fail(why);
  Transform3 placeB;
  // The last three numbers of the pose are the angles and the first three the position:
  // "1,2,3,0,0,0" moves B to (1, 2, 3) without turning it.
  TransformFromEuler(Vector3{pose[3], pose[4], pose[5]}, placeB);
  placeB.translation = {pose[0], pose[1], pose[2]};
  // The instances hold plain pointers to shapes that `a` and `b` own. Being declared later, they
  // are destroyed first.
  QVShapeInstance ia, ib;
  ia.shape = a.get();
  ib.shape = b.get();
  // The pair is read below only when Collide reports a hit; otherwise both ids print as -1. A
  // stands at the identity, which makes the pose B's place in A's frame.
  QVPartBase* pair[2] = {};
  const int32_t hit = ia.Collide(Transform3{}, ib, placeB, pair);
  out << "collide " << hit << ' ' << (hit ? pair[0]->fIDnumber : -1) << ' ' << (hit ? pair[1]->fIDnumber : -1) << '\n';
  return 0;
}

int SegmentCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (args.size() != 1) return Fail("usage: scene3d segment FILE.dts < segments");
  std::string why;
  std::unique_ptr<QVShape> shape = LoadShape(args[0], &why);
  if (!shape) return Fail(why);
  std::string line;
  char text[200];
  // Blank and comment lines are counted too, so the number in an error message is the line's place
  // in the input.
  for (int number = 1; std::getline(in, line); ++number) {
    // Counting '\r' as blank lets an empty line with a CRLF ending be skipped rather than refused.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    float v[6];
    if (!ParseNumbers(line, 6, ' ', v))
      return Fail("segment: line " + std::to_string(number) + ": expected x0 y0 z0 x1 y1 z1");
    Segment hit;
    // Missing the box is an answer and not an error, so the loop goes on. The identity transform
    // leaves the segments in the shape's own frame.
    if (!SegmentBoxHitPoints(*shape, Transform3{}, Segment{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}}, &hit)) {
      out << "segment 0\n";
      continue;
    }
    // The buffer has room to spare: a float printed with %.6g takes at most 12 characters, as in
    // -1.17549e-38, so the line needs no more than 89 bytes with its end.
    std::snprintf(text, sizeof text, "segment 1 %.6g %.6g %.6g %.6g %.6g %.6g\n", double(hit.start.x), double(hit.start.y),
                  double(hit.start.z), double(hit.end.x), double(hit.end.y), double(hit.end.z));
    out << text;
  }
  return 0;
}

SCENE3D_COMMAND("dump", "dump FILE.dml|FILE.dts     every class's dump text", DumpCommand);
SCENE3D_COMMAND("hit", "hit A.dts B.dts --pose x,y,z,ax,ay,az   whether B so placed collides with A", HitMain);
SCENE3D_COMMAND("segment", "segment FILE.dts < segments   where each segment crosses the shape's box", SegmentMain);

}  // namespace scene3d
