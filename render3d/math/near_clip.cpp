/*
 * Projects a set of source vertices and cuts polygons made from them at the near plane. The order
 * is SetSources, ProjectAll, then ClipPolygon for each polygon. The sources fill the front of
 * items_, and vertices made by cuts are appended behind them, using up room until the next
 * ProjectAll. ClipPolygon hands out pointers into items_, so they hold only until ProjectAll
 * refills it.
 */
#include "render3d/math/near_clip.h"

#include <cmath>

#include "render3d/math/rounding.h"

NearClipBuffer::NearClipBuffer(int32_t itemCount)
    : items_(size_t(itemCount > 0 ? itemCount : 0)) {}

// Only the pointers are kept; the arrays must stay alive until ProjectAll has copied from them.
void NearClipBuffer::SetSources(int32_t count, const Vector3* points, const ClipTexCoord* texCoords,
                                const ClipVertexRecord* records) {
  sourceCount_ = count > 0 ? count : 0;
  sources_ = points;
  sourceTex_ = texCoords;
  sourceRecords_ = records;
  nextFree_ = 0;
  anyBehind_ = false;
}

bool NearClipBuffer::ProjectAll() {
  camera_ = CurrentCamera();
  anyBehind_ = false;
  nextFree_ = 0;
  if (!camera_ || !sources_ || sourceCount_ > int32_t(items_.size())) return false;
  bool anyFront = false;
  for (int32_t i = 0; i < sourceCount_; ++i) {
    Item& it = items_[size_t(i)];
    TransformPoint(sources_[i], camera_->objectToCamera, it.camera);
    it.tex = sourceTex_ ? sourceTex_[i] : ClipTexCoord{};
    it.record = sourceRecords_ ? sourceRecords_[i] : ClipVertexRecord{};
    const float y = it.camera.y;
    // The y > 0 test keeps zero and negative depths from being projected when the near distance is
    // itself 0 or less. NaN fails the comparisons and counts as behind.
    if (y >= camera_->nearDistance && y > 0.0f && std::isfinite(it.camera.x) && std::isfinite(it.camera.z)) {
      camera_->ProjectPoint(it.camera, it.screen);
      it.behind = 0;
      anyFront = true;
    } else {
      it.behind = 1;
      anyBehind_ = true;
    }
  }
  nextFree_ = sourceCount_;
  return anyFront;
}

const NearClipBuffer::Item* NearClipBuffer::NearItem(const Item& behind, const Item& front) {
  if (nextFree_ >= int32_t(items_.size())) return nullptr;
  Item& it = items_[size_t(nextFree_)];
  const float nearDistance = camera_->nearDistance;
  const float span = front.camera.y - behind.camera.y;
  // With depths -1 behind and 3 in front and the near plane at 1, t is 2/4 = 0.5.
  float t = span != 0.0f ? (nearDistance - behind.camera.y) / span : 0.0f;
  // The negated test also turns a NaN into 0.
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  it.camera = behind.camera + (front.camera - behind.camera) * t;
  // Set outright so that rounding in the interpolation can't leave the point off the plane.
  it.camera.y = nearDistance;
  it.tex.u = behind.tex.u + (front.tex.u - behind.tex.u) * t;
  it.tex.v = behind.tex.v + (front.tex.v - behind.tex.v) * t;
  it.record.words[0] = front.record.words[0];
  it.record.words[1] = front.record.words[1];
  for (int w = 2; w < 6; ++w) {
    const float a = float(behind.record.words[w]), b = float(front.record.words[w]);
    it.record.words[w] = TruncateToInt32(a + (b - a) * t);
  }
  it.behind = 0;
  camera_->ProjectPoint(it.camera, it.screen);
  ++nextFree_;
  return &it;
}

int32_t NearClipBuffer::ClipPolygon(int32_t count, const int32_t* indices, const ProjectedVertex** outVertices,
                                    const ClipTexCoord** outTexCoords, const ClipVertexRecord** outRecords) {
  if (!camera_ || count < 3 || count > kMaxClipPoints) return 0;
  auto indexAt = [&](int32_t i) { return indices ? indices[i] : i; };
  // All indices are checked first, so a bad one is refused before any output is written.
  for (int32_t i = 0; i < count; ++i)
    if (indexAt(i) < 0 || indexAt(i) >= sourceCount_) return 0;
  int32_t n = 0;
  auto emit = [&](const Item* it) {
    // A cut can add a vertex, so the limit is tested here as well as on count; a null item means
    // NearItem ran out of room.
    if (!it || n >= kMaxClipPoints) return false;
    outVertices[n] = &it->screen;
    if (outTexCoords) outTexCoords[n] = &it->tex;
    if (outRecords) outRecords[n] = &it->record;
    ++n;
    return true;
  };
  if (!anyBehind_) {
    for (int32_t i = 0; i < count; ++i) emit(&items_[size_t(indexAt(i))]);
    return n;
  }
  // Starting from the last vertex covers the closing edge. With A and B in front and C behind, the
  // output is the cut on CA, A, B, then the cut on BC.
  const Item* prev = &items_[size_t(indexAt(count - 1))];
  for (int32_t i = 0; i < count; ++i) {
    const Item* cur = &items_[size_t(indexAt(i))];
    bool ok = true;
    if (!prev->behind && !cur->behind) {
      ok = emit(prev);
    } else if (prev->behind && !cur->behind) {
      ok = emit(NearItem(*prev, *cur));
    } else if (!prev->behind && cur->behind) {
      // The front vertex goes out before the cut to keep the winding. NearItem takes the behind
      // vertex first, hence the swapped arguments.
      ok = emit(prev) && emit(NearItem(*cur, *prev));
    }
    if (!ok) return 0;
    prev = cur;
  }
  return n >= 3 ? n : 0;
}
