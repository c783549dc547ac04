// "datakit build" step 464: the aircraft displays. Modelled in feet, which the mesh maker stores
// as world units; x to the right, y forward, z up. Each airframe part is a cell part driven by
// the sequence of its number: frame 0 intact, 1 damaged, 2 destroyed (an empty cell), and for
// wings, tailplanes and fin 3-5 and 6-8 their moving surfaces at 10, 20 and 30 degrees either way.
#include "datakit/aircraft_art.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/mesh_maker.h"
#include "datakit/record_file_writer.h"
#include "datakit/string_table_writer.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "render3d/objects/art_tables.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"

namespace datakit {

namespace {

constexpr float kPi = 3.14159265f;

// Type and squadron go into file names and art ids as hex: 36 becomes 24 and 13 becomes 0d. The
// two-seater's 13 and 0x21 (33) are written out again in the exception record, the paint scheme
// and paintcfg.ini, and the falling wing takes entry 0, so a changed or reordered entry needs
// those places changed too.
const std::vector<AircraftArt> kArts = {
    {"rotary scout", 36, 0x60, true},
    {"two-seater", 13, 0x21, false},
};

// The faces' materials, the same numbers at every level.
enum Mat : int32_t {
  // The order matters: BuildAircraftMaterials treats everything up to kDisc as paint (a texture or
  // a palette colour) and everything after it as a fixed colour. kSlotTextures, kFixed and
  // kFarColour are indexed by these numbers, so a new material needs its entry at the same place
  // in them.
  kFus, kUwt, kUwb, kLwt, kLwb, kRud, kElt, kElb, kDisc, kWood, kSteel, kTar, kLeather, kSmoke, kFlame, kFlameHot,
  kScorch, kFlash, kCowl, kMatCount
};
// The paint slot textures of the nearer levels.
const char* const kSlotTextures[kMatCount] = {"fus.bmp", "uwt.bmp", "uwb.bmp", "lwt.bmp", "lwb.bmp",
                                             "rud.bmp", "elt.bmp", "elb.bmp", "prop0000.bmp"};
// The art slots the set paints: fus 0, uwt 1, uwb 2, lwt 5, lwb 6, rud 7, elt 9, elb 10.
constexpr uint32_t kSlots[] = {0, 1, 2, 5, 6, 7, 9, 10};

struct Rgb {
  uint8_t r, g, b;
};
// The nine empty entries stand for kFus to kDisc, whose colour comes from a texture or the
// palette; the first real one is kWood, number 9.
constexpr Rgb kFixed[kMatCount] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {},
    {120, 78, 40}, {70, 72, 76}, {40, 36, 32}, {96, 62, 36}, {120, 116, 110}, {214, 96, 24}, {246, 208, 72},
    {34, 30, 26}, {255, 236, 150}, {168, 170, 160},
};

// ---- geometry helpers ----------------------------------------------------------------------

Vector3 RotateX(Vector3 p, Vector3 pivot, float degrees) {
  // A positive angle lifts what lies ahead of the pivot and lowers what lies behind it. An edge
  // 1.3 behind the hinge drops by about 0.23 at 10 degrees. The pivot's x cancels out, so callers
  // leave it at 0.
  const float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const Vector3 d = p - pivot;
  return pivot + Vector3{d.x, d.y * c - d.z * s, d.y * s + d.z * c};
}
Vector3 RotateZ(Vector3 p, Vector3 pivot, float degrees) {
  // Seen from above, a positive angle turns counterclockwise: an edge 2.0 behind the pivot moves
  // about 0.35 to the right at 10 degrees. The pivot's z cancels out.
  const float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const Vector3 d = p - pivot;
  return pivot + Vector3{d.x * c - d.y * s, d.x * s + d.y * c, d.z};
}
Vector3 RotateY(Vector3 p, Vector3 pivot, float degrees) {
  // A positive angle carries a point above the pivot to the right: at 90 degrees an offset of (0,
  // 0, 4) becomes (4, 0, 0).
  const float a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const Vector3 d = p - pivot;
  return pivot + Vector3{d.x * c + d.z * s, d.y, -d.x * s + d.z * c};
}

// A quadrilateral turned to face `out`.
void Quad(Maker& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 out, int32_t mat) {
  // The first three corners give the normal. When it points against out, the corners are taken in
  // reverse, still starting at a. Only the sign of the product counts, so out may be a rough
  // direction of any length.
  if (Dot(Cross(b - a, c - a), out) < 0)
    m.Face({a, d, c, b}, mat);
  else
    m.Face({a, b, c, d}, mat);
}

// A box of eight corners (0-3 the bottom, 4-7 the top, both in the same turn), its faces by
// where they point: up, down or aside.
void Block(Maker& m, const Vector3 c[8], int32_t top, int32_t bottom, int32_t side) {
  // The direction from the block's centre to a face's centre serves both as the outward hint for
  // Quad and as the test for the material, so callers need not care which way round their corners
  // run.
  Vector3 centre{};
  for (int i = 0; i < 8; ++i) centre = centre + c[i] * 0.125f;
  auto face = [&](int i, int j, int k, int l) {
    const Vector3 mid = (c[i] + c[j] + c[k] + c[l]) * 0.25f;
    const Vector3 out = mid - centre;
    const float len = std::sqrt(Dot(out, out));
    // 0.7 of the length is a tilt of about 45 degrees. A surface turned by the full 30 degrees
    // still has 0.87 of its direction upward, so its top keeps the top material.
    const int32_t mat = out.z > 0.7f * len ? top : (out.z < -0.7f * len ? bottom : side);
    Quad(m, c[i], c[j], c[k], c[l], out, mat);
  };
  face(4, 5, 6, 7);
  face(0, 1, 2, 3);
  // The four walls, one over each bottom edge; the last, with i = 3, takes corners 3, 0, 4 and 7.
  for (int i = 0; i < 4; ++i) face(i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i);
}

// An axis-aligned slab whose top and bottom take their own materials.
void Slab(Maker& m, Vector3 lo, Vector3 hi, int32_t top, int32_t bottom, int32_t side) {
  const Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  Block(m, c, top, bottom, side);
}

// A flat blade or plate seen from both sides.
void TwoSided(Maker& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, int32_t mat) {
  m.Face({a, b, c, d}, mat);
  m.Face({a, d, c, b}, mat);
}

// ---- the airframes -------------------------------------------------------------------------

struct Airframe {
  // Spans are measured from the centre line to one tip. upperY and lowerY place the wings fore and
  // aft: half a chord is added to them to get the leading edge. noseY and tailY are the fuselage's
  // ends, with the origin between them.
  float upperSpan, lowerSpan, chord, upperZ, lowerZ, upperY, lowerY;
  float noseY, tailY, halfWidth, bottomZ, topZ;
  float tailSpan, finHeight;
  bool rotary, twoSeater;
};

// The values are matched to the fields by position, so a new field must go into both lists at the
// same place. The scout's first 13.0 gives an upper wing 26 feet across, and 7.5 with -9.5 a
// fuselage 17 feet long.
Airframe FrameOf(const AircraftArt& art) {
  if (art.allied) return {13.0f, 12.0f, 5.0f, 4.4f, -1.2f, 2.2f, 1.6f, 7.5f, -9.5f, 1.3f, -1.2f, 1.3f, 4.2f, 3.2f, true, false};
  return {20.0f, 18.5f, 6.0f, 5.0f, -1.4f, 2.0f, 1.2f, 9.5f, -13.5f, 1.6f, -1.5f, 1.5f, 5.6f, 4.0f, false, true};
}

// The level's share of the detail: 0 everything, 3 the bare shape.
struct Detail {
  // Scorch marks are drawn at levels 0 and 1, moving surfaces at 0 to 2. AddPart asks the same two
  // questions to decide which frames need a mesh of their own, so the builders and AddPart have to
  // agree.
  int32_t level;
  bool scorch() const { return level <= 1; }
  bool surfaces() const { return level <= 2; }
  int32_t sides() const { return level == 0 ? 12 : (level == 1 ? 8 : 6); }
};

// A wing half from the root (x0) to the tip (x1), with a surface hinged along its trailing
// edge when flap is set.
void WingHalf(Maker& m, float x0, float x1, float yLead, float chord, float z, int32_t top, int32_t bottom,
              bool flap, float degrees, bool scorched) {
  // The scout's upper wing, traced: the leading edge is at 2.2 + 2.5 = 4.7 and the chord 5, so the
  // trailing edge is at -0.3. With a flap the fixed slab ends at 1.0 and the flap fills the 1.3
  // behind it; without one the slab takes the whole chord.
  const float t = 0.35f, yTrail = yLead - chord;
  const float flapChord = flap ? 1.3f : 0.0f;
  // Left halves run from the root towards negative x, so root and tip are put in ascending order
  // here.
  const float lo = std::min(x0, x1), hi = std::max(x0, x1);
  Slab(m, {lo, yTrail + flapChord, z}, {hi, yLead, z + t}, top, bottom, bottom);
  if (flap) {
    // The hinge line runs at half the wing's thickness, along the rear edge of the fixed slab.
    const Vector3 pivot{0, yTrail + flapChord, z + t * 0.5f};
    const Vector3 raw[8] = {{lo, yTrail, z},     {hi, yTrail, z},     {hi, pivot.y, z},     {lo, pivot.y, z},
                            {lo, yTrail, z + t}, {hi, yTrail, z + t}, {hi, pivot.y, z + t}, {lo, pivot.y, z + t}};
    Vector3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = RotateX(raw[i], pivot, degrees);
    Block(m, c, top, bottom, bottom);
  }
  if (scorched) {
    // The distance is counted from the lower x, which is the root on a right wing but the tip on a
    // left one: on the scout's upper wings the patch sits near x = 3.9 and x = -9.1. It lies 0.02
    // above the skin so that the two do not share a plane.
    const float xm = lo + (hi - lo) * 0.3f, ym = yLead - chord * 0.4f;
    m.Face({{xm - 0.8f, ym - 0.7f, z + t + 0.02f}, {xm + 0.8f, ym - 0.5f, z + t + 0.02f},
            {xm + 0.5f, ym + 0.8f, z + t + 0.02f}, {xm - 0.6f, ym + 0.6f, z + t + 0.02f}},
           kScorch);
  }
}

// What a part's cell shows; -1 an empty cell.
using PartBuilder = void (*)(Maker& m, const Airframe& f, const Detail& d, int32_t frame);

// Frame 3-8 as degrees: 3-5 one way, 6-8 the other.
float FlapDegrees(int32_t frame) {
  // Frames 3, 4 and 5 give -10, -20 and -30 degrees, and 6, 7 and 8 give 10, 20 and 30. Through
  // RotateX a negative angle raises the trailing edge and a positive one lowers it. Frames 0 and 1
  // leave the surface level.
  if (frame >= 3 && frame <= 5) return -10.0f * float(frame - 2);
  if (frame >= 6 && frame <= 8) return 10.0f * float(frame - 5);
  return 0;
}

// The root starts 0.02 off the centre line, as on the right half, so the end faces of the two
// halves do not coincide.
void UpperLeft(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  WingHalf(m, -0.02f, -f.upperSpan, f.upperY + f.chord / 2, f.chord, f.upperZ, kUwt, kUwb, d.surfaces(),
           FlapDegrees(frame), frame == 1 && d.scorch());
}
void UpperRight(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  WingHalf(m, 0.02f, f.upperSpan, f.upperY + f.chord / 2, f.chord, f.upperZ, kUwt, kUwb, d.surfaces(),
           FlapDegrees(frame), frame == 1 && d.scorch());
}
// The lower wings begin at the fuselage side and have no flap, which is why kParts gives them
// three frames where the upper wings have nine. The leading edge is set by the full chord, so the
// tenth taken off the chord comes off the trailing edge.
void LowerLeft(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  WingHalf(m, -f.halfWidth, -f.lowerSpan, f.lowerY + f.chord / 2, f.chord * 0.9f, f.lowerZ, kLwt, kLwb, false, 0,
           frame == 1 && d.scorch());
}
void LowerRight(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  WingHalf(m, f.halfWidth, f.lowerSpan, f.lowerY + f.chord / 2, f.chord * 0.9f, f.lowerZ, kLwt, kLwb, false, 0,
           frame == 1 && d.scorch());
}

// One builder serves both halves: sign is -1 for the left and 1 for the right. On the scout the
// fixed plane reaches from y = -8.3 to -5.9, and the elevator hangs 1.3 behind it.
void TailHalf(Maker& m, const Airframe& f, const Detail& d, int32_t frame, float sign) {
  const float y0 = f.tailY + 1.2f, y1 = f.tailY + 3.6f, z = 0.2f, t = 0.2f;
  Slab(m, {sign < 0 ? -f.tailSpan : 0.0f, y0, z}, {sign < 0 ? 0.0f : f.tailSpan, y1, z + t}, kElt, kElb, kElb);
  // The coarsest level has no elevator. Leaving here also passes over the scorch mark, which that
  // level does not show anyway.
  if (!d.surfaces()) return;
  const Vector3 pivot{0, y0, z + t / 2};
  const float lo = sign < 0 ? -f.tailSpan : 0.0f, hi = sign < 0 ? 0.0f : f.tailSpan;
  const Vector3 raw[8] = {{lo, y0 - 1.3f, z},     {hi, y0 - 1.3f, z},     {hi, y0, z},     {lo, y0, z},
                          {lo, y0 - 1.3f, z + t}, {hi, y0 - 1.3f, z + t}, {hi, y0, z + t}, {lo, y0, z + t}};
  Vector3 c[8];
  for (int i = 0; i < 8; ++i) c[i] = RotateX(raw[i], pivot, FlapDegrees(frame));
  Block(m, c, kElt, kElb, kElb);
  if (frame == 1 && d.scorch())
    m.Face({{sign * 1.0f, y0 + 0.5f, z + t + 0.02f}, {sign * 2.2f, y0 + 0.4f, z + t + 0.02f},
            {sign * 2.0f, y0 + 1.6f, z + t + 0.02f}},
           kScorch);
}
void TailLeft(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { TailHalf(m, f, d, frame, -1); }
void TailRight(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { TailHalf(m, f, d, frame, 1); }

// Unlike the elevators, the rudder is drawn at every level; the coarsest one just keeps it
// straight.
void FinAndRudder(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  const float yPost = f.tailY + 0.6f, z0 = f.topZ * 0.4f;
  // The fin, then the rudder hinged on the post.
  Slab(m, {-0.1f, yPost, z0}, {0.1f, yPost + 2.4f, z0 + f.finHeight * 0.7f}, kRud, kRud, kRud);
  const Vector3 pivot{0, yPost, 0};
  const Vector3 raw[8] = {{-0.1f, yPost - 2.0f, -0.6f}, {0.1f, yPost - 2.0f, -0.6f}, {0.1f, yPost, -0.6f},
                          {-0.1f, yPost, -0.6f},        {-0.1f, yPost - 2.0f, z0 + f.finHeight},
                          {0.1f, yPost - 2.0f, z0 + f.finHeight}, {0.1f, yPost, z0 + f.finHeight},
                          {-0.1f, yPost, z0 + f.finHeight}};
  Vector3 c[8];
  // The scorch mark below is drawn for frame 1, where this angle is 0, so its fixed corners lie
  // flat beside the unturned rudder, 0.02 outside its right face.
  const float degrees = d.surfaces() ? FlapDegrees(frame) : 0.0f;
  for (int i = 0; i < 8; ++i) c[i] = RotateZ(raw[i], pivot, degrees);
  Block(m, c, kRud, kRud, kRud);
  if (frame == 1 && d.scorch())
    m.Face({{0.12f, yPost - 1.5f, 1.0f}, {0.12f, yPost - 0.6f, 1.2f}, {0.12f, yPost - 0.9f, 2.2f}}, kScorch);
}

void Fuselage(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  const float w = f.halfWidth, b = f.bottomZ, t = f.topZ;
  // The body is made in three lengths that must meet: nose, middle and tail. The middle and tail
  // join 3.0 behind this value, at y = -2.5 on the scout. The nose joins 1.6 behind noseY for a
  // rotary and 2.5 behind it for an inline engine, and the middle length repeats those numbers.
  const float cockpitY = f.twoSeater ? 2.0f : 0.5f;
  // The nose: a rotary's round cowling, or an inline engine's boxed front with its radiator.
  if (f.rotary) {
    const int32_t n = d.sides();
    for (int32_t i = 0; i < n; ++i) {
      const float a0 = 2 * kPi * float(i) / float(n), a1 = 2 * kPi * float(i + 1) / float(n);
      // The cowling is a fifth wider than the body and narrows by a tenth towards the front.
      const float r = w * 1.2f;
      const Vector3 p0{r * std::cos(a0), f.noseY - 1.6f, r * std::sin(a0)};
      const Vector3 p1{r * std::cos(a1), f.noseY - 1.6f, r * std::sin(a1)};
      const Vector3 q0{r * 0.9f * std::cos(a0), f.noseY, r * 0.9f * std::sin(a0)};
      const Vector3 q1{r * 0.9f * std::cos(a1), f.noseY, r * 0.9f * std::sin(a1)};
      // The outward hint is the edge's midpoint less a point on the axis. It is mostly radial,
      // which is enough for Quad to pick the right side.
      Quad(m, p0, p1, q1, q0, (p0 + p1) * 0.5f - Vector3{0, f.noseY - 0.8f, 0}, kCowl);
      Quad(m, {0, f.noseY + 0.01f, 0}, q0, q1, q1, {0, 1, 0}, kSteel);
    }
  } else {
    m.Frustum(f.noseY - 2.5f, f.noseY, {-w, 0, b}, {w, 0, t}, {-w * 0.8f, 0, b * 0.8f}, {w * 0.8f, 0, t * 0.9f}, kFus);
    m.Box({-0.15f, f.noseY - 2.0f, t}, {0.15f, f.noseY - 0.8f, t + 1.6f}, kSteel);  // exhaust stack
  }
  m.Frustum(cockpitY - 3.0f, f.noseY - (f.rotary ? 1.6f : 2.5f), {-w, 0, b}, {w, 0, t}, {-w, 0, b}, {w, 0, t}, kFus,
            false, false);
  m.Frustum(f.tailY, cockpitY - 3.0f, {-0.2f, 0, b * 0.2f}, {0.2f, 0, t * 0.5f}, {-w, 0, b}, {w, 0, t}, kFus, false,
            true);
  if (frame == 1 && d.scorch()) {
    m.Face({{w + 0.02f, -2.0f, 0.0f}, {w + 0.02f, -3.5f, -0.4f}, {w + 0.02f, -3.2f, 0.9f}}, kScorch);
    m.Face({{-w - 0.02f, -4.0f, 0.2f}, {-w - 0.02f, -2.8f, 0.6f}, {-w - 0.02f, -3.0f, -0.5f}}, kScorch);
  }
}

// The frame is ignored, so the damaged cell looks like the intact one. The destroyed state comes
// from AddPart, which supplies an empty cell without calling the builder.
void Coaming(Maker& m, const Airframe& f, const Detail& d, int32_t) {
  const float t = f.topZ;
  // The cockpit's padded rim, the windscreen and the gun on the decking.
  m.Box({-f.halfWidth * 0.7f, 0.0f, t}, {f.halfWidth * 0.7f, 0.3f, t + 0.2f}, kLeather);
  if (d.level <= 1) m.Face({{-0.6f, 1.0f, t}, {0.6f, 1.0f, t}, {0.6f, 0.8f, t + 0.7f}, {-0.6f, 0.8f, t + 0.7f}}, kSteel);
  m.Box({-0.12f, 1.2f, t}, {0.12f, f.noseY - (f.rotary ? 1.8f : 2.8f), t + 0.3f}, kSteel);
  if (f.twoSeater) m.Ring(0, -2.6f, t, 1.1f, t + 0.2f, 1.1f, d.sides(), kSteel, false);  // the observer's gun ring
}

// Frame 0 draws nothing, frames 1 to 20 show turning blades, and 21 to 26 the blur, which is drawn
// at levels 0 and 1. At the farther levels the blur frames leave the mesh empty and AddPart gives
// them the empty cell.
void Propeller(Maker& m, const Airframe& f, const Detail& d, int32_t frame) {
  const Vector3 hub{0, f.noseY + 0.25f, 0};
  const float r = f.twoSeater ? 4.6f : 4.0f;
  if (frame >= 1 && frame <= 20) {
    // Twenty steps of 9 degrees make the half turn after which two opposite blades look the same,
    // so frame 20 at 171 degrees leads back into frame 1 without a jump.
    const float a = float(frame - 1) * 9.0f;
    for (float half : {0.0f, 180.0f}) {
      const Vector3 p0 = RotateY(hub + Vector3{-0.28f, 0, 0.3f}, hub, a + half);
      const Vector3 p1 = RotateY(hub + Vector3{0.28f, 0, 0.3f}, hub, a + half);
      const Vector3 p2 = RotateY(hub + Vector3{0.18f, 0, r}, hub, a + half);
      const Vector3 p3 = RotateY(hub + Vector3{-0.18f, 0, r}, hub, a + half);
      TwoSided(m, p0, p1, p2, p3, kWood);
    }
    m.Box(hub - Vector3{0.3f, 0.2f, 0.3f}, hub + Vector3{0.3f, 0.2f, 0.3f}, kSteel);
    return;
  }
  if (frame >= 21 && frame <= 26 && d.level <= 1) {
    // The blur: a disc of the propeller texture, turned a little from frame to frame.
    const int32_t n = 8;
    for (int32_t i = 0; i < n; ++i) {
      // The six frames step by 7.5 degrees, together the 45 degrees of one of the eight sectors,
      // so the disc's outline also comes round evenly.
      const float a0 = 360.0f * float(i) / float(n) + float(frame - 21) * 7.5f, a1 = a0 + 360.0f / float(n);
      const Vector3 p = RotateY(hub + Vector3{0, 0, r}, hub, a0), q = RotateY(hub + Vector3{0, 0, r}, hub, a1);
      m.Face({hub, p, q}, kDisc);
      m.Face({hub, q, p}, kDisc);
    }
  }
}

// Frame 0 shows the man and frame 1 is empty, the reverse of the flashes and smoke, whose frame 0
// is empty.
void Pilot(Maker& m, const Airframe& f, const Detail&, int32_t frame) {
  if (frame != 0) return;
  const float y = f.twoSeater ? 2.8f : 0.9f;
  m.Box({-0.45f, y - 0.9f, f.topZ}, {0.45f, y - 0.1f, f.topZ + 0.8f}, kLeather);
  m.Box({-0.3f, y - 0.8f, f.topZ + 0.8f}, {0.3f, y - 0.2f, f.topZ + 1.4f}, kLeather);
}
// On a single-seater both frames draw nothing. The part is still added, with an empty cell for
// each frame, so its sequence exists on both aircraft.
void Gunner(Maker& m, const Airframe& f, const Detail&, int32_t frame) {
  if (frame != 0 || !f.twoSeater) return;
  m.Box({-0.45f, -3.0f, f.topZ}, {0.45f, -2.2f, f.topZ + 0.9f}, kLeather);
  m.Box({-0.3f, -2.9f, f.topZ + 0.9f}, {0.3f, -2.3f, f.topZ + 1.5f}, kLeather);
  m.Box({-0.1f, -2.6f, f.topZ + 1.0f}, {0.1f, -0.4f, f.topZ + 1.2f}, kSteel);  // the Parabellum
}

// Two upright diamonds crossed at right angles, one across the line of flight and one along it, so
// the flash shows from ahead as well as from the side.
void Flash(Maker& m, Vector3 at, float size) {
  TwoSided(m, at + Vector3{-size, 0, 0}, at + Vector3{0, 0, -size}, at + Vector3{size, 0, 0}, at + Vector3{0, 0, size},
           kFlash);
  TwoSided(m, at + Vector3{0, -size, 0}, at + Vector3{0, 0, -size * 0.6f}, at + Vector3{0, size, 0},
           at + Vector3{0, 0, size * 0.6f}, kFlash);
}
void GunFlash0(Maker& m, const Airframe& f, const Detail&, int32_t frame) {
  // This is 0.2 ahead of the gun barrel that Coaming draws: 5.9 against 5.7 on the scout, 6.9
  // against 6.7 on the two-seater. Move the two together.
  if (frame == 1) Flash(m, {0, f.noseY - (f.rotary ? 1.6f : 2.6f), f.topZ + 0.2f}, 0.6f);
}
void GunFlash1(Maker& m, const Airframe& f, const Detail&, int32_t frame) {
  if (frame == 1 && f.twoSeater) Flash(m, {0.4f, f.noseY - 2.6f, f.topZ + 0.2f}, 0.5f);
}
void GunFlash2(Maker& m, const Airframe& f, const Detail&, int32_t frame) {
  // Just ahead of the gun that Gunner draws, whose barrel ends at y = -0.4, and at the barrel's
  // mid-height.
  if (frame == 1 && f.twoSeater) Flash(m, {0, -0.2f, f.topZ + 1.1f}, 0.6f);
}

// Three boxes 2.2 apart whose half-widths grow from 0.6 to 1.2 towards the tail. The near trail
// starts 3 behind the nose and the far one, with back = 6, starts 9 behind it, past the near
// trail's last box at 7.4.
void Smoke(Maker& m, const Airframe& f, const Detail&, int32_t frame, float back) {
  if (frame != 1) return;
  for (int i = 0; i < 3; ++i) {
    const float y = f.noseY - 3.0f - back - float(i) * 2.2f, s = 0.6f + 0.3f * float(i);
    m.Box({-s, y - s, f.topZ + 0.2f + 0.3f * float(i)}, {s, y + s, f.topZ + 0.2f + 0.3f * float(i) + 2 * s}, kSmoke);
  }
}
void SmokeNear(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { Smoke(m, f, d, frame, 0); }
void SmokeFar(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { Smoke(m, f, d, frame, 6); }

void Fire(Maker& m, const Airframe& f, const Detail&, int32_t frame, float side) {
  if (frame < 1 || frame > 7) return;
  for (int i = 0; i < 3; ++i) {
    // The sine of a number made from frame and box stands in for chance: heights vary between 0.8
    // and 1.7 from frame to frame, yet a rebuild gives the same flames.
    const float h = 0.8f + 0.9f * std::fabs(std::sin(float(frame * 3 + i) * 1.3f));
    const float x = side * (f.halfWidth + 0.05f) + float(i - 1) * 0.35f, y = f.noseY - 2.5f - float(i) * 0.6f;
    m.Box({x - 0.2f, y - 0.3f, f.topZ - 0.4f}, {x + 0.2f, y + 0.3f, f.topZ - 0.4f + h}, i == 1 ? kFlameHot : kFlame);
  }
}
void FireLeft(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { Fire(m, f, d, frame, -1); }
void FireRight(Maker& m, const Airframe& f, const Detail& d, int32_t frame) { Fire(m, f, d, frame, 1); }

// The sequences: what builds each cell, and whether the part has a destroyed (empty) cell 2.
struct PartPlan {
  int32_t sequence;
  PartBuilder build;
  // Counts the empty cells too. AddPart makes one cell entry for each frame, and kLengths takes
  // the sequence's length from here.
  int32_t frames;
  // Also lets AddPart show the intact cell for frames that a coarser level does not tell apart.
  // Without it each frame goes to the builder.
  bool damageStates;
};
// Sequence numbers must be unique and below 26, the size of kLengths. From 16 on they are the
// parts that level 3 leaves out.
const PartPlan kParts[] = {
    {0, Propeller, 27, false},   {1, Fuselage, 3, true},     {3, LowerLeft, 3, true},  {4, LowerRight, 3, true},
    {6, TailLeft, 9, true},      {7, FinAndRudder, 9, true}, {8, TailRight, 9, true},  {9, UpperLeft, 9, true},
    {10, Coaming, 3, true},      {11, UpperRight, 9, true},  {16, GunFlash1, 2, false}, {17, GunFlash0, 2, false},
    {18, GunFlash2, 2, false},   {20, Gunner, 2, false},     {21, Pilot, 2, false},    {22, SmokeNear, 2, false},
    {23, FireLeft, 8, false},    {24, FireRight, 8, false},  {25, SmokeFar, 2, false},
};

// Frames of the sequences without parts of their own on these biplanes (2, 5: a monoplane's
// wings; 12-15: a triplane's; 19: a second propeller).
const std::vector<int32_t> kLengths = [] {
  // The defaults come first and the parts' own counts overwrite them, so a length in kParts wins.
  // Sequences 13 and 14 are the two that keep the default 3.
  std::vector<int32_t> l(26, 3);
  for (int32_t s : {2, 5, 12, 15}) l[static_cast<size_t>(s)] = 9;
  l[19] = 27;
  for (const PartPlan& p : kParts) l[static_cast<size_t>(p.sequence)] = p.frames;
  return l;
}();

// Frames and children are separate: cells holds, for each frame, the index of the child to show,
// so several frames can share one. TailLeft at level 3 has two children, the intact mesh and an
// empty part, with cells 0, 0, 1, 0, 0, 0, 0, 0, 0; at level 2 it has eight children, with cells
// 0, 0, 1, 2, 3, 4, 5, 6, 7.
void AddPart(QVShape& shape, const Airframe& f, const Detail& d, const PartPlan& plan) {
  auto* part = new QVCellAnimPart();
  std::vector<int32_t> cells;
  int32_t empty = -1;
  // Makes the empty child when it is first asked for and returns the same index afterwards, so a
  // part has at most one.
  auto emptyCell = [&] {
    if (empty < 0) {
      // The count is read before Add, because it is the index the new child will get.
      empty = part->fnParts;
      auto* nothing = new QVNullPart();
      nothing->fIDnumber = 1;
      part->Add(nothing);
    }
    return empty;
  };
  for (int32_t frame = 0; frame < plan.frames; ++frame) {
    if (plan.damageStates && frame == 2) {
      cells.push_back(emptyCell());
      continue;
    }
    // The coarsest level moves no surfaces, and only the nearer levels show the damage.
    if (plan.damageStates && ((frame >= 3 && !d.surfaces()) || (frame == 1 && !d.scorch()))) {
      // Frame 0 does not meet this condition and is handled first, so cells[0] is filled by now.
      cells.push_back(cells[0]);
      continue;
    }
    auto* mesh = new QVMesh();
    Maker m(*mesh);
    plan.build(m, f, d, frame);
    // A builder that draws nothing for a frame means an empty cell. This mesh has not been added
    // to the part, so it is deleted here.
    if (mesh->FaceCount() == 0) {
      delete mesh;
      cells.push_back(emptyCell());
      continue;
    }
    Finish(*mesh, 100 + frame);
    cells.push_back(part->fnParts);
    part->Add(mesh);
  }
  part->SetCells(static_cast<int32_t>(cells.size()), cells.data());
  part->animSequence = plan.sequence;
  Finish(*part, 10 + plan.sequence);
  shape.Add(part);
}

// One fixed mesh that belongs to no sequence, so the gear, struts and skid look the same in every
// frame; only the level changes them.
void Undercarriage(QVShape& shape, const Airframe& f, const Detail& d) {
  auto* mesh = new QVMesh();
  Maker m(*mesh);
  // On the scout the axle comes to z = -3.8 and y = 4.5, and the legs reach from there up to the
  // fuselage's underside.
  const float axleZ = f.bottomZ - 2.6f, axleY = f.noseY - 3.0f;
  m.Box({-1.8f, axleY - 0.15f, axleZ - 0.15f}, {1.8f, axleY + 0.15f, axleZ + 0.15f}, kSteel);
  for (float x : {-1.1f, 1.1f}) {
    m.Box({x - 0.1f, axleY - 1.2f, axleZ}, {x + 0.1f, axleY - 0.9f, f.bottomZ}, kWood);
    m.Box({x - 0.1f, axleY + 0.4f, axleZ}, {x + 0.1f, axleY + 0.7f, f.bottomZ}, kWood);
  }
  m.Wheel(-2.4f, -1.9f, axleY, axleZ, 1.1f, d.sides(), kTar);
  m.Wheel(1.9f, 2.4f, axleY, axleZ, 1.1f, d.sides(), kTar);
  // Interplane and cabane struts; the tail skid.
  if (d.level <= 2) {
    // A float, so that k / bays below is not an integer division.
    const float bays = f.twoSeater ? 2 : 1;
    for (float k = 1; k <= bays; ++k)
      for (float sign : {-1.0f, 1.0f}) {
        // The scout's single bay stands at 0.85 of the lower span, x = 10.2; the two-seater's pair
        // at 0.6 and 0.85, x = 11.1 and about 15.7.
        const float x = sign * (f.lowerSpan * (0.35f + 0.5f * k / bays));
        for (float y : {f.lowerY + 1.6f, f.lowerY - 1.4f})
          m.Box({x - 0.12f, y - 0.12f, f.lowerZ + 0.3f}, {x + 0.12f, y + 0.12f, f.upperZ}, kWood);
      }
    for (float x : {-0.8f, 0.8f})
      for (float y : {f.upperY + 1.4f, f.upperY - 1.2f}) m.Box({x - 0.1f, y - 0.1f, f.topZ}, {x + 0.1f, y + 0.1f, f.upperZ}, kSteel);
    m.Box({-0.1f, f.tailY + 0.4f, f.bottomZ * 0.4f - 1.0f}, {0.1f, f.tailY + 1.2f, f.bottomZ * 0.4f}, kWood);
  }
  Finish(*mesh, 2);
  shape.Add(mesh);
}

}  // namespace

const std::vector<AircraftArt>& AircraftArts() { return kArts; }
const std::vector<int32_t>& AircraftSequenceLengths() { return kLengths; }

// Adds the fixed mesh and the animated parts, then the sequence lengths, and works out the bounds
// last, when the geometry is complete. The four levels of an aircraft share the sequence numbers
// and lengths, though level 3 has no parts behind the higher numbers.
std::unique_ptr<QVShape> BuildAircraftShape(const AircraftArt& art, int32_t level) {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  const Airframe f = FrameOf(art);
  const Detail d{level};
  Undercarriage(*shape, f, d);
  for (const PartPlan& plan : kParts) {
    // The far levels leave out the crew, flashes and smoke, but keep every sequence.
    if (level >= 3 && plan.sequence >= 16) continue;
    AddPart(*shape, f, d, plan);
  }
  // The full table is stored even when parts were left out above, so a sequence number means the
  // same at each level.
  shape->fnSequences = static_cast<int32_t>(kLengths.size());
  shape->sequenceLengths = new int32_t[kLengths.size()];
  for (size_t i = 0; i < kLengths.size(); ++i) shape->sequenceLengths[i] = kLengths[i];
  shape->ComputeBounds();
  const Box b = shape->Bounds();
  shape->fCenter = (b.minimum + b.maximum) * 0.5f;
  const Vector3 half = (b.maximum - b.minimum) * 0.5f;
  // Half the box's diagonal, rounded up to a whole unit: a sphere of this radius about the centre
  // holds the whole box.
  shape->fRadius = std::ceil(std::sqrt(Dot(half, half)));
  shape->ComputeBounds();
  return shape;
}

// Levels 0 and 1 take the painted materials from textures, levels 2 and 3 from palette numbers;
// the materials after kDisc are the same fixed colours at each level. The list has kMatCount
// entries throughout, because the meshes refer to materials by number.
std::unique_ptr<QVMaterialList> BuildAircraftMaterials(const AircraftArt&, int32_t level) {
  auto list = std::make_unique<QVMaterialList>(kMatCount, 1);
  // At the far levels the paint becomes palette colours the squadron's colour record fills:
  // 1 fuselage, 2 wing tops, 3 undersides, 4 rudder, 5 tailplane.
  constexpr int32_t kFarColour[kMatCount] = {1, 2, 3, 2, 3, 4, 5, 3, 6};
  for (int32_t i = 0; i < kMatCount; ++i) {
    QVMaterial& m = *list->materials[static_cast<size_t>(i)];
    // A starting value: textures, flames and the flash replace it below, so smooth shading remains
    // for the other fixed colours at level 0.
    m.shading = level == 0 ? QVMaterial::kSmooth : QVMaterial::kFlat;
    if (i <= kDisc && level <= 1) {
      m.type = QVMaterial::kTexture;
      m.textureName = kSlotTextures[i];
      // The disc's bitmap is mostly see-through, by the mask that PropDisc makes.
      if (i == kDisc) m.flags = QVMaterial::kTransparent;
      m.shading = i == kDisc ? QVMaterial::kUnlit : QVMaterial::kFlat;
    } else if (i <= kDisc) {
      m.type = QVMaterial::kPalette;
      // Numbers 1 to 6 match entries 0 to 5 of the plane colour records written by
      // BuildAircraftArt; 6 is the propeller's brown. The two orders have to be kept in step.
      m.colorIndex = kFarColour[i];
    } else {
      m.type = QVMaterial::kRgb;
      m.rgb[0] = kFixed[i].r, m.rgb[1] = kFixed[i].g, m.rgb[2] = kFixed[i].b;
      // Fire and muzzle flash give off light, so they are not shaded.
      if (i == kFlame || i == kFlameHot || i == kFlash) m.shading = QVMaterial::kUnlit;
    }
  }
  return list;
}

namespace {

// ---- paint ---------------------------------------------------------------------------------

const Color kLinen{222, 206, 164}, kLinenUnder{232, 222, 190}, kPcdo{92, 88, 52}, kRoundelRed{176, 30, 28},
    kRoundelBlue{28, 44, 116}, kWhite{238, 236, 228}, kBlack{22, 20, 20}, kNoseRed{190, 28, 24};

float Hash(int x, int y, int salt) { return CellHash(x, y, salt); }

// Doped linen: the weave and the shadow of the ribs beneath it.
void Linen(Canvas& c, Color base, bool ribsAcross) {
  // Each pixel is the base colour times three factors: 0.9 on every eighth row or column for a
  // rib, 0.98 or 1.02 in a checkerboard for the weave, and a little noise. On a rib at an even
  // pixel that is 0.882 before the noise, which takes a red of 222 to about 196.
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const int along = ribsAcross ? x : y;
      const float rib = (along % 8 == 0) ? 0.9f : 1.0f;
      const float weave = ((x + y) & 1) ? 1.02f : 0.98f;
      const float k = rib * weave * (0.97f + 0.05f * Hash(x, y, 31));
      c.Set(x, y, {base.r * k, base.g * k, base.b * k}, true);
    }
}

void Roundel(Canvas& c, Point at, float r) {
  // From the largest disc to the smallest, since each one covers the middle of the one before.
  c.FillDisc(at, r, kRoundelBlue);
  c.FillDisc(at, r * 0.66f, kWhite);
  c.FillDisc(at, r * 0.33f, kRoundelRed);
}

// The printed lozenge fabric: five colours in irregular hexagons, a darker print on top.
void Lozenge(Canvas& c, bool upper) {
  const Color top[5] = {{54, 74, 52}, {112, 86, 64}, {48, 58, 86}, {118, 118, 70}, {82, 60, 74}};
  const Color under[5] = {{150, 140, 160}, {170, 156, 118}, {126, 150, 160}, {176, 150, 150}, {146, 160, 124}};
  const Color* set = upper ? top : under;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // Hexagons on a skewed grid: the cell whose centre is nearest.
      const float fx = float(x) / 9.0f, fy = float(y) / 7.0f + 0.5f * std::floor(fx);
      // Columns are 9 pixels wide and cells 7 high, and each column is shifted by half a cell
      // against its neighbour: pixel (0, 4) falls in cell (0, 0), but (10, 4) in cell (1, 1).
      const int cx = int(std::floor(fx)), cy = int(std::floor(fy));
      // The hash of the cell, not of the pixel, picks the colour, so a cell is one colour
      // throughout. The remainder keeps the index in range should the hash reach 1.
      const int pick = int(Hash(cx, cy, 41) * 5.0f) % 5;
      const float k = 0.96f + 0.06f * Hash(x, y, 42);
      c.Set(x, y, {set[pick].r * k, set[pick].g * k, set[pick].b * k}, true);
    }
}

// The cross pattee on its white field.
void Cross(Canvas& c, Point at, float r, bool field) {
  if (field) c.FillPolygon({{at.x - r * 1.25f, at.y - r * 1.25f}, {at.x + r * 1.25f, at.y - r * 1.25f},
                            {at.x + r * 1.25f, at.y + r * 1.25f}, {at.x - r * 1.25f, at.y + r * 1.25f}},
                           kWhite);
  // The four arms start at the centre with half-width w and widen to flare at the ends: with r =
  // 10, from 3 to 5.5.
  const float w = r * 0.3f, flare = r * 0.55f;
  c.FillPolygon({{at.x - w, at.y}, {at.x - flare, at.y - r}, {at.x + flare, at.y - r}, {at.x + w, at.y}}, kBlack);
  c.FillPolygon({{at.x - w, at.y}, {at.x - flare, at.y + r}, {at.x + flare, at.y + r}, {at.x + w, at.y}}, kBlack);
  c.FillPolygon({{at.x, at.y - w}, {at.x - r, at.y - flare}, {at.x - r, at.y + flare}, {at.x, at.y + w}}, kBlack);
  c.FillPolygon({{at.x, at.y - w}, {at.x + r, at.y - flare}, {at.x + r, at.y + flare}, {at.x, at.y + w}}, kBlack);
}

// The picture of a slot for a side's plane; own marks the squadron's own paint (a band).
void PaintSlot(Canvas& c, bool allied, uint32_t slot, bool own) {
  // Paints the base over the whole canvas first and the markings on top, so the order of the calls
  // matters. Positions are fractions of the canvas, which is 64 by 64 for slots 0 and 7 and 64 by
  // 32 for the others. The own flag changes slot 0 alone; for the other slots both versions come
  // out alike.
  const float w = float(c.width()), h = float(c.height());
  if (allied) {
    const bool under = slot == 2 || slot == 6 || slot == 10;
    Linen(c, slot == 0 || slot == 1 || slot == 5 || slot == 9 ? kLinen : kLinenUnder, slot != 0 && slot != 7);
    if (slot == 0) {
      // The fuselage: khaki-green dope on top, the roundel on the side, the squadron's bars.
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < c.width(); ++x) c.Set(x, y, {kPcdo.r, kPcdo.g, kPcdo.b}, true);
      // On the 64 by 64 canvas the centre is at (28.8, 38.4) and the radius 17.9, so the roundel's
      // top edge, near row 20, stays clear of the 14 rows of dark dope.
      Roundel(c, {w * 0.45f, h * 0.6f}, h * 0.28f);
      if (own) {
        c.FillPolygon({{w * 0.72f, h * 0.4f}, {w * 0.78f, h * 0.4f}, {w * 0.78f, h * 0.85f}, {w * 0.72f, h * 0.85f}}, kWhite);
        c.FillPolygon({{w * 0.82f, h * 0.4f}, {w * 0.88f, h * 0.4f}, {w * 0.88f, h * 0.85f}, {w * 0.82f, h * 0.85f}}, kWhite);
      }
    } else if (slot == 7) {
      // The rudder's stripes, blue at the post.
      for (int x = 0; x < c.width(); ++x) {
        // With 64 columns the bands are 0 to 20, 21 to 41 and 42 to 63. They replace the linen
        // painted above.
        const Color band = x < c.width() / 3 ? kRoundelBlue : (x < 2 * c.width() / 3 ? kWhite : kRoundelRed);
        for (int y = 0; y < c.height(); ++y) c.Set(x, y, band);
      }
    } else if (slot == 1 || slot == 5) {
      // Wing tops: khaki dope with a roundel at mid-span of the half-wing.
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
          const float k = 0.96f + 0.06f * Hash(x, y, 33);
          c.Set(x, y, {kPcdo.r * k, kPcdo.g * k, kPcdo.b * k}, true);
        }
      Roundel(c, {w * 0.55f, h * 0.5f}, h * 0.38f);
    } else if (under) {
      Roundel(c, {w * 0.55f, h * 0.5f}, h * 0.38f);
    }
    return;
  }
  const bool upperSurface = slot == 1 || slot == 5 || slot == 9;
  // The fuselage takes the dark set along with the upper surfaces; undersides take the pale one.
  // The rudder's fabric is then covered with white.
  Lozenge(c, upperSurface || slot == 0);
  if (slot == 0) {
    Cross(c, {w * 0.5f, h * 0.55f}, h * 0.26f, true);
    if (own)  // the squadron's colour: a band behind the cross
      c.FillPolygon({{w * 0.8f, 0}, {w * 0.9f, 0}, {w * 0.9f, h}, {w * 0.8f, h}}, {200, 176, 40});
  } else if (slot == 7) {
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) c.Set(x, y, kWhite, true);
    // No field is asked for, since the whole rudder is already white.
    Cross(c, {w * 0.5f, h * 0.5f}, h * 0.32f, false);
  } else if (slot == 1 || slot == 2 || slot == 5 || slot == 6) {
    Cross(c, {w * 0.55f, h * 0.5f}, h * 0.34f, true);
  }
}

// The red nose of the scheme: the fuselage's lozenge with its front third doped red.
void RedNose(Canvas& c) {
  // The fuselage picture has to come first, because it fills the canvas; the red then replaces the
  // first third of the columns, 0 to 20 of 64.
  PaintSlot(c, false, 0, true);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width() / 3; ++x) c.Set(x, y, {kNoseRed.r * (0.95f + 0.05f * Hash(x, y, 51)), kNoseRed.g, kNoseRed.b}, true);
}

