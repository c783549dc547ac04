// Clips small polygons (the shadows) against the near plane of the current camera, keeping
// their texture coordinates and vertex records.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

#include "render3d/math/camera.h"
#include "render3d/math/view_volume.h"

struct ClipTexCoord {
  float u = 0.0f, v = 0.0f;
};

// Six words per vertex; a vertex made at the near plane interpolates the last four (truncated)
// and takes the first two from the vertex in front.
struct ClipVertexRecord {
  int32_t words[6] = {0, 0, 0, 0, 0, 0};
};

class NearClipBuffer {
 public:
  struct Item {
    Vector3 camera;  // camera-space point
    ProjectedVertex screen;
    ClipTexCoord tex;
    ClipVertexRecord record;
    int32_t behind = 0;
  };

  // Room for `itemCount` items: the sources' own and the ones the clip makes.
  explicit NearClipBuffer(int32_t itemCount);

  // The source vertices, read by ProjectAll (texture coordinates and records may be null).
  void SetSources(int32_t count, const Vector3* points, const ClipTexCoord* texCoords, const ClipVertexRecord* records);
  // Takes each source point to camera space with the current camera's object-to-camera
  // transform; points at or beyond the near distance are projected, the others marked behind.
  // Returns whether any point is in front (false without a current camera or with more sources
  // than items).
  bool ProjectAll();
  // Hands out the polygon of the given source indices (null: 0, 1, ..., count - 1), cut at the
  // near plane when some vertex lies behind it. The out arrays need room for kMaxClipPoints.
  // Returns the number of vertices; 0 when nothing is left or the polygon is refused (more than
  // kMaxClipPoints vertices, a bad index, no room for new items).
  int32_t ClipPolygon(int32_t count, const int32_t* indices, const ProjectedVertex** outVertices,
                      const ClipTexCoord** outTexCoords, const ClipVertexRecord** outRecords);

  bool AnyBehind() const { return anyBehind_; }
  const Item& item(int32_t i) const { return items_[std::size_t(i)]; }

 private:
  const Item* NearItem(const Item& behind, const Item& front);

  std::vector<Item> items_;
  int32_t sourceCount_ = 0;
  const Vector3* sources_ = nullptr;
  const ClipTexCoord* sourceTex_ = nullptr;
  const ClipVertexRecord* sourceRecords_ = nullptr;
  bool anyBehind_ = false;
  int32_t nextFree_ = 0;
  const QVCamera* camera_ = nullptr;
};
