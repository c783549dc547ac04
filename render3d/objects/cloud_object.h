// Three-dimensional clouds: registered cloud shapes (lo, md and hi each), the cloud display
// object that shows them by depth and says how deep a point lies inside it, and a 32 x 32 field
// that scatters clouds at random.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render3d/objects/base_object.h"

class QVPartBase;

// The registry of cloud shapes (process-wide).
void AddCloudShape(const char* name);
// Destroys the loaded items; the names stay.
void ReleaseCloudShapes();
// Half the number of names (integer division).
int32_t GetCloudShapeCount();
const std::vector<std::string>& CloudShapeNames();
const std::vector<TDShapeItem*>& CloudShapeItems();

// The face planes of a cloud shape's first part: for each face the normal of its reference
// vertex and its first further word (the plane offset, a float kept in a 32-bit word). The mesh
// library fills this; without it a cloud's inside is its box.
using CloudFaceReader = int32_t (*)(QVPartBase* part, std::vector<Vector3>* normals, std::vector<uint32_t>* words);
void SetCloudFaceReader(CloudFaceReader reader);

constexpr float kCloudNearDepth = 250000.0f;
constexpr float kCloudMiddleDepth = 400000.0f;
constexpr float kCloudFarDepth = 450000.0f;
constexpr float kCloudMargin = 1600.0f;
constexpr int32_t kCloudDotColour = 46;
constexpr uint32_t kCloudClass = 11;

// The shape levels clouds may use (3 all, 2 not level 0, 1 only level 2, 0 none).
int32_t CloudDetailSetting();
// The grown level-2 box of the cloud loaded last: minimum x, y, z, maximum x, y, z.
const float* LastCloudBox();

class TDCloudObject : public TDBaseObject {
 public:
  TDCloudObject(int32_t type, int32_t shapeIndex);
  ~TDCloudObject() override;
  void SelectDetail() override;
  void SetPosition(const Vector3& p) override { position = p; }
  void SetSequenceFrame(int32_t, int32_t) override {}
  // 0 when the shape index names no registered shape.
  uint32_t LoadShapes(int32_t bindAll) override;
  void Queue() { TDBaseObject::QueueForDraw(); }

  // 1 inside, fading to 0 over the margin outside the faces, 0 beyond.
  float PointDensity(const Vector3& p);
  // The densest of the segment's entry, exit and middle within the box.
  float SegmentDensity(const Vector3& a, const Vector3& b);
  Box GetBox();

  int32_t shapeIndex = 0;
};

// -1 when the line through a and b misses the sphere, else the nearer meeting point's distance
// from the centre.
float SegmentHitsSphere(const Vector3& a, const Vector3& b, const Vector3& centre, int32_t radius);

constexpr int32_t kCloudCells = 32;

class CloudField {
 public:
  CloudField(float altitude, int32_t value);
  ~CloudField();
  CloudField(const CloudField&) = delete;
  CloudField& operator=(const CloudField&) = delete;

  void EnsureBuilt();
  // A cloud in each cell whose random draw falls below the density (0-1).
  void Build(float density);
  void RandomPosition(const int32_t point[2], Vector3* out);
  float DensityAt(const Vector3& p);
  float SegmentDensity(const Vector3& a, const Vector3& b);
  TDCloudObject* Cell(int32_t row, int32_t column) const { return cells[row * kCloudCells + column]; }

  int32_t built = 0;
  int32_t secondFlag = 1;
  int32_t horizontalScatter = 4000;
  int32_t verticalScatter = 4000;
  float altitude = 0;
  float bottom = 0, top = 0;
  int32_t value = 0;
  std::vector<TDCloudObject*> clouds;  // the density queries' list; not owned
  TDCloudObject* cells[kCloudCells * kCloudCells] = {};

 private:
  void DestroyCells();
};

// Of the last build.
int32_t CloudCellsTried();
int32_t CloudsMade();