// The propeller's disc: faint arcs of the blades where they pass, the rest see-through.
void PropDisc(Canvas& c, std::vector<float>* mask, int32_t state) {
  // The mask is 1 where a pixel is painted and 0 where the disc is see-through, row by row like
  // the canvas. State 0 is intact, 1 damaged, 2 blank and 3 splinters; the blank one leaves with
  // the mask still at 0 throughout.
  const float cx = float(c.width()) / 2, cy = float(c.height()) / 2, r = cx;
  mask->assign(size_t(c.width()) * size_t(c.height()), 0.0f);
  if (state >= 2) {
    // Destroyed: nothing turns; "gone" keeps a few splinters near the hub.
    if (state == 3)
      for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 1.1f, d = 3 + 4 * Hash(i, 0, 61);
        const int x = int(cx + d * std::cos(a)), y = int(cy + d * std::sin(a));
        c.Set(x, y, {120, 78, 40});
        (*mask)[size_t(y) * size_t(c.width()) + size_t(x)] = 1;
      }
    return;
  }
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // Measured from the pixel's centre, hence the halves; this keeps the disc symmetrical on a
      // canvas of even width.
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d > r - 0.5f) continue;
      const float angle = std::atan2(dy, dx);
      // Two streaks of the blades and the hub; a damaged blade leaves a gap in one streak.
      const float streak = std::fabs(std::sin(angle * 2.0f + d * 0.08f));
      // Painted are the streaks, a hub of radius 3, and a scattering of pixels along the rim.
      bool on = streak > 0.93f || d < 3.0f || (d > r - 2.5f && Hash(x, y, 62) > 0.5f);
      // The gap runs from about 23 to 92 degrees and over the outer half of the radius, so the
      // damaged blade keeps its root.
      if (state == 1 && angle > 0.4f && angle < 1.6f && d > r * 0.5f) on = false;
      if (!on) continue;
      c.Set(x, y, d < 3.0f ? Color{70, 72, 76} : Color{140, 104, 64});
      (*mask)[size_t(y) * size_t(c.width()) + size_t(x)] = 1;
    }
}

