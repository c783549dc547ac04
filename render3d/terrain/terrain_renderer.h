// The terrain drawn far to near: the grid shares one vertex per grid point of the drawn levels
// each frame (projected, hazed, morphed where a coarser level meets a finer one); the renderer
// walks the cell quadtree from the viewer outward, splits cells by distance, lists the visible
// cells as tiles in painter's order and draws them with the display objects that stand on them.
// Nothing is allocated per frame once the stores have grown to the view.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/raster_polygon.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/terrain/terrain_cell_corners.h"
#include "render3d/terrain/terrain_data.h"
#include "render3d/terrain/terrain_render_context.h"

// Near-plane code: the vertex was not projected.
constexpr int32_t kGridBehind = 1;
constexpr int32_t kGridLeft = 16, kGridRight = 32, kGridAbove = 64, kGridBelow = 128;
constexpr int32_t kUnknownHeight = INT32_MAX;

// One cache line each: the walk and the draw touch thousands of them a frame, after the sky and
// the objects have pushed them out of the cache. The camera-space point is not kept beside the
// depth; the rare polygon clipped at the near plane works it out again (TerrainGrid::CameraPoint).
struct alignas(64) GridVertex {
  int32_t clip = 0;
  int32_t height = kUnknownHeight;
  float distance = 0.0f;
  int32_t haze = 0;
  Vector3 world;  // x, y and the height
  float depth = 0.0f;  // camera space y
  ProjectedVertex screen;
  int32_t objects = -1;  // head of the objects drawn with the cell this vertex is the slot of
  VertexLight colour{-1, 0, 0};  // red -1: not lit yet this frame
};
static_assert(sizeof(GridVertex) == 64);

// The flat-shading vertex of a tile's triangle a, b, e (counter-clockwise seen from above): a's
// world point and the triangle's unit normal, as the tile draw lights it.
LightVertex TileFlatVertex(const GridVertex& a, const GridVertex& b, const GridVertex& e);

// Something drawn with the tile it stands on; draw gets the argument of the pass.
struct TerrainObject {
  void (*draw)(void* user, int32_t argument) = nullptr;
  void* user = nullptr;
};

// Draws one pass of objects, given in the order the grid lists them: argument 0 for the objects
// of a tile, 1 for those no tile drew. The default draws them last to first.
using TerrainObjectCallback = void (*)(const TerrainObject* objects, int32_t count, int32_t argument);
void DrawTerrainObjects(const TerrainObject* objects, int32_t count, int32_t argument);

struct MorphRange {
  float start = 0, end = 0;  // the end not beyond the start: no morphing
  double inverse = 0;  // 1 / (end - start), which the blend may multiply by (0: it divides)
};

class TerrainGrid {
 public:
  TerrainGrid(int32_t vertexCapacity, int32_t objectCapacity);

  // Lays the table over the context's spans and readies the levels for the camera. False when
  // there is nothing to draw (no spans, or a table too large to hold).
  bool BeginFrame(const TerrainRenderContext& context, const QVCamera& camera);
  // The vertex of grid point (x, y) of a level (absolute grid coordinates); null outside the
  // table or the levels.
  GridVertex* Slot(int32_t level, int64_t x, int64_t y, bool create);
  // Slot(firstLevel, x, y, false) inline, for the draw's edge points.
  GridVertex* FirstLevelPoint(int64_t x, int64_t y) const;
  // Creates the missing corners of a cell, h0..h3 at (x, y), (x, y+1), (x+1, y+1), (x+1, y);
  // with out, also hands back the four (null for one outside the table).
  void AddCellVertices(int32_t level, int64_t x, int64_t y, const int32_t corners[4], GridVertex* out[4] = nullptr);
  // A split cell's edge midpoints and centre, created with their own heights (mid[0..3]: the
  // edges h0-h1, h1-h2, h2-h3, h3-h0; mid[4]: the centre), then morphed towards the edge means
  // (the centre towards the smaller diagonal sum, halved) by the finer level's distances.
  // With out, also hands back the five (null for one outside the table).
  void AddMorphedVertices(int32_t level, int64_t x, int64_t y, const int32_t corners[4], const int32_t mid[5],
                          GridVertex* out[5] = nullptr);
  // The four corners; null for one outside the table.
  void GetCellCorners(int32_t level, int64_t x, int64_t y, GridVertex* out[4]);
  // The edge midpoints of a cell above the first level (null where none was made).
  void GetCellMidpoints(int32_t level, int64_t x, int64_t y, GridVertex* out[4]);
  // Bit i set when GetCellMidpoints' out[i] would be a vertex with a known height.
  // pre: the cell lies above the first level and its four corners inside the table.
  uint32_t EdgeMidpoints(int32_t level, int64_t x, int64_t y) const;
  // Blends the vertex towards the target height by its distance in the range.
  void Morph(GridVertex& v, int32_t target, const MorphRange& range);
  void Project(GridVertex& v);
  // The vertex's point in camera space, as Project found it (the frame's camera, as it stood
  // when the frame began).
  Vector3 CameraPoint(const GridVertex& v) const;
  // Lights a vertex not lit yet this frame: its normal from the heights of its four neighbours
  // `step` first-level points away (its own height where one is missing), the colour from the
  // active light set's mapped-vertex lighting at its world point (full light without a set).
  // (x, y) is its first-level grid point.
  void LightVertex(GridVertex& v, int64_t x, int64_t y, int64_t step);
  // Files the object under the cell it is to be drawn with: the first level whose cell under
  // the rectangle's centre has all four corners, moved to the rectangle's cell nearest the
  // camera. False when no cell holds it.
  bool AttachObject(float x0, float y0, float x1, float y1, const TerrainObject& object);
  // Objects filed under a slot vertex, head first.
  template <typename Fn>
  void ForEachObject(const GridVertex& v, Fn fn) {
    for (int32_t i = v.objects; i >= 0; i = links_[static_cast<size_t>(i)].next) fn(links_[static_cast<size_t>(i)]);
  }
  struct Link {
    int32_t next = -1;
    TerrainObject object;
    bool drawn = false;
  };
  std::vector<Link>& Links() { return links_; }
  size_t VertexCount() const { return used_; }
  const MorphRange& Morphs(int32_t level) const { return morph_[level]; }

