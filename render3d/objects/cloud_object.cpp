/*
 * Loads cloud shapes at three levels of detail, shows one of them according to camera depth, and
 * works out how dense a cloud is at a point or along a segment. AddCloudShape puts names in a
 * process-wide registry, and a cloud's LoadShapes looks its index up there and builds items of its
 * own, so names must be registered first. The density queries measure against item 2, the "lo"
 * shape, whose box LoadShapes has grown by the margin. The field owns the clouds in its cells,
 * while its queries walk a separate list that it does not own.
 */
#include "render3d/objects/cloud_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "render3d/objects/object_seams.h"
#include "render3d/shapes/shape.h"
#include "services/state_reset.h"

namespace {

struct Registry {
  std::vector<std::string> names;
  std::vector<TDShapeItem*> items;
  CloudFaceReader faceReader = nullptr;
  float box[6] = {};
  int32_t tried = 0, made = 0;
};
Registry& Reg() {
  static Registry r;
  return r;
}

// The items are raw pointers, so they are deleted before the registry is overwritten; the
// assignment alone would leak them.
const bool kRegistered = RegisterStateReset([] {
  ReleaseCloudShapes();
  Reg() = Registry{};
});

static_assert(sizeof(TDCloudObject) <= kSharedPoolElementSize, "the shared pool must hold a cloud");

// Items are appended in this order, so with no failed allocation the "hi" item of the second name
// is at 1 * 3 + 2 = 5. LoadShapes uses the reverse order.
const char* kSuffix[3] = {"lo", "md", "hi"};

// Both buffers must hold 32 bytes; a longer result is cut to 31 characters and still terminated.
void CloudFileNames(const std::string& name, const char* level, char shape[32], char list[32]) {
  std::snprintf(shape, 32, "%s-%s.dts", name.c_str(), level);
  std::snprintf(list, 32, "%s-%s.dml", name.c_str(), level);
}

}  // namespace

void AddCloudShape(const char* name) {
  Reg().names.emplace_back(name ? name : "");
  for (const char* level : kSuffix) {
    // These items have no owning object, so the registry keeps them until ReleaseCloudShapes.
    TDShapeItem* item = new TDShapeItem(nullptr);
    if (!item) continue;
    char shape[32], list[32];
    CloudFileNames(Reg().names.back(), level, shape, list);
    item->Load(shape, list, 0, 0);
    item->BindTextures();
    Reg().items.push_back(item);
  }
}

// Clouds that are already loaded are unaffected, since they hold their own items, and new ones can
// still load because LoadShapes needs only the names.
void ReleaseCloudShapes() {
  for (TDShapeItem* item : Reg().items) delete item;
  Reg().items.clear();
}

int32_t GetCloudShapeCount() { return static_cast<int32_t>(Reg().names.size() / 2); }
const std::vector<std::string>& CloudShapeNames() { return Reg().names; }
const std::vector<TDShapeItem*>& CloudShapeItems() { return Reg().items; }
void SetCloudFaceReader(CloudFaceReader reader) { Reg().faceReader = reader; }
int32_t CloudDetailSetting() { return 3; }
const float* LastCloudBox() { return Reg().box; }
int32_t CloudCellsTried() { return Reg().tried; }
int32_t CloudsMade() { return Reg().made; }

// ---- cloud object -------------------------------------------------------------------------

TDCloudObject::TDCloudObject(int32_t type, int32_t index)
    : TDBaseObject(4, kCloudClass << 24 | static_cast<uint32_t>(type & 0xFF) << 16), shapeIndex(index) {
  SetFlags(kObjNoCulling);
}
TDCloudObject::~TDCloudObject() { TDBaseObject::Unload(); }

// Level 3, the dot, stays selected when the cloud is out of range or the setting is 0. With
// setting 3, a depth of 300000 gives level 1 and 420000 gives level 2; with setting 1 even a near
// cloud gets level 2.
void TDCloudObject::SelectDetail() {
  level = 3;
  float depth = cameraPos.y;
  // Written as a negation so that a NaN depth also counts as out of range.
  if (depth > kCloudFarDepth || !(depth > 0)) {
    ClearFlags(kObjInRange);
  } else {
    SetFlags(kObjInRange);
    int32_t setting = CloudDetailSetting();
    if (depth < kCloudNearDepth && setting >= 3)
      level = 0;
    else if (depth < kCloudMiddleDepth && setting >= 2)
      level = 1;
    else if (setting >= 1)
      level = 2;
  }
  CopyPoseToCurrent();
}