// Comparing Fail's code with 0 turns it into false, which relies on Fail returning something other
// than 0. The same form is used throughout BuildAircraftArt.
bool WriteBitmap(const Canvas& c, const GFXPalette& palette, const std::filesystem::path& path,
                 const std::vector<float>* mask = nullptr) {
  std::unique_ptr<GFXBitmap> b(c.Quantise(palette, mask));
  if (!b || !GFXBitmap::SaveFile(b.get(), path.string().c_str(), 0)) return Fail("cannot write " + path.string()) == 0;
  return true;
}

// Eight hex digits and the extension need 13 bytes with the terminator: 0x03240060 gives
// 03240060.bmp.
std::string ArtName(uint32_t artId) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x.bmp", artId);
  return text;
}

}  // namespace

// Writes the shapes, material lists and paint of each aircraft, gathering the file and colour
// records on the way, so the three tables can only be written after those loops. The propeller
// textures, the falling wing and the sample paint scheme follow. One palette serves the bitmaps
// and the colour records alike. The first failure ends the step with false and leaves the files
// already written in place.
bool BuildAircraftArt(const std::filesystem::path& out) {
  RegisterShapeClasses();
  const std::filesystem::path data = out / "data";
  std::error_code ec;
  // The error code is not looked at: if the folder is missing, the first write fails and reports
  // it.
  std::filesystem::create_directories(data, ec);
  std::unique_ptr<GFXPalette> palette(MakeSceneryPalette());
  if (!palette) return Fail("out of memory for the palette") == 0;
  NearestColor nearest(*palette);

  std::vector<ArtFileRecord> files;
  std::vector<PlaneColorRecord> colours;
  for (const AircraftArt& art : AircraftArts()) {
    for (int32_t level = 0; level < 4; ++level) {
      std::unique_ptr<QVShape> shape = BuildAircraftShape(art, level);
      std::unique_ptr<QVMaterialList> list = BuildAircraftMaterials(art, level);
      const std::vector<uint8_t> shapeBytes = StoreShapeFile(*shape, false);
      const std::vector<uint8_t> listBytes = StoreMaterialList(*list);
      char shapeName[16], listName[16];
      // Type 36 at level 2 gives 03248200.dts, and its material list 03249200.dml: the digit after
      // the type tells shape from list.
      std::snprintf(shapeName, sizeof shapeName, "03%02x8%1x00.dts", art.type, static_cast<unsigned>(level));
      std::snprintf(listName, sizeof listName, "03%02x9%1x00.dml", art.type, static_cast<unsigned>(level));
      std::string error;
      if (shapeBytes.empty() || listBytes.empty() || !WriteFileBytes(data / shapeName, shapeBytes, &error) ||
          !WriteFileBytes(data / listName, listBytes, &error))
        return Fail(std::string("cannot write the ") + art.name + " shapes " + error) == 0;
    }
    // The squadron's own paint, and the side's paint every other squadron of the type wears
    // (slot + 16, nation 4).
    const uint32_t base = 3u << 24 | art.type << 16;
    for (uint32_t slot : kSlots) {
      for (bool own : {true, false}) {
        const uint32_t id = own ? base | slot << 8 | art.squadron : base | (slot + 16) << 8 | 4u;
        const bool wing = slot != 0 && slot != 7;
        Canvas c(64, wing ? 32 : 64, {0, 0, 0});
        PaintSlot(c, art.allied, slot, own);
        if (!WriteBitmap(c, *palette, data / ArtName(id))) return false;
        // Recorded only after the bitmap was written, so the list names no file that failed.
        files.push_back({id});
      }
    }
    // Far colours of the squadron and of the type: fuselage, wing tops, undersides, rudder, tail.
    PlaneColorRecord own, any;
    own.type = any.type = static_cast<uint8_t>(art.type);
    own.squadron = static_cast<uint8_t>(art.squadron);
    any.squadron = kAnyTypeOrSquadron;
    const std::vector<Rgb> ownColours =
        art.allied ? std::vector<Rgb>{{92, 88, 52}, {92, 88, 52}, {232, 222, 190}, {28, 44, 116}, {92, 88, 52}, {140, 104, 64}}
                   : std::vector<Rgb>{{54, 74, 52}, {54, 74, 52}, {150, 140, 160}, {238, 236, 228}, {54, 74, 52}, {140, 104, 64}};
    for (size_t i = 0; i < ownColours.size(); ++i) {
      // The records hold palette indices, not colours, so they are valid only with the palette
      // used here.
      own.colours[i] = static_cast<uint8_t>(nearest(ownColours[i].r, ownColours[i].g, ownColours[i].b));
      any.colours[i] = own.colours[i];
    }
    // The squadron's own fuselage colour stands out from the type's.
    own.colours[0] = static_cast<uint8_t>(art.allied ? nearest(238, 236, 228) : nearest(200, 176, 40));
    colours.push_back(own);
    colours.push_back(any);
  }
  // Every other type and squadron: plain linen.
  for (uint32_t slot : kSlots) {
    Canvas c(32, 32, {0, 0, 0});
    Linen(c, kLinen, slot != 0);
    // The type and squadron bytes are both FF; slot 9 gives 03ff09ff.bmp.
    const uint32_t id = 0x03FF00FFu | slot << 8;
    if (!WriteBitmap(c, *palette, data / ArtName(id))) return false;
    files.push_back({id});
  }
  PlaneColorRecord fallback;
  fallback.type = fallback.squadron = kAnyTypeOrSquadron;
  for (uint8_t& colour : fallback.colours) colour = static_cast<uint8_t>(nearest(222, 206, 164));
  colours.push_back(fallback);

  // The two-seater's tailplane underside shares its top's picture.
  const std::vector<ArtExceptRecord> exceptions = {{0x030d0a21u, 0x030d0921u}};
  for (auto [name, bytes] : {std::pair{"EXCEPT.DAT", BuildRecordTable(exceptions, kArtExceptRecordSize)},
                             std::pair{"FileList.DAT", BuildRecordTable(files, kArtFileRecordSize)},
                             std::pair{"plncolor.DAT", BuildRecordTable(colours, kPlaneColorRecordSize)}}) {
    std::string error;
    // Each of the three lists holds at least one record, so a table without bytes counts as a
    // failure.
    if (bytes.empty() || !WriteFileBytes(data / name, bytes, &error)) return Fail(std::string("cannot write ") + name) == 0;
  }

  // The propeller textures: intact, damaged, blank and gone.
  for (int32_t state = 0; state < kPropTextureCount; ++state) {
    Canvas c(32, 32, {0, 0, 0});
    std::vector<float> mask;
    PropDisc(c, &mask, state);
    if (!WriteBitmap(c, *palette, data / kPropTextureNames[state], &mask)) return false;
  }

  // A falling upper left wing (part 9) in the paint of the plane it left.
  {
    const AircraftArt& art = AircraftArts()[0];
    auto shape = std::make_unique<QVShape>();
    shape->fIDnumber = 1;
    auto* mesh = new QVMesh();
    Maker m(*mesh);
    const Airframe f = FrameOf(art);
    // The scout's wing without its flap and with the scorch mark. Passing chord / 2 as the leading
    // edge and 0 as the height puts the chord's middle at the origin, where the attached wing sits
    // forward and above.
    WingHalf(m, 0, -f.upperSpan, f.chord / 2, f.chord, 0, kUwt, kUwb, false, 0, true);
    Finish(*mesh, 2);
    shape->Add(mesh);
    shape->ComputeBounds();
    const Box b = shape->Bounds();
    shape->fCenter = (b.minimum + b.maximum) * 0.5f;
    const Vector3 half = (b.maximum - b.minimum) * 0.5f;
    shape->fRadius = std::ceil(std::sqrt(Dot(half, half)));
    // Level 0 materials keep the paint slot textures, by which the wing can take on a plane's
    // paint.
    std::unique_ptr<QVMaterialList> list = BuildAircraftMaterials(art, 0);
    std::string error;
    if (!WriteFileBytes(data / "0b0b8009.dts", StoreShapeFile(*shape, false), &error) ||
        !WriteFileBytes(data / "0b0b9009.dml", StoreMaterialList(*list), &error))
      return Fail("cannot write the falling wing " + error) == 0;
  }

  // The paint scheme of the two-seater's squadron in the multiplayer program's paint folder:
  // a red nose, and the squadron's yellow-banded tail picked by art id.
  {
    const std::filesystem::path folder = out / "paint" / kSampleSchemeFolder;
    std::filesystem::create_directories(folder, ec);
    Canvas c(64, 64, {0, 0, 0});
    RedNose(c);
    if (!WriteBitmap(c, *palette, folder / "rednose.bmp")) return false;
    PaintScheme scheme;
    scheme.aircraftId = 13;
    std::snprintf(scheme.bitmaps[0], kPaintNameSize, "%s", "rednose.bmp");
    // The entry for slot 7, the rudder, holds no file name: a byte of 255 and then the squadron
    // number 0x21 take its place.
    scheme.bitmaps[7][0] = static_cast<char>(255);
    scheme.bitmaps[7][1] = 0x21;
    std::snprintf(scheme.name, sizeof scheme.name, "%s", "Red nose");
    std::string error;
    if (!WriteFileBytes(folder / kSampleSchemeFile, StorePaintScheme(scheme), &error))
      return Fail("cannot write the paint scheme " + error) == 0;
    // Binary mode keeps the written \r\n as it is; in text mode Windows would add a second \r.
    std::ofstream ini(out / "paint" / "paintcfg.ini", std::ios::binary);
    ini << "; type, squadron, player (1) or others (0), scheme file, folder under paint\\\r\n"
        << "13,33,0," << kSampleSchemeFile << "," << kSampleSchemeFolder << "\r\n"
        << "13,33,1," << kSampleSchemeFile << "," << kSampleSchemeFolder << "\r\n";
    if (!ini) return Fail("cannot write paint/paintcfg.ini") == 0;
  }
  return true;
}

DATAKIT_BUILD_STEP(464, "aircraft art", BuildAircraftArt);

}  // namespace datakit