  const TerrainRenderContext* context = nullptr;
  const QVCamera* camera = nullptr;
  int32_t firstLevel = 0, lastLevel = 0, levelShift = 0;
  int64_t tableX = 0, tableY = 0;  // first-level grid point of slot (0, 0)
  int64_t width = 0, rows = 0;

 private:
  friend class TerrainRenderer;
  // AddMorphedVertices past its level test (the level lies above the first), all five handed back.
  void MorphedVertices(int32_t level, int64_t x, int64_t y, const int32_t corners[4], const int32_t mid[5],
                       GridVertex* out[5]);
  GridVertex* NewVertex();
  GridVertex* CreateSlot(size_t slot, int32_t level, int64_t x, int64_t y);
  GridVertex* Find(int32_t level, int64_t x, int64_t y, bool create);
  // Project; distanceKept: the vertex's distance already belongs to its height.
  void ProjectFrom(GridVertex& v, bool distanceKept);
  // Morph's blend alone: true when the height changed (or was unknown), so it needs projecting.
  bool MorphHeight(GridVertex& v, int32_t target, const MorphRange& range);
  // The table entry of a first-level grid point inside the table. The points are kept by the
  // coarsest level they lie on, each level in its own rows, so a coarse level's vertices sit
  // close together instead of scattered across the finest level's rows.
  size_t SlotIndex(int64_t tx, int64_t ty) const;
  // The store grows by blocks that never move, each twice the size of the one before.
  std::vector<std::unique_ptr<GridVertex[]>> blocks_;
  std::vector<size_t> blockSizes_;
  size_t used_ = 0, capacity_ = 0;
  size_t block_ = 0, inBlock_ = 0;  // where the next vertex goes
  std::vector<GridVertex*> table_;
  // A bit per slot, set while the slot holds a vertex: most lookups of a missing point (an
  // edge's midpoint, a neighbour) find it clear in a few cache lines, not in the large table.
  std::vector<uint64_t> occupied_;
  struct Part {
    size_t offset = 0;
    int64_t originX = 0, originY = 0, width = 0;
  };
  Part parts_[kTerrainLevels];
  int32_t topPart_ = 0;
  std::vector<size_t> usedSlots_;
  std::vector<Link> links_;
  MorphRange morph_[kTerrainLevels];
  double scale_[kTerrainLevels] = {};  // world units of a level's grid step, 0 where too large
  Vector3 eye_;
  Transform3 toCamera_;  // the camera's world-to-camera transform when the frame began
  bool perspective_ = false;  // the camera is a plain QVPerspectiveCamera: its projection is inlined
  // The viewport's edges in sub-pixel units, as the clip codes test them.
  float screenLeft_ = 0, screenRight_ = 0, screenTop_ = 0, screenBottom_ = 0;
};

