// Shapes put straight into the resource cache under the names the objects ask for, a camera
// looking along +y from the origin, and object-table answers from a small table.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "render3d/math/camera.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/line_object.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/shape.h"
#include "services/class_item.h"
#include "services/resource_cache.h"
#include "services/state_reset.h"

namespace objtest {

struct Table {
  std::map<std::pair<uint32_t, uint32_t>, std::array<int32_t, 5>> ranges;
  int32_t pref9 = 1;
};
inline Table& Tab() {
  static Table t;
  return t;
}

inline QVShape* MakeShape(float radius, std::vector<int32_t> sequences = {}) {
  auto* shape = new QVShape;
  shape->fRadius = radius;
  shape->boundsMin = {-radius / 2, -radius / 2, 0};
  shape->boundsMax = {radius / 2, radius / 2, radius};
  shape->fnSequences = static_cast<int32_t>(sequences.size());
  if (!sequences.empty()) {
    shape->sequenceLengths = new int32_t[sequences.size()];
    for (size_t i = 0; i < sequences.size(); ++i) shape->sequenceLengths[i] = sequences[i];
  }
  return shape;
}

// Puts a shape under the file name of (class, type, level).
inline void PutShape(uint32_t c, uint32_t t, int32_t level, QVShape* shape) {
  char name[16];
  ShapeFileName(c, t, level, name);
  ASSERT_TRUE(InsertCachedResource(ResourceType::kShape, name, static_cast<ClassItem*>(shape)));
  // The insert holds one reference the object does not own.
  ReleaseCachedResource(name);
}

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    Tab() = Table{};
    ObjectSeams seams;
    seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) {
      auto it = Tab().ranges.find({c, t});
      return it == Tab().ranges.end() || column < 0 || column > 4 ? 0 : it->second[static_cast<size_t>(column)];
    };
    seams.dotColor = [](uint32_t, uint32_t) -> uint8_t { return 7; };
    seams.pref = [](int32_t index) { return index == kPrefHighDetailShapes ? Tab().pref9 : 1; };
    SetObjectSeams(seams);
    camera.Update();
  }
  void TearDown() override {
    TDBaseObject::ClearDrawQueue();
    SetCurrentCamera(nullptr);
    ResetProgramStateForTest();
    TDBaseObject::FreePools();
    FreeGroundObjectPools();
    TDLineObject::FreePool();
  }
  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
};

}  // namespace objtest
