/*
 * Runs three text commands against a camera: projecting points, testing spheres for visibility and
 * clipping polygons to the view volume. In each, ParseOptions checks the arguments, MakeCamera
 * builds a posed camera from them, and the input is read line by line with results written along
 * the way. A bad option stops the command before input is read; a bad line stops it there, and
 * what was written before stays. The commands take their streams as parameters, and thin wrappers
 * bind them to standard input and output.
 */
#include "scene3d/camera_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "render3d/math/camera.h"
#include "render3d/math/view_volume.h"
#include "scene3d/scene3d.h"

namespace scene3d {
namespace {

// ParseOptions refuses arguments that lack the viewport, window, near distance or shift, so their
// defaults here are not used; the pose, far distance and margin may stay as they are.
struct CameraOptions {
  ViewportRect viewport;
  WindowRect window;
  float nearDistance = 0, distance = 0, orthoScale = 0, farDistance = 10000, margin = 0;
  int shift = 0;
  bool ortho = false;
  Vector3 position, angles;
};

// Parses "a,b,c" into exactly `count` finite numbers.
bool ParseList(const std::string& text, int count, float* out) {
  // strtof skips leading white space, so "1, 2" passes, while "1 ,2", an empty item or a trailing
  // comma does not.
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    // strtof doesn't clear errno on success, so an old error would otherwise refuse a good number.
    errno = 0;
    const float v = std::strtof(p, &end);
    // An end equal to p means that no number was found; ERANGE catches values such as 1e50 that
    // don't fit a float.
    if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
    out[i] = v;
    p = end;
    if (i + 1 < count) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return *p == '\0';
}

// Fills the options from the arguments; returns an error text, empty when all is well.
std::string ParseOptions(const std::vector<std::string>& args, bool withVolume, CameraOptions& o) {
  // Presence is tracked apart from the values, since 0 is a legal near distance or shift and could
  // not reveal a missing option.
  bool viewport = false, window = false, nearSet = false, dist = false, shift = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Options come in pairs, so the next argument is taken as the value even if it begins with a
    // dash, which lets negative numbers through. A repeated option overrides the earlier one.
    if (i + 1 >= args.size()) return name + " needs a value";
    const std::string& value = args[++i];
    float v[6];
    if (name == "--viewport") {
      if (!ParseList(value, 4, v)) return "--viewport wants l,t,r,b";
      // The bound of 1e6 keeps the conversion to int32_t in range, and floats hold whole numbers
      // of that size exactly; 1.5 is refused.
      for (int k = 0; k < 4; ++k)
        if (v[k] != std::floor(v[k]) || std::fabs(v[k]) > 1e6f) return "--viewport wants whole pixels";
      o.viewport = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
      viewport = true;
    } else if (name == "--window") {
      if (!ParseList(value, 4, v)) return "--window wants l,t,r,b";
      if (v[0] == v[2] || v[1] == v[3]) return "--window has no width or no height";
      o.window = {v[0], v[1], v[2], v[3]};
      window = true;
    } else if (name == "--near") {
      if (!ParseList(value, 1, v)) return "--near wants a number";
      o.nearDistance = v[0];
      nearSet = true;
    } else if (name == "--dist") {
      if (!ParseList(value, 1, v) || !(v[0] > 0)) return "--dist wants a positive number";
      o.distance = v[0];
      dist = true;
    } else if (name == "--shift") {
      if (!ParseList(value, 1, v) || v[0] != std::floor(v[0]) || v[0] < 0 || v[0] > 16) return "--shift wants 0 to 16";
      o.shift = int(v[0]);
      shift = true;
    } else if (name == "--pose") {
      if (!ParseList(value, 6, v)) return "--pose wants x,y,z,ax,ay,az (finite numbers)";
      o.position = {v[0], v[1], v[2]};
      o.angles = {v[3], v[4], v[5]};
    } else if (name == "--ortho" && !withVolume) {
      // Reached for project and sphere only: clip casts its camera to the perspective type, so
      // there --ortho ends as an unknown option.
      if (!ParseList(value, 1, v) || v[0] == 0) return "--ortho wants a non-zero scale";
      o.ortho = true;
      o.orthoScale = v[0];
    } else if (name == "--far" && withVolume) {
      if (!ParseList(value, 1, v) || !(v[0] > 0)) return "--far wants a positive number";
      o.farDistance = v[0];
    } else if (name == "--margin" && withVolume) {
      if (!ParseList(value, 1, v) || v[0] < 0) return "--margin wants a number of at least 0";
      o.margin = v[0];
    } else {
      return "unknown option " + name;
    }
  }
  if (!viewport || !window || !nearSet || !shift) return "--viewport, --window, --near and --shift are needed";
  // An orthogonal camera is built with its scale in place of the distance, so --dist may then be
  // left out.
  if (!o.ortho && !dist) return "--dist is needed (or --ortho)";
  return "";
}

std::unique_ptr<QVCamera> MakeCamera(const CameraOptions& o) {
  std::unique_ptr<QVCamera> camera;
  if (o.ortho)
    camera = std::make_unique<QVOrthogonalCamera>(o.viewport, o.window, o.nearDistance, o.orthoScale, 1);
  else
    camera = std::make_unique<QVPerspectiveCamera>(o.viewport, o.window, o.nearDistance, o.distance, 1);
  // Set before Update, so that the update sees the given pose.
  camera->context.position = o.position;
  camera->context.angles = o.angles;
  camera->Update({o.shift, nullptr, nullptr});
  camera->SetObjectTransform(Transform3{});  // the points are world points
  return camera;
}

// Reads the numbers of one line; false when it does not hold exactly `count` of them. "nan" and
// "inf" are numbers here: the camera must cope with them.
bool ReadNumbers(const std::string& line, int count, float* out) {
  std::istringstream words(line);
  std::string word;
  int n = 0;
  while (words >> word) {
    // Checked before storing: with a count of 3, a fourth word ends the read before out[3] would
    // be written.
    if (n == count) return false;
    char* end = nullptr;
    out[n] = std::strtof(word.c_str(), &end);
    // The whole word must be a number, so "2x" is refused. After a false return, out may be partly
    // filled.
    if (end == word.c_str() || *end != '\0') return false;
    ++n;
  }
  return n == count;
}

// The carriage return counts as blank, so an empty line with Windows line ends is skipped too. The
// npos test must come first, as it guards the index.
bool Skipped(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

int BadLine(const char* command, int number, const char* wanted) {
  return Fail(std::string(command) + ": line " + std::to_string(number) + ": expected " + wanted);
}

// Supplies the standard streams, so that the Main functions below need nothing but the arguments.
int RunCommandOnStdio(int (*fn)(const std::vector<std::string>&, std::istream&, std::ostream&),
                      const std::vector<std::string>& args) {
  return fn(args, std::cin, std::cout);
}

int ProjectMain(const std::vector<std::string>& args) { return RunCommandOnStdio(ProjectCommand, args); }
int SphereMain(const std::vector<std::string>& args) { return RunCommandOnStdio(SphereCommand, args); }
int ClipMain(const std::vector<std::string>& args) { return RunCommandOnStdio(ClipCommand, args); }

}  // namespace

// Writes one line for each point, in input order: the projected x and y, the depth, the inverse
// depth and the point's visibility value.
int ProjectCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  CameraOptions o;
  const std::string error = ParseOptions(args, false, o);
  if (!error.empty()) return Fail("project: " + error);
  const auto camera = MakeCamera(o);
  std::string line;
  char text[160];
  // The number advances in the loop header, so skipped lines count too and an error names the
  // line's place in the input.
  for (int number = 1; std::getline(in, line); ++number) {
    if (Skipped(line)) continue;
    float p[3];
    if (!ReadNumbers(line, 3, p)) return BadLine("project", number, "x y z");
    const Vector3 point{p[0], p[1], p[2]};
    ProjectedVertex v;
    camera->TransformProjectPoint(point, v);
    std::snprintf(text, sizeof text, "point %d %d %.6g %.6g vis %d\n", v.x, v.y, double(v.depth), double(v.invDepth),
                  camera->PointVisibility(point));
    out << text;
  }
  return 0;
}