// What the draw needs of a visible cell, kept small: the walk writes thousands a frame and the
// draw reads them back after the sky has pushed them out of the cache.
struct TerrainTile {
  TerrainTile() = default;
  // Every member written once (clearing each first cost as much as filling it).
  TerrainTile(const MaterialList* materials, uint8_t material, int32_t splitKind, const MaterialList* inheritedList,
              int32_t inheritedIndex, int32_t inheritedLevels, int64_t x, int64_t y, int32_t level,
              GridVertex* const vertices[4])
      : materials(materials), inheritedList(inheritedList), x(x), y(y),
        vertices{vertices[0], vertices[1], vertices[2], vertices[3]}, inheritedIndex(inheritedIndex),
        inheritedLevels(inheritedLevels), level(level), material(material), splitKind(static_cast<int8_t>(splitKind)) {}
  const MaterialList* materials = nullptr;
  // The inherited material (none: index -1) and how many levels above the tile it sits.
  const MaterialList* inheritedList = nullptr;
  int64_t x = 0, y = 0;  // absolute cell
  GridVertex* vertices[4] = {};  // the grid's corners, as GetCellCorners gives them
  int32_t inheritedIndex = -1, inheritedLevels = 0;
  int32_t level = 0;
  uint8_t material = kNoMaterial;  // the cell's own
  int8_t splitKind = 0;  // the corners' TerrainCellCorners::SplitKind
};

// What one frame drew.
struct TerrainFrameStats {
  int32_t tiles = 0, drawnTiles = 0, polygons = 0, objectsOnly = 0, objects = 0;
};

class TerrainRenderer {
 public:
  explicit TerrainRenderer(TerrainGrid* grid);

  void BeginFrame(TerrainRenderContext* context, QVCamera* camera);
  void BuildTiles(TerrainData& terrain);
  void InsertObject(float x, float y, float radius, const TerrainObject& object);
  // The square itself (left, top, right, bottom in world x and y) in place of a centre and radius.
  void InsertObjectRect(float left, float top, float right, float bottom, const TerrainObject& object);
  // Null installs the default, DrawTerrainObjects.
  void SetObjectCallback(TerrainObjectCallback callback);
  void Draw();
  // The split test at a level for a cell whose corners' mean distance is d: always above the
  // context's last level, never at or below its first, else nearer than the level's band start.
  // (Inline: the walk asks it of every split cell.)
  [[gnu::always_inline]] static bool SplitAt(const TerrainRenderContext& context, int32_t level, float meanDistance) {
    if (level > context.lastLevel) return true;
    if (level <= context.firstLevel) return false;
    return meanDistance < static_cast<float>(context.bands[level].distanceStart);
  }

  const std::vector<TerrainTile>& Tiles() const { return tiles_; }
  TerrainFrameStats stats;
  bool drawPolygons = true;  // off: the walk and the grid only (tests, the bench's peer)

  struct PolyVertex {
    GridVertex* v;
    RasterTexCoord uv;
    int64_t x, y, step;  // first-level grid point and the spacing of the grid it lies on
  };
  // A tile's polygon records when no vertex lies behind the near plane: the four corners, then
  // the points on its edges, each once; the triangles index them and the rasterizer's tables
  // point at them, so nothing is copied or reversed per polygon.
  // (A triangle's ring holds at most kMaxPolygonVertices - 1 entries, one of them a corner.)
  static constexpr int32_t kTileRecords = 4 + 2 * (kMaxPolygonVertices - 2);
  struct TileRecords {
    RasterVertex pos[kTileRecords];
    RasterTexCoord uv[kTileRecords];  // mapped into the page
    RasterTexCoord face[kTileRecords];
    GridVertex* v[kTileRecords];
    int64_t x[kTileRecords], y[kTileRecords], step[kTileRecords];
    VertexLight each[kMaxPolygonVertices];  // a polygon's per-vertex lights
    int32_t count = 0;
  };
  // What the corners' page coordinates were mapped from, and the result: most tiles map the
  // same four corners through the same texture as the tile before.
  struct CornerMapping {
    struct Key {  // compared by bits
      const void* texture = nullptr;
      MapTexCoordFn map = nullptr;
      RasterTexCoord face[4];
      bool plain = false;  // face holds the whole texture's corners
      float inset = 0, origin[2] = {}, extent[2] = {};
    } key;
    RasterTexCoord uv[4];
    bool valid = false;
  };

