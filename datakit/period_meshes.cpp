// "datakit build" step 462: the period meshes, modelled here from boxes, tapered sections,
// rings and arches. Axes: x to the right, y forward (an aircraft's nose, a lorry's bonnet), z
// up; modelled in feet, stored in world units by the mesh maker. Faces are wound clockwise seen from outside, the order the screen-space tests read
// as facing; each face's first vertex carries its normal and is its reference vertex.
#include "datakit/period_meshes.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "datakit/datakit.h"
#include "datakit/mesh_maker.h"
#include "datakit/string_table_writer.h"
#include "flight/flight_room.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"

namespace datakit {

namespace {

constexpr float kPi = 3.14159265f;

// Colours of the period: doped linen, varnished wood, khaki, weathered canvas, brick.
struct Paint {
  uint8_t r, g, b;
};
enum Colour : int32_t {
  kLinen, kLinenShade, kWood, kKhaki, kCanvas, kTar, kWhitewash, kRoofTile, kSlate, kLeaf, kBark, kSteel, kRoundelRed,
  kRoundelBlue, kStraw, kFlash, kFire, kSmoke, kSmokeGrey, kCloud, kCloudShade, kSkin, kCharred, kPlank, kColourCount
};
constexpr Paint kPaints[kColourCount] = {
    {214, 200, 160}, {170, 156, 118}, {120, 78, 40},  {118, 112, 72}, {196, 184, 150}, {40, 36, 32},  {226, 222, 206},
    {150, 62, 44},   {84, 88, 96},    {62, 96, 44},   {92, 70, 48},   {70, 72, 76},    {168, 34, 30}, {40, 52, 120},
    {214, 180, 92},  {250, 222, 120}, {222, 112, 34}, {66, 62, 58},   {138, 134, 126}, {238, 238, 234}, {178, 180, 190},
    {206, 160, 120}, {34, 28, 26},   {172, 142, 100},
};

// --- the biplane: two bays of struts each side, a slab-sided fuselage, a tailplane and fin,
// and a propeller of two cells (the blades upright and across) ---

void Biplane(QVShape& shape, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const int32_t sides = level == 0 ? 12 : (level == 1 ? 8 : 6);
  // Fuselage: engine cowling, cockpit section, then tapering to the tail post.
  m.Frustum(6, 9, {-1.4f, 0, -1.2f}, {1.4f, 0, 1.4f}, {-1.2f, 0, -1.0f}, {1.2f, 0, 1.2f}, kSteel);
  m.Frustum(-3, 6, {-1.4f, 0, -1.2f}, {1.4f, 0, 1.4f}, {-1.4f, 0, -1.2f}, {1.4f, 0, 1.4f}, kLinen, false, false);
  m.Frustum(-14, -3, {-0.3f, 0, 0.2f}, {0.3f, 0, 0.8f}, {-1.4f, 0, -1.2f}, {1.4f, 0, 1.4f}, kLinenShade, false, true);
  // Wings: the upper one above the cockpit on cabane struts, the lower under the fuselage.
  const float upperSpan = 14, lowerSpan = 13;
  m.Box({-upperSpan, 2, 4.4f}, {upperSpan, 7, 4.8f}, kLinen);
  m.Box({-lowerSpan, 2.6f, -1.3f}, {-1.4f, 7, -1.0f}, kLinen);
  m.Box({1.4f, 2.6f, -1.3f}, {lowerSpan, 7, -1.0f}, kLinen);
  if (level <= 2) {
    // Roundels on the upper wing's tips.
    m.Face({{-12.5f, 3.2f, 4.81f}, {-10.5f, 3.2f, 4.81f}, {-10.5f, 5.8f, 4.81f}, {-12.5f, 5.8f, 4.81f}}, kRoundelBlue);
    m.Face({{10.5f, 3.2f, 4.81f}, {12.5f, 3.2f, 4.81f}, {12.5f, 5.8f, 4.81f}, {10.5f, 5.8f, 4.81f}}, kRoundelBlue);
    m.Face({{-12, 3.9f, 4.82f}, {-11, 3.9f, 4.82f}, {-11, 5.1f, 4.82f}, {-12, 5.1f, 4.82f}}, kRoundelRed);
    m.Face({{11, 3.9f, 4.82f}, {12, 3.9f, 4.82f}, {12, 5.1f, 4.82f}, {11, 5.1f, 4.82f}}, kRoundelRed);
  }
  if (level <= 1) {
    // Interplane struts: two bays, front and rear spar each.
    for (float x : {-11.0f, -6.0f, 6.0f, 11.0f})
      for (float y : {2.8f, 6.2f}) m.Box({x - 0.15f, y - 0.15f, -1.0f}, {x + 0.15f, y + 0.15f, 4.4f}, kWood);
    // Cabane struts.
    for (float x : {-1.0f, 1.0f})
      for (float y : {3.2f, 5.8f}) m.Box({x - 0.12f, y - 0.12f, 1.4f}, {x + 0.12f, y + 0.12f, 4.4f}, kWood);
  } else {
    m.Box({-9, 4.4f, -1.0f}, {-8.7f, 4.7f, 4.4f}, kWood);
    m.Box({8.7f, 4.4f, -1.0f}, {9, 4.7f, 4.4f}, kWood);
  }
  // Tail: tailplane, fin and rudder.
  m.Box({-4.5f, -14, 0.3f}, {4.5f, -11.5f, 0.5f}, kLinen);
  m.Frustum(-14.4f, -11.5f, {-0.1f, 0, 0.8f}, {0.1f, 0, 3.4f}, {-0.1f, 0, 0.8f}, {0.1f, 0, 1.2f}, kLinenShade);
  // Undercarriage: a V of struts to an axle with two wheels.
  if (level <= 2) {
    m.Box({-1.6f, 6.4f, -4}, {1.6f, 6.7f, -3.7f}, kWood);
    for (float x : {-1.3f, 1.3f}) m.Box({x - 0.12f, 5.2f, -3.8f}, {x + 0.12f, 7, -1.2f}, kWood);
    m.Wheel(-2.3f, -1.7f, 6.55f, -3.85f, 1.3f, sides, kTar);
    m.Wheel(1.7f, 2.3f, 6.55f, -3.85f, 1.3f, sides, kTar);
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
  if (level <= 2) {
    // The propeller: a cell part over the sequence of its turn.
    auto* prop = new QVCellAnimPart();
    for (int32_t cell = 0; cell < 2; ++cell) {
      auto* blade = new QVMesh();
      Maker b(*blade);
      if (cell == 0)
        b.Box({-0.35f, 9.1f, -4.2f}, {0.35f, 9.4f, 4.4f}, kWood);
      else
        b.Box({-4.3f, 9.1f, -0.25f}, {4.3f, 9.4f, 0.45f}, kWood);
      Finish(*blade, 10 + cell);
      prop->Add(blade);
    }
    const int32_t cells[2] = {0, 1};
    prop->SetCells(2, cells);
    prop->animSequence = 0;
    Finish(*prop, 3);
    prop->fRadius = 4.5f * kWorldUnitsPerFoot;
    shape.Add(prop);
    shape.fnSequences = 1;
    shape.sequenceLengths = new int32_t[1]{2};
  }
}

// --- a canvas hangar: a barrel roof over low walls, the door end open to a dark inside ---

void Hangar(QVShape& shape, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const int32_t arch = level == 0 ? 10 : (level == 1 ? 6 : (level == 2 ? 4 : 2));
  const float halfWidth = 30, wall = 10, rise = 16, front = 35, back = -35;
  auto at = [&](int32_t i) {
    const float t = kPi * float(i) / float(arch);
    return Vector3{halfWidth * std::cos(t), 0, wall + rise * std::sin(t)};
  };
  for (int32_t i = 0; i < arch; ++i) {
    const Vector3 p = at(i), q = at(i + 1);
    m.Face({{p.x, back, p.z}, {p.x, front, p.z}, {q.x, front, q.z}, {q.x, back, q.z}}, i % 2 ? kCanvas : kLinenShade);
  }
  m.Face({{halfWidth, back, 0}, {halfWidth, front, 0}, {halfWidth, front, wall}, {halfWidth, back, wall}}, kCanvas);
  m.Face({{-halfWidth, front, 0}, {-halfWidth, back, 0}, {-halfWidth, back, wall}, {-halfWidth, front, wall}}, kCanvas);
  // The ends: walls to the eaves, gable fans above; the front's door is a dark opening.
  for (float y : {front, back}) {
    const bool isFront = y == front;
    auto face = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d, int32_t mat) {
      if (isFront)
        m.Face({a, b, c, d}, mat);
      else
        m.Face({b, a, d, c}, mat);
    };
    face({-halfWidth, y, 0}, {halfWidth, y, 0}, {halfWidth, y, wall}, {-halfWidth, y, wall}, isFront ? kTar : kCanvas);
    for (int32_t i = 0; i < arch; ++i) {
      const Vector3 p = at(i), q = at(i + 1);
      const Vector3 c{0, y, wall};
      if (isFront)
        m.Face({c, {p.x, y, p.z}, {q.x, y, q.z}}, kCanvas);
      else
        m.Face({c, {q.x, y, q.z}, {p.x, y, p.z}}, kCanvas);
    }
  }
  if (level <= 1) {
    // Guy poles and the door's wooden frame.
    for (float x : {-halfWidth - 3, halfWidth + 3}) m.Box({x - 0.3f, -0.3f, 0}, {x + 0.3f, 0.3f, 14}, kWood);
    m.Box({-halfWidth, front, 0}, {-halfWidth + 1, front + 0.5f, wall}, kWood);
    m.Box({halfWidth - 1, front, 0}, {halfWidth, front + 0.5f, wall}, kWood);
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
}

// --- a farmhouse: whitewashed walls, a tiled gable roof and a chimney ---

void Farmhouse(QVShape& shape, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const float hx = 18, hy = 10, eaves = 14, ridge = 24;
  m.Box({-hx, -hy, 0}, {hx, hy, eaves}, kWhitewash);
  // Roof slopes overhanging the walls, gables closing the ends.
  m.Face({{-hx - 1, -hy - 1.5f, eaves - 1}, {hx + 1, -hy - 1.5f, eaves - 1}, {hx + 1, 0, ridge}, {-hx - 1, 0, ridge}},
         kRoofTile);
  m.Face({{hx + 1, hy + 1.5f, eaves - 1}, {-hx - 1, hy + 1.5f, eaves - 1}, {-hx - 1, 0, ridge}, {hx + 1, 0, ridge}},
         kRoofTile);
  m.Face({{hx, -hy, eaves}, {hx, hy, eaves}, {hx, 0, ridge}}, kWhitewash);
  m.Face({{-hx, hy, eaves}, {-hx, -hy, eaves}, {-hx, 0, ridge}}, kWhitewash);
  if (level <= 2) m.Box({hx - 6, -2, 18}, {hx - 3, 1, 28}, kRoofTile);
  if (level <= 1) {
    // Door and windows on the front (the -y side).
    m.Face({{-2, -hy - 0.1f, 0}, {2, -hy - 0.1f, 0}, {2, -hy - 0.1f, 7}, {-2, -hy - 0.1f, 7}}, kWood);
    for (float x : {-12.0f, -7.0f, 7.0f, 12.0f}) {
      const float z0 = x < 0 && x > -10 ? 9 : 4;
      m.Face({{x - 1.5f, -hy - 0.1f, z0}, {x + 1.5f, -hy - 0.1f, z0}, {x + 1.5f, -hy - 0.1f, z0 + 3},
              {x - 1.5f, -hy - 0.1f, z0 + 3}},
             kSlate);
    }
  }
  if (level == 0) {
    // A lean-to woodshed on the east end.
    m.Box({hx, -6, 0}, {hx + 6, 6, 7}, kWood);
    m.Face({{hx, -7, 10}, {hx + 7, -7, 6.5f}, {hx + 7, 7, 6.5f}, {hx, 7, 10}}, kSlate);
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
}

// --- a poplar: a slim trunk under a tall spindle of leaves ---

void Poplar(QVShape& shape, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const int32_t n = level == 0 ? 10 : (level == 1 ? 7 : (level == 2 ? 5 : 4));
  m.Ring(0, 0, 0, 1.0f, 8, 0.7f, n, kBark, false);
  if (level <= 1) {
    const float z[] = {6, 12, 24, 38, 52, 60};
    const float r[] = {0, 5.5f, 7.0f, 6.0f, 3.5f, 0};
    for (int i = 0; i < 5; ++i) m.Ring(0, 0, z[i], r[i], z[i + 1], r[i + 1], n, kLeaf, false);
  } else {
    m.Ring(0, 0, 6, 0, 24, 6.5f, n, kLeaf, false);
    m.Ring(0, 0, 24, 6.5f, 60, 0, n, kLeaf, false);
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
}

// --- a lorry: bonnet, cab, a canvas tilt over the bed, six wheels ---

void Lorry(QVShape& shape, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const int32_t sides = level == 0 ? 10 : (level == 1 ? 8 : 6);
  m.Box({-3.2f, -9, 1.8f}, {3.2f, 5, 2.6f}, kSteel);                    // chassis
  m.Frustum(5, 9, {-2.2f, 0, 2.6f}, {2.2f, 0, 5.4f}, {-2.0f, 0, 2.6f}, {2.0f, 0, 5.0f}, kKhaki);  // bonnet
  m.Box({-3.2f, 2, 2.6f}, {3.2f, 5, 8.2f}, kKhaki);                    // cab
  if (level <= 1) {
    m.Face({{-2.8f, 5.01f, 6}, {2.8f, 5.01f, 6}, {2.8f, 5.01f, 7.8f}, {-2.8f, 5.01f, 7.8f}}, kSlate);  // windscreen
    m.Box({-2.4f, 9, 2.8f}, {2.4f, 9.3f, 5.2f}, kSteel);                                            // radiator
  }
  // The tilt: low sides and an arched canvas cover.
  m.Box({-3.4f, -9, 2.6f}, {3.4f, 1.8f, 4.5f}, kWood);
  const int32_t arch = level == 0 ? 6 : (level == 1 ? 4 : 2);
  for (int32_t i = 0; i < arch; ++i) {
    const float t0 = kPi * float(i) / float(arch), t1 = kPi * float(i + 1) / float(arch);
    const float x0 = 3.4f * std::cos(t0), z0 = 4.5f + 4.5f * std::sin(t0);
    const float x1 = 3.4f * std::cos(t1), z1 = 4.5f + 4.5f * std::sin(t1);
    m.Face({{x0, -9, z0}, {x0, 1.8f, z0}, {x1, 1.8f, z1}, {x1, -9, z1}}, kCanvas);
    m.Face({{0, -9, 4.5f}, {x0, -9, z0}, {x1, -9, z1}}, kCanvas);
    m.Face({{0, 1.8f, 4.5f}, {x1, 1.8f, z1}, {x0, 1.8f, z0}}, kCanvas);
  }
  if (level <= 2) {
    for (float y : {6.5f, -3.0f, -6.5f}) {
      m.Wheel(-3.6f, -2.6f, y, 1.6f, 1.6f, sides, kTar);
      m.Wheel(2.6f, 3.6f, y, 1.6f, 1.6f, sides, kTar);
    }
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
}

// --- a haystack in the older form: a straw ring under a cone ---

void Haystack(QVShape& shape, int32_t) {
  auto* mesh = new QVMeshOldForm();
  Maker m(*mesh);
  m.Ring(0, 0, 0, 8, 6, 8, 8, kStraw, false);
  m.Ring(0, 0, 6, 8, 13, 0, 8, kStraw, false);
  // Whole units in this form: the bounds and sphere too.
  Finish(*mesh, 2);
  mesh->fRadius = std::ceil(mesh->fRadius);
  mesh->fCenter = FeetToWorld({0, 0, 7});
  shape.Add(mesh);
}

// --- the flag: a pennant on a pole, its cloth in two key frames of a wave ---

QVAnimMesh* FlagCloth(int32_t level) {
  auto* cloth = new QVAnimMesh();
  const int32_t columns = level == 0 ? 6 : (level == 1 ? 3 : 1), rows = level == 0 ? 2 : 1;
  const float length = 9, height = 5, top = 28;
  AnimKeyframe frames[2];
  for (int32_t k = 0; k < 2; ++k) {
    frames[k].duration = 0.4f;
    for (int32_t r = 0; r <= rows; ++r)
      for (int32_t c = 0; c <= columns; ++c) {
        const float u = float(c) / float(columns);
        const float wave = 1.2f * u * std::sin(2 * kPi * u + (k ? kPi : 0));
        const Vector3 p{0.4f + length * u, wave, top - height * float(r) / float(rows)};
        frames[k].vertices.push_back({FeetToWorld(p), FindNearestNormal(Vector3{0, -1, 0})});
      }
  }
  cloth->SetKeyframes(frames, 2, (rows + 1) * (columns + 1));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
      // Both sides of the cloth: clockwise from -y, then from +y.
      const int32_t tris[4][3] = {{a, b, e}, {a, e, d}, {a, e, b}, {a, d, e}};
      for (int i = 0; i < 4; ++i) {
        AnimFace f;
        for (int j = 0; j < 3; ++j) f.v[j] = tris[i][j];
        f.material = (r + c) % 2 ? 1 : 0;
        cloth->faces.push_back(f);
      }
    }
  Finish(*cloth, 3);
  return cloth;
}

void Flag(QVShape& shape, int32_t level) {
  auto* pole = new QVMesh();
  Maker m(*pole);
  // The list starts with the cloth's two colours, so the pole's wood sits two further on.
  m.Ring(0, 0, 0, 0.3f, 29, 0.2f, level == 0 ? 6 : 4, kWood + 2, false);
  Finish(*pole, 2);
  shape.Add(pole);
  shape.Add(FlagCloth(level));
}

// A ball of stacked rings about (cx, cy, cz): n sides, `stacks` bands from pole to pole.
void Ball(Maker& m, float cx, float cy, float cz, float r, int32_t n, int32_t stacks, int32_t material) {
  for (int32_t i = 0; i < stacks; ++i) {
    const float a0 = kPi * float(i) / float(stacks), a1 = kPi * float(i + 1) / float(stacks);
    const float r0 = i == 0 ? 0 : r * std::sin(a0), r1 = i + 1 == stacks ? 0 : r * std::sin(a1);
    m.Ring(cx, cy, cz - r * std::cos(a0), r0, cz - r * std::cos(a1), r1, n, material, false);
  }
}

// A shape whose first sequence picks one of its cells: the damage states, the frames of a
// burst, the steps of a walk.
void CellShape(QVShape& shape, const std::vector<QVPartBase*>& cells) {
  auto* part = new QVCellAnimPart();
  std::vector<int32_t> order;
  for (QVPartBase* cell : cells) {
    part->Add(cell);
    order.push_back(static_cast<int32_t>(order.size()));
  }
  part->SetCells(static_cast<int32_t>(order.size()), order.data());
  part->animSequence = 0;
  Finish(*part, 2);
  shape.Add(part);
  shape.fnSequences = 1;
  shape.sequenceLengths = new int32_t[1]{static_cast<int32_t>(order.size())};
}

// --- a plank shed with a tarred roof: intact, damaged (roof holed, a wall leaning) and burnt
// out (charred posts over a heap of planks); the farthest level is one block ---

QVMesh* ShedState(int32_t state, int32_t level) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const float hx = 10, hy = 8, eaves = 9, ridge = 12;
  if (state == 0) {
    m.Box({-hx, -hy, 0}, {hx, hy, eaves}, kPlank);
    m.Face({{-hx - 0.5f, -hy - 1, eaves - 0.5f}, {hx + 0.5f, -hy - 1, eaves - 0.5f}, {hx + 0.5f, 0, ridge},
            {-hx - 0.5f, 0, ridge}},
           kTar);
    m.Face({{hx + 0.5f, hy + 1, eaves - 0.5f}, {-hx - 0.5f, hy + 1, eaves - 0.5f}, {-hx - 0.5f, 0, ridge},
            {hx + 0.5f, 0, ridge}},
           kTar);
    m.Face({{hx, -hy, eaves}, {hx, hy, eaves}, {hx, 0, ridge}}, kPlank);
    m.Face({{-hx, hy, eaves}, {-hx, -hy, eaves}, {-hx, 0, ridge}}, kPlank);
    if (level <= 1) m.Face({{-2, -hy - 0.1f, 0}, {2, -hy - 0.1f, 0}, {2, -hy - 0.1f, 7}, {-2, -hy - 0.1f, 7}}, kTar);
    if (level == 0)
      for (float x : {-hx, hx})
        for (float y : {-hy, hy}) m.Box({x - 0.4f, y - 0.4f, 0}, {x + 0.4f, y + 0.4f, eaves}, kBark);
  } else if (state == 1) {
    // The back wall stands; the front leans out at the top; half the roof is gone.
    m.Box({-hx, 0, 0}, {hx, hy, eaves}, kPlank);
    m.Face({{-hx, -hy, 0}, {hx, -hy, 0}, {hx, -hy - 2, eaves - 1}, {-hx, -hy - 2, eaves - 1}}, kPlank);
    m.Face({{-hx, -hy, 0}, {-hx, -hy - 2, eaves - 1}, {-hx, 0, eaves}, {-hx, 0, 0}}, kPlank);
    m.Face({{hx, -hy, 0}, {hx, 0, 0}, {hx, 0, eaves}, {hx, -hy - 2, eaves - 1}}, kPlank);
    m.Face({{hx + 0.5f, hy + 1, eaves - 0.5f}, {-hx - 0.5f, hy + 1, eaves - 0.5f}, {-hx - 0.5f, 0, ridge},
            {hx + 0.5f, 0, ridge}},
           kTar);
    if (level <= 1) m.Face({{-hx, -hy - 1, eaves - 0.5f}, {-3, -hy - 1, eaves - 0.5f}, {-3, 0, ridge}, {-hx, 0, ridge}}, kTar);
    if (level == 0) m.Box({-hx + 1, -hy - 3, 0}, {-hx + 5, -hy - 1, 1}, kCharred);
  } else {
    for (float x : {-hx, hx})
      for (float y : {-hy, hy}) m.Box({x - 0.4f, y - 0.4f, 0}, {x + 0.4f, y + 0.4f, x > 0 && y > 0 ? 4.0f : 7.0f}, kCharred);
    m.Frustum(-hy + 1, hy - 1, {-hx + 1, 0, 0}, {hx - 1, 0, 1}, {-hx + 3, 0, 0}, {hx - 3, 0, 2.5f}, kCharred);
    if (level <= 1) m.Box({-hx, hy - 0.4f, 0}, {-2, hy + 0.4f, 3}, kPlank);
  }
  Finish(*mesh, 10 + state);
  return mesh;
}

void Shed(QVShape& shape, int32_t level) {
  if (level >= 3) {
    auto* block = new QVMesh();
    Maker m(*block);
    m.Box({-10, -8, 0}, {10, 8, 10}, kPlank);
    Finish(*block, 2);
    shape.Add(block);
    return;
  }
  CellShape(shape, {ShedState(0, level), ShedState(1, level), ShedState(2, level)});
}

// --- a shell burst: a white flash, the fireball swelling and darkening, then the dirty cloud
// it leaves ---

void Explosion(QVShape& shape, int32_t) {
  std::vector<QVPartBase*> frames;
  for (int32_t k = 0; k < 10; ++k) {
    auto* mesh = new QVMesh();
    Maker m(*mesh);
    const float r = 4.0f + 11.0f * float(k) / 9.0f;
    const int32_t colour = k < 2 ? kFlash : (k < 5 ? kFire : (k < 7 ? kSmoke : kSmokeGrey));
    Ball(m, 0, 0, r, r, 8, 5, colour);
    if (k >= 2 && k <= 6) Ball(m, r * 0.3f, -r * 0.2f, r * 1.3f, r * 0.55f, 6, 4, k < 5 ? kFlash : kFire);
    if (k >= 5) Ball(m, -r * 0.4f, r * 0.3f, r * 0.7f, r * 0.6f, 6, 4, kSmoke);
    Finish(*mesh, 10 + k);
    frames.push_back(mesh);
  }
  CellShape(shape, frames);
}

// --- a smoke ball rising and spreading as it thins to grey ---

void Smoke(QVShape& shape, int32_t) {
  std::vector<QVPartBase*> frames;
  for (int32_t k = 0; k < 10; ++k) {
    auto* mesh = new QVMesh();
    Maker m(*mesh);
    const float r = 3.0f + 5.0f * float(k) / 9.0f, z = 3.0f + 14.0f * float(k) / 9.0f;
    const int32_t colour = k < 4 ? kSmoke : kSmokeGrey;
    Ball(m, 0, 0, z, r, 8, 4, colour);
    if (k >= 3) Ball(m, r * 0.5f, 0, z + r * 0.4f, r * 0.6f, 6, 3, colour);
    Finish(*mesh, 10 + k);
    frames.push_back(mesh);
  }
  CellShape(shape, frames);
}

// --- a soldier in khaki and a steel helmet, rifle slung; frame = direction x 2 + step. The
// object's own pose turns the figure, so every direction holds the same two steps ---

QVMesh* SoldierFigure(int32_t step, int32_t id, bool standing) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  const float stride = standing ? 0 : (step ? 0.6f : 0.15f);
  // Legs: one ahead and one behind as he walks.
  m.Box({-0.45f, -0.2f + stride, 0}, {-0.1f, 0.2f + stride, 3}, kKhaki);
  m.Box({0.1f, -0.2f - stride, 0}, {0.45f, 0.2f - stride, 3}, kKhaki);
  m.Box({-0.55f, -0.3f, 3}, {0.55f, 0.3f, 5}, kKhaki);
  m.Box({-0.22f, -0.22f, 5}, {0.22f, 0.22f, 5.6f}, kSkin);
  // The helmet's brim and crown.
  m.Frustum(-0.5f, 0.5f, {-0.5f, 0, 5.55f}, {0.5f, 0, 5.65f}, {-0.5f, 0, 5.55f}, {0.5f, 0, 5.65f}, kSteel);
  m.Box({-0.28f, -0.28f, 5.65f}, {0.28f, 0.28f, 5.9f}, kSteel);
  if (!standing) {
    // Arms swinging against the legs; the rifle over the right shoulder.
    m.Box({-0.75f, -0.15f - stride, 3.2f}, {-0.55f, 0.15f - stride, 4.9f}, kKhaki);
    m.Box({0.55f, -0.15f + stride, 3.2f}, {0.75f, 0.15f + stride, 4.9f}, kKhaki);
    m.Box({0.6f, -0.5f, 3.0f}, {0.7f, -0.4f, 6.4f}, kWood);
  }
  Finish(*mesh, id);
  return mesh;
}

void Soldier(QVShape& shape, int32_t level) {
  if (level >= 1) {
    shape.Add(SoldierFigure(0, 2, true));
    return;
  }
  std::vector<QVPartBase*> frames;
  for (int32_t frame = 0; frame < 16; ++frame) frames.push_back(SoldierFigure(frame % 2, 10 + frame, false));
  CellShape(shape, frames);
}

// --- a cumulus heap: one convex hull, a flat grey base under a white dome, whose faces carry
// their plane offsets (the cloud's inside); the nearer levels add puffs on the dome ---

void Cumulus(QVShape& shape, int32_t level) {
  auto* hull = new QVMesh();
  Maker m(*hull);
  const int32_t n = level == 0 ? 16 : (level == 1 ? 10 : 6);
  // The profile turns inward at every step, so the hull stays convex.
  m.Ring(0, 0, 0, 2000, 400, 2200, n, kCloudShade, true);
  m.Ring(0, 0, 400, 2200, 1000, 1900, n, kCloud, false);
  m.Ring(0, 0, 1000, 1900, 1500, 1100, n, kCloud, false);
  m.Ring(0, 0, 1500, 1100, 1700, 0, n, kCloud, false);
  StorePlaneOffsets(*hull);
  Finish(*hull, 2);
  shape.Add(hull);
  if (level <= 1) {
    auto* puffs = new QVMesh();
    Maker p(*puffs);
    p.Ring(-400, 200, 1300, 700, 1900, 0, n / 2 + 2, kCloud, false);
    p.Ring(500, -300, 1400, 650, 2000, 0, n / 2 + 2, kCloud, false);
    if (level == 0) {
      p.Ring(900, 600, 900, 600, 1500, 0, 8, kCloud, false);
      p.Ring(-1000, -500, 800, 650, 1400, 0, 8, kCloud, false);
    }
    Finish(*puffs, 3);
    shape.Add(puffs);
  }
}

// Colours that each object's faces index, in its material list's one row.
struct ObjectPaints {
  std::vector<Colour> colours;
};

const std::vector<PeriodMesh> kMeshes = {
    {"biplane", 3, 1, 4}, {"hangar", 9, 6, 4}, {"farmhouse", 9, 1, 4}, {"poplar", 9, 2, 4},
    {"lorry", 6, 0, 4},   {"flag", 9, 3, 3},   {"haystack", 9, 4, 4},   {"shed", 9, 3, 4},
    {"explosion", 12, 0, 1}, {"smoke", 13, 0, 1}, {"soldier", 4, 0, 2},  {"cumulus", 11, 0, 3},
};

}  // namespace

const std::vector<PeriodMesh>& PeriodMeshes() { return kMeshes; }

std::unique_ptr<QVShape> BuildPeriodShape(const PeriodMesh& mesh, int32_t level) {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  const std::string& n = mesh.name;
  if (n == "biplane") Biplane(*shape, level);
  else if (n == "hangar") Hangar(*shape, level);
  else if (n == "farmhouse") Farmhouse(*shape, level);
  else if (n == "poplar") Poplar(*shape, level);
  else if (n == "lorry") Lorry(*shape, level);
  else if (n == "flag") Flag(*shape, level);
  else if (n == "shed") Shed(*shape, level);
  else if (n == "explosion") Explosion(*shape, level);
  else if (n == "smoke") Smoke(*shape, level);
  else if (n == "soldier") Soldier(*shape, level);
  else if (n == "cumulus") Cumulus(*shape, level);
  else Haystack(*shape, level);
  shape->ComputeBounds();
  const Box b = shape->Bounds();
  shape->fCenter = (b.minimum + b.maximum) * 0.5f;
  const Vector3 half = (b.maximum - b.minimum) * 0.5f;
  shape->fRadius = std::ceil(std::sqrt(Dot(half, half)));
  if (mesh.name == "haystack") shape->fCenter = FeetToWorld({0, 0, 7});
  shape->ComputeBounds();
  return shape;
}

std::unique_ptr<QVMaterialList> BuildPeriodMaterials(const PeriodMesh& mesh, int32_t level) {
  // One material per colour; the nearest level smooth, the others flat. The flag's cloth
  // indexes its two colours (red and linen) from the start of the row.
  std::vector<Colour> order;
  if (mesh.name == "flag") order = {kRoundelRed, kLinen};
  for (int32_t c = 0; c < kColourCount; ++c) order.push_back(static_cast<Colour>(c));
  auto list = std::make_unique<QVMaterialList>(static_cast<int32_t>(order.size()), 1);
  // The small and the soft things are flat at every level: a smooth box or burst looks wrong.
  const bool flat = level != 0 || mesh.name == "soldier" || mesh.name == "explosion" || mesh.name == "smoke" ||
                    mesh.name == "cumulus" || mesh.name == "shed";
  for (size_t i = 0; i < order.size(); ++i) {
    QVMaterial& m = *list->materials[i];
    m.type = QVMaterial::kRgb;
    m.shading = flat ? QVMaterial::kFlat : QVMaterial::kSmooth;
    // A burst's flash and fire give their own light.
    if (mesh.name == "explosion" && (order[i] == kFlash || order[i] == kFire)) m.shading = QVMaterial::kUnlit;
    const Paint& p = kPaints[order[i]];
    m.rgb[0] = p.r, m.rgb[1] = p.g, m.rgb[2] = p.b;
  }
  return list;
}

namespace {
std::string Name(const PeriodMesh& mesh, uint32_t kind, int32_t level, const char* suffix) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x%s",
                mesh.objectClass << 24 | mesh.objectType << 16 | kind | static_cast<uint32_t>(level) << 8, suffix);
  return text;
}

bool IsCloud(const PeriodMesh& mesh) { return mesh.name == "cumulus"; }

// The clouds go by their registered name and hi, md, lo (level 0 the nearest).
std::string CloudName(const PeriodMesh& mesh, int32_t level, const char* suffix) {
  static const char* const kLevels[3] = {"hi", "md", "lo"};
  return mesh.name + "-" + kLevels[level < 0 ? 0 : (level > 2 ? 2 : level)] + suffix;
}
}  // namespace