uint32_t TDCloudObject::LoadShapes(int32_t) {
  if (Loaded()) return 1;
  if (id == 0 || shapeIndex < 0 || static_cast<size_t>(shapeIndex) >= Reg().names.size()) return 0;
  const std::string& name = Reg().names[static_cast<size_t>(shapeIndex)];
  // The slots start out null; 0 to 2 match the levels SelectDetail picks and 3 is the dot.
  items = new TDShapeItem*[4]();
  dotColor = kCloudDotColour;
  int32_t dotRange = ObjRangeWorld(ClassCode(), TypeCode(), 4);
  const char* levels[3] = {"hi", "md", "lo"};
  for (int32_t L = 0; L < 3; ++L) {
    TDShapeItem* item = new TDShapeItem(this);
    items[L] = item;
    if (!item) continue;
    char shape[32], list[32];
    CloudFileNames(name, levels[L], shape, list);
    item->Load(shape, list, 0, 0);
    if (!item->shape) continue;
    item->shape->ComputeBounds();
    if (L == 2) {
      // Grown about the shape's origin so the density fades in over the margin; a flat axis
      // is grown by the margin on each side instead of being divided by.
      float* lo[3] = {&item->shape->boundsMin.x, &item->shape->boundsMin.y, &item->shape->boundsMin.z};
      float* hi[3] = {&item->shape->boundsMax.x, &item->shape->boundsMax.y, &item->shape->boundsMax.z};
      for (int32_t axis = 0; axis < 3; ++axis) {
        float e = *hi[axis] - *lo[axis];
        if (e > 0) {
          // An axis from -8000 to 8000 has e = 16000, so f = 19200 / 16000 = 1.2 and the box
          // becomes -9600 to 9600, the margin on each side.
          float f = (e + 2 * kCloudMargin) / e;
          *lo[axis] *= f;
          *hi[axis] *= f;
        } else {
          *lo[axis] -= kCloudMargin;
          *hi[axis] += kCloudMargin;
        }
        Reg().box[axis] = *lo[axis];
        Reg().box[axis + 3] = *hi[axis];
      }
    }
  }
  for (int32_t L = 0; L < 3; ++L) {
    TDShapeItem* item = items[L];
    if (!item) continue;
    item->BindTextures();
    item->MergeFlags(flags);
    item->dotColor = kCloudDotColour;
    item->dotRange = dotRange;
    item->MergeFlags(kObjNoCulling | kObjHazed);
  }
  int32_t radius = items[2] && items[2]->shape ? static_cast<int32_t>(items[2]->shape->fRadius * 0.25f) : 0;
  auto* dot = new TDPointItem(this, radius, kCloudDotColour);
  items[3] = dot;
  if (dot) {
    dot->MergeFlags(flags);
    dot->dotColor = kCloudDotColour;
    dot->dotRange = dotRange;
  }
  SetFlags(kObjLoaded);
  return 1;
}

Box TDCloudObject::GetBox() {
  QVShape* s = items && items[2] ? items[2]->shape : nullptr;
  return s ? s->Bounds() : Box{};
}

// The cheap sphere and box tests come before the faces are read. Only the cloud's position is
// taken into account, not its angles.
float TDCloudObject::PointDensity(const Vector3& p) {
  QVShape* s = items && items[2] ? items[2]->shape : nullptr;
  if (!s) return 0;
  Vector3 q = p - position;
  if (std::sqrt(Dot(q, q)) >= s->fRadius) return 0;
  Transform3 toShape;
  toShape.translation = Vector3{0, 0, 0} - position;
  if (!s->BoxTest(toShape, Box{p, p})) return 0;
  std::vector<Vector3> normals;
  std::vector<uint32_t> words;
  QVPartBase* first = s->fnParts > 0 ? s->parts[0] : nullptr;
  // Without a reader or a first part both lists stay empty, most stays 0 and any point in the box
  // gets density 1.
  if (first && Reg().faceReader) Reg().faceReader(first, &normals, &words);
  float most = 0, least = -1.0f;
  size_t faces = std::min(normals.size(), words.size());
  for (size_t k = 0; k < faces; ++k) {
    // Height of the point over the face's plane, positive on the outer side.
    float h = Dot(normals[k], q) + std::bit_cast<float>(words[k]);
    most = std::max(most, h);
    // Keeps the smallest positive height; -1 means none has been found yet.
    if (k > 0 && h > 0 && (least < 0 || h < least)) least = h;
  }
  if (!(most > 0)) return 1.0f;
  if (least > kCloudMargin) return 0;
  // Outside only the first face: as deep as a point on the faces (a density never tops 1).
  return std::min(1.0f, 1.0f - least / kCloudMargin);
}