 private:
  struct Inherit {
    const MaterialList* list = nullptr;
    int32_t index = -1, level = 0;
  };
  void WalkBlock(TerrainData& t, const TerrainBlock& block, const int32_t* heights, const MaterialList* list,
                 int64_t originX, int64_t originY, Inherit inherit, int depth);
  // What stays the same for every cell of one block's walk, passed as one.
  struct BlockWalk {
    TerrainData& t;
    const TerrainBlock& block;
    const int32_t* heights;
    const MaterialList* list;
    int depth;
  };
  // given: the cell's four grid vertices when its parent already holds them (its corners and
  // morphed midpoints), else null and they are looked up.
  void ProcessCell(const BlockWalk& w, const TerrainCell& cell, const int32_t* parentCorners, int32_t level, int64_t x,
                   int64_t y, const Inherit& inherit, GridVertex* const* given = nullptr);
  // A split cell's children, walked nearest last; v: the cell's four grid vertices.
  void Subdivide(const BlockWalk& w, const TerrainCell& cell, const int32_t corners[4], int32_t level, int64_t x,
                 int64_t y, const Inherit& inherited, GridVertex* const v[4]);
  bool Visible(int32_t level, int64_t x, int64_t y) const;
  // Lists a visible cell that is drawn whole as a tile.
  void AddTile(const MaterialList* list, const TerrainCell& cell, int32_t splitKind, const Inherit& inherited,
               int64_t x, int64_t y, int32_t level, GridVertex* const v[4]);
  void DrawTile(const TerrainTile& tile, size_t at);
  // The flat lights of tile index's two triangles, lit with the tiles after it as one batch;
  // null when the set's lights depend on where a part lies.
  const VertexLight* RunLights(size_t index, const LightSet& set);
  const VertexLight* NewRun(size_t index, const LightSet& set);  // RunLights past the batch made
  // The vertices on the edge a-b (first-level grid points, both ends excluded), in order.
  void AddEdgePoints(int64_t ax, int64_t ay, int64_t bx, int64_t by, RasterTexCoord ua, RasterTexCoord ub,
                     PolyVertex* poly, int32_t* n);
  // The same into the tile's records, the ring taking their indices.
  void AddEdgeRecords(int64_t ax, int64_t ay, int64_t bx, int64_t by, RasterTexCoord ua, RasterTexCoord ub,
                      int8_t* ring, int32_t* n, bool* behind);
  // A tile with every vertex in front of the near plane.
  // pre: the two triangles' flat lights when already worked out (else null); plainUv: uv are
  // the whole texture's corners.
  void DrawFrontTile(const TerrainTile& tile, QVMaterial& m, LightSet* set, const VertexLight* pre,
                     const RasterTexCoord uv[4], bool plainUv, const int (*tris)[3], int32_t k, bool smooth,
                     bool hazed, float inset);
  // The objects filed under a tile, in the haze of its mean distance.
  void DrawObjectsOf(GridVertex* slot, float distance);
  void DrawTileObjects(GridVertex* slot, float distance);  // DrawObjectsOf for a slot that holds some

  // The raster modes' submitters and the current render context, looked up once a frame (and
  // the context again after objects drew) instead of once a tile.
  static constexpr int32_t kSubmitModes = 10;
  SubmitFn Submitter(int32_t mode) const {
    return mode >= 0 && mode < kSubmitModes ? submitters_[mode] : SubmitterOfMode(mode);
  }
  SubmitFn submitters_[kSubmitModes] = {};
  RenderContext* context3d_ = nullptr;

  TerrainGrid* grid_;
  PolyVertex poly_[2][kMaxPolygonVertices];  // DrawTile's two triangles, kept so they are not cleared per tile
  TileRecords records_;
  // The rasterizer's tables of a tile's triangle of corners alone, by diagonal (0: along
  // h0-h2) and triangle, into records_.
  const RasterVertex* plainPos_[2][2][3] = {};
  const RasterTexCoord* plainUv_[2][2][3] = {};
  CornerMapping corners_;
  int32_t insetSide_ = 0;  // the texture side inset_ belongs to
  float inset_ = 0.0f;
  TerrainRenderContext* context_ = nullptr;
  QVCamera* camera_ = nullptr;
  std::vector<TerrainTile> tiles_;
  TerrainObjectCallback callback_ = &DrawTerrainObjects;
  std::vector<TerrainObject> pending_;  // one pass's objects; its room is kept
  LightSet* worldLights_ = nullptr;  // the set last put in world axes for the ground, while it stays so
  bool worldPrepared_ = false;       // and prepared once for all the tiles while it stays so
  // One batch of flat tile lights: two per tile from runBegin_ to runEnd_ (exclusive).
  static constexpr size_t kRunTiles = 32;
  LightVertex runVertices_[2 * kRunTiles + 1];  // and the run's upward normal, once
  VertexLight runLights_[2 * kRunTiles];
  VertexLight runLit_[2 * kRunTiles + 1];  // what the set gave, in lighting order (kept: clearing it each run cost)
  size_t runBegin_ = 0, runEnd_ = 0;
};