std::string PeriodShapeName(const PeriodMesh& mesh, int32_t level) {
  return IsCloud(mesh) ? CloudName(mesh, level, ".dts") : Name(mesh, 0x8000, level, ".dts");
}
std::string PeriodListName(const PeriodMesh& mesh, int32_t level) {
  return IsCloud(mesh) ? CloudName(mesh, level, ".dml") : Name(mesh, 0x9000, level, ".dml");
}
bool PeriodOldForm(const PeriodMesh& mesh) { return mesh.name == "haystack"; }

const PeriodMesh* StandInFor(uint32_t objectClass, uint32_t type) {
  for (const PeriodMesh& mesh : PeriodMeshes())
    if (mesh.objectClass == objectClass && mesh.objectType == type) return nullptr;  // its own
  // Vehicles, the lorry-drawn guns and the columns on the road look like the lorry; the other
  // buildings like the farmhouse.
  const char* name = objectClass == 9 ? "farmhouse" : (objectClass >= 6 && objectClass <= 8 ? "lorry" : nullptr);
  if (!name) return nullptr;
  for (const PeriodMesh& mesh : PeriodMeshes())
    if (mesh.name == name) return &mesh;
  return nullptr;
}

std::vector<StandIn> StandIns() {
  std::vector<StandIn> out;
  for (const PreloadEntry& e : kPreloadTable) {
    if (e.kind != 0) continue;
    const uint32_t c = static_cast<uint32_t>(e.classCode), t = static_cast<uint32_t>(e.type);
    if (const PeriodMesh* mesh = StandInFor(c, t)) out.push_back({c, t, mesh});
  }
  return out;
}