// Takes a centre and a radius per line and writes SphereVisibility's value as it comes. The radius
// is passed on as read, negative or NaN included.
int SphereCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  CameraOptions o;
  const std::string error = ParseOptions(args, false, o);
  if (!error.empty()) return Fail("sphere: " + error);
  const auto camera = MakeCamera(o);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (Skipped(line)) continue;
    float s[4];
    if (!ReadNumbers(line, 4, s)) return BadLine("sphere", number, "x y z r");
    out << "sphere " << camera->SphereVisibility({s[0], s[1], s[2]}, s[3]) << "\n";
  }
  return 0;
}

int ClipCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  CameraOptions o;
  const std::string error = ParseOptions(args, true, o);
  if (!error.empty()) return Fail("clip: " + error);
  const auto camera = MakeCamera(o);
  // The cast holds because ParseOptions refuses --ortho when called for a volume, so MakeCamera
  // has built a perspective camera.
  const ViewVolume volume(static_cast<const QVPerspectiveCamera&>(*camera), o.position, o.farDistance, o.margin);
  std::vector<Vector3> polygon;
  // Clips and prints the gathered polygon, then empties it for the next. With nothing gathered it
  // prints nothing, so several blank lines in a row act as one.
  auto flush = [&] {
    if (polygon.empty()) return;
    Vector3 kept[kMaxClipPoints];
    PointList result{0, kept};
    // More than the clipper's 20 points is refused, like a polygon that would outgrow them.
    const PointList source{int32_t(polygon.size() > size_t(kMaxClipPoints) ? kMaxClipPoints + 1 : polygon.size()),
                           polygon.data()};
    // An oversized polygon arrives here with a count of 21, whether it has 21 points or 500: past
    // the limit, yet still within its data.
    ClipPolygonToVolume(volume, source, result);
    out << "clip " << result.count << "\n";
    char text[160];
    for (int32_t i = 0; i < result.count; ++i) {
      std::snprintf(text, sizeof text, "%.6g %.6g %.6g\n", double(kept[i].x), double(kept[i].y), double(kept[i].z));
      out << text;
    }
    polygon.clear();
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Skipped isn't used here because a blank line has a meaning of its own, while a # line leaves
    // the polygon open.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      flush();  // a blank line ends a polygon
      continue;
    }
    if (line[first] == '#') continue;
    float p[3];
    // This early return drops the polygon being gathered; those already flushed stay in the
    // output.
    if (!ReadNumbers(line, 3, p)) return BadLine("clip", number, "x y z");
    polygon.push_back({p[0], p[1], p[2]});
  }
  // The last polygon may end with the input instead of a blank line.
  flush();
  return 0;
}

SCENE3D_COMMAND("project",
                "project --viewport l,t,r,b --window l,t,r,b --near N --dist F --shift S [--pose x,y,z,ax,ay,az] "
                "[--ortho K] < points",
                ProjectMain);
SCENE3D_COMMAND("sphere",
                "sphere --viewport l,t,r,b --window l,t,r,b --near N --dist F --shift S [--pose ...] [--ortho K] "
                "< spheres",
                SphereMain);
// The usage has no --ortho, as ParseOptions refuses it for this command.
SCENE3D_COMMAND("clip",
                "clip --viewport l,t,r,b --window l,t,r,b --near N --dist F --shift S [--pose ...] [--far A] "
                "[--margin M] < polygons",
                ClipMain);

}  // namespace scene3d
