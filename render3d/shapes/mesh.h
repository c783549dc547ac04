// Polygon parts. A mesh is a rigid list of vertices with normals, texture coordinates and
// triangles and quadrilaterals; an animated mesh has triangles over one vertex list per key
// frame. Drawing culls back faces, lights, transforms and projects only the vertices the
// visible faces use (each once), cuts faces at the near plane and submits every face through
// its material's raster mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render3d/shapes/part.h"

constexpr uint32_t kMeshOldTag = MakeClassTag(kShapeLibrary, 40);
constexpr uint32_t kAnimMeshTag = MakeClassTag(kShapeLibrary, 42);
constexpr uint32_t kMeshTag = MakeClassTag(kShapeLibrary, 43);

// What one draw's working arrays hold; a mesh past them is refused when it is read.
constexpr int32_t kMaxMeshVertices = 3000;
constexpr int32_t kMaxMeshFaces = 1500;
constexpr int32_t kMaxAnimMeshCount = 55000;

struct MeshVertex {
  Vector3 position;
  Vector3 normal;
};
struct MeshTexCoord {
  float u = 0.0f, v = 0.0f;
};
// A triangle repeats V2 as V3. The reference vertex lies on the face and carries its normal
// (the facing test and flat light). The two last words are kept for the file's sake only.
struct MeshFace {
  int32_t v[4] = {};
  int32_t t[4] = {};
  int32_t reference = 0;
  int32_t material = 0;
  int32_t spare[2] = {};
  bool IsTriangle() const { return v[3] == v[2]; }
};

// Counts of the last mesh drawn (the trace line says the same).
struct MeshDrawStats {
  int32_t id = 0;
  int32_t visibleFaces = 0, faces = 0;
  int32_t litVertices = 0, vertices = 0;
  int32_t clippedFaces = 0;
};
const MeshDrawStats& LastMeshDraw();

// Faces below this twice-area in pixels get their edges drawn first (display objects set
// it); the edge colour of a texture material is the dot colour.
struct MeshOutline {
  int32_t threshold = 20;
  int32_t dotColour = 156;
};
MeshOutline& MeshOutlineSettings();
// Clear flags, no counts, the outline's start values (tests).
void ResetMeshDrawingForTest();

class QVMesh : public QVPartBase {
 public:
  void Render(int32_t clip) override;
  // Every face's material m becomes table[m].
  void RemapMaterials(const int32_t* table) override;
  // The base's point grown over every vertex.
  void ComputeBounds() override;

  uint32_t GetClassTag() override { return kMeshTag; }
  // The version word counts in it.
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // The argument is the mesh's own version (0: the integer arrays). Refuses counts below 0 or
  // past the limits, more data than the chunk holds, and faces whose vertex, reference,
  // texture-coordinate or material indices fall outside their arrays.
  bool Read(StreamIO& stream, void* argument) override;
  // Always the current form: version word 1 and float arrays.
  void Write(StreamIO& stream, void* argument) override;
  void Dump(int32_t indent) override { Dump(1, indent); }
  void Dump(int32_t level, int32_t indent) override;

  // 20:43 reads its version word first; 20:40 is the integer form without one.
  static ClassItem* ReadCurrent(StreamIO& stream, void* argument);
  static ClassItem* ReadOld(StreamIO& stream, void* argument);

  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t TexCoordCount() const { return static_cast<int32_t>(texCoords.size()); }
  int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }

  std::vector<MeshVertex> vertices;
  std::vector<MeshTexCoord> texCoords;
  std::vector<MeshFace> faces;

 private:
  void DrawDirect(int32_t count);
  void DrawClipped(int32_t count);
};

// A mesh that stores itself in the older integer form (20:40: whole-unit positions, 16.16
// normals and coordinates, 16-bit face indices), for data that must be in it. Read back, it is
// a plain mesh. Values that the form cannot hold are cut to its limits.
class QVMeshOldForm : public QVMesh {
 public:
  uint32_t GetClassTag() override { return kMeshOldTag; }
  int32_t GetStoredSize() override;
  void Write(StreamIO& stream, void* argument) override;
};

// An animated mesh's triangle: vertices A, B, C, their texture coordinates, the material.
struct AnimFace {
  int32_t v[3] = {};
  int32_t t[3] = {};
  int32_t material = 0;
  int32_t spare = 0;
};
// A key frame's vertex: a position and an index into the 256 unit normals.
struct AnimVertex {
  Vector3 position;
  int32_t normal = 0;
};
struct AnimKeyframe {
  std::vector<AnimVertex> vertices;
  float duration = 0.0f;
};

class QVAnimMesh : public QVPartBase {
 public:
  // Draws the current key frame (the first after reading; nothing advances it).
  void Render(int32_t clip) override;
  void RemapMaterials(const int32_t* table) override;
  // The base's point grown over every vertex of every key frame.
  void ComputeBounds() override;
  // Copies of the given frames, count x perFrame vertices; the first becomes current. False
  // (nothing changed) for counts past the limits.
  bool SetKeyframes(const AnimKeyframe* frames, int32_t count, int32_t perFrame);

  uint32_t GetClassTag() override { return kAnimMeshTag; }
  bool HasVersionWord() override { return true; }
  // Without the version word.
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // The version word is read and ignored: the argument's version reads the part base. Refuses
  // counts below 0 or past 55,000, more data than the chunk holds, indices outside their
  // arrays and normal indices outside 0-255.
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  void Dump(int32_t indent) override { Dump(1, indent); }
  void Dump(int32_t level, int32_t indent) override;

  int32_t VerticesPerFrame() const { return perFrame_; }
  const AnimKeyframe* CurrentKeyframe() const {
    return currentFrame >= 0 && currentFrame < static_cast<int32_t>(keyframes.size()) ? &keyframes[std::size_t(currentFrame)]
                                                                                      : nullptr;
  }

  std::vector<AnimFace> faces;
  std::vector<MeshTexCoord> texCoords;
  std::vector<AnimKeyframe> keyframes;
  int32_t currentFrame = -1;

 private:
  int32_t perFrame_ = 0;
};