bool BuildPeriodMeshes(const std::filesystem::path& out) {
  RegisterShapeClasses();
  // The sample meshes under their own names, then the stand-ins under the preloaded objects'.
  std::vector<std::pair<PeriodMesh, const PeriodMesh*>> files;
  for (const PeriodMesh& mesh : PeriodMeshes()) files.push_back({mesh, &mesh});
  for (const StandIn& s : StandIns()) {
    PeriodMesh named = *s.mesh;
    named.objectClass = s.objectClass;
    named.objectType = s.objectType;
    files.push_back({named, s.mesh});
  }
  for (const auto& [named, mesh] : files) {
    for (int32_t level = 0; level < mesh->levels; ++level) {
      std::unique_ptr<QVShape> shape = BuildPeriodShape(*mesh, level);
      const std::vector<uint8_t> bytes = StoreShapeFile(*shape, PeriodOldForm(*mesh));
      std::unique_ptr<QVMaterialList> list = BuildPeriodMaterials(*mesh, level);
      const std::vector<uint8_t> listBytes = StoreMaterialList(*list);
      std::string error;
      if (bytes.empty() || listBytes.empty() ||
          !WriteFileBytes(out / "data" / PeriodShapeName(named, level), bytes, &error) ||
          !WriteFileBytes(out / "data" / PeriodListName(named, level), listBytes, &error))
        return Fail("cannot write the " + mesh->name + " meshes " + error) == 0;
    }
  }
  return true;
}

DATAKIT_BUILD_STEP(462, "period meshes", BuildPeriodMeshes);

}  // namespace datakit