float TDCloudObject::SegmentDensity(const Vector3& a, const Vector3& b) {
  QVShape* s = items && items[2] ? items[2]->shape : nullptr;
  if (!s) return 0;
  // A hit returns a distance, which cannot be negative, so this test only catches a miss.
  if (SegmentHitsSphere(a, b, position, static_cast<int32_t>(s->fRadius)) <= -1.0f) return 0;
  Transform3 toShape;
  toShape.translation = Vector3{0, 0, 0} - position;
  Segment inside;
  if (!SegmentBoxHitPoints(*s, toShape, Segment{a, b}, &inside)) return 0;
  float d1 = PointDensity(inside.start);
  if (d1 >= 1) return 1;
  float d2 = PointDensity(inside.end);
  if (d2 >= 1) return 1;
  float d3 = PointDensity((inside.start + inside.end) * 0.5f);
  return std::max({d1, d2, d3});
}

// Solves A*t*t + B*t + C = 0 for the line a + t * d. From (-10,0,0) to (10,0,0) with radius 5 at
// the origin, A = 400, B = -400 and C = 75, so t is 0.25 and 0.75 and the result is 5. The roots
// are not limited to 0 to 1.
float SegmentHitsSphere(const Vector3& a, const Vector3& b, const Vector3& c, int32_t radius) {
  Vector3 m = a - c, d = b - a;
  float r = static_cast<float>(radius);
  float A = Dot(d, d), B = 2 * Dot(m, d), C = Dot(m, m) - r * r;
  if (A == 0) return C <= 0 ? std::sqrt(Dot(m, m)) : -1.0f;  // a point, not a line
  float disc = B * B - 4 * A * C;
  if (disc < 0) return -1.0f;
  float s = std::sqrt(disc);
  float t0 = (-B - s) / (2 * A), t1 = (s - B) / (2 * A);
  Vector3 p0 = a + d * t0 - c, p1 = a + d * t1 - c;
  return std::min(std::sqrt(Dot(p0, p0)), std::sqrt(Dot(p1, p1)));
}

// ---- field --------------------------------------------------------------------------------

CloudField::CloudField(float alt, int32_t v) : altitude(alt), bottom(alt), top(alt), value(v) {}

CloudField::~CloudField() {
  DestroyCells();
  clouds.clear();
}

// Build does not touch the clouds list, so a cell's cloud that was also put there must be taken
// out before this runs.
void CloudField::DestroyCells() {
  for (TDCloudObject*& cell : cells) {
    delete cell;
    cell = nullptr;
  }
}

// Build itself does not set built, so calling it directly first does not stop a later EnsureBuilt
// from replacing the cells.
void CloudField::EnsureBuilt() {
  if (built) return;
  built = 1;
  secondFlag = 1;
  Build(0.5f);
}

void CloudField::Build(float density) {
  DestroyCells();
  Reg().tried = Reg().made = 0;
  bottom = top = altitude;
  int32_t n = GetCloudShapeCount();
  // Density 0.5 gives 128, which draws of 0 to 127 pass; density 0 lets none through.
  float threshold = density * 256;
  for (TDCloudObject*& cell : cells) {
    ++Reg().tried;
    int32_t e = static_cast<int32_t>(ObjRandom() * 257);
    if (!(static_cast<float>(e) < threshold)) continue;
    int32_t index = static_cast<int32_t>(ObjRandom() * static_cast<float>(n + 1));
    TDCloudObject* cloud = new TDCloudObject(0, index);
    // Without a registered shape at the index there is nothing to show: no cloud.
    if (!cloud) continue;
    if (!cloud->LoadShapes(0)) {
      delete cloud;
      continue;
    }
    ++Reg().made;
    cell = cloud;
  }
}

void CloudField::RandomPosition(const int32_t p[2], Vector3* out) {
  auto spread = [](int32_t w) {
    // With w = 4000 a draw of 0 gives -4000 and one just under 1 gives 4000; the inner cast drops
    // the fraction.
    return static_cast<float>(static_cast<int32_t>(static_cast<float>(-w) + ObjRandom() * static_cast<float>(2 * w + 1)));
  };
  int32_t w = horizontalScatter, v = verticalScatter;
  out->x = static_cast<float>(p[0]) + spread(w);
  out->y = static_cast<float>(p[1]) + spread(w);
  out->z = spread(v) + altitude;
}

float CloudField::DensityAt(const Vector3& p) {
  float most = 0;
  for (TDCloudObject* cloud : clouds) {
    float d = cloud->PointDensity(p);
    // The first cloud above one half ends the search, so list order can decide which value is
    // returned.
    if (d > 0.5f) return d;
    most = std::max(most, d);
  }
  return most;
}

float CloudField::SegmentDensity(const Vector3& a, const Vector3& b) {
  if ((a.z < bottom && b.z < bottom) || (a.z > top && b.z > top)) return 0;
  float most = 0;
  for (TDCloudObject* cloud : clouds) {
    float d = cloud->SegmentDensity(a, b);
    // 1 is the highest density a cloud returns, so looking further cannot change the result.
    if (d == 1) return d;
    most = std::max(most, d);
  }
  return most;
}
