// The meshes' stored forms: sizes, the integer form, and what a reader refuses.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape_classes.h"
#include "services/class_item.h"
#include "services/state_reset.h"
#include "services/stream_io.h"

namespace {

// Clears the program state around each test and then registers the shape classes, without which
// the loader could not turn a mesh tag into an object.
class MeshFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override { ResetProgramStateForTest(); }
};

// Builds a chunk body piece by piece with the low byte first. Each call returns the object, so a
// row of fields can be written as one chain. The casts to unsigned keep the shifts well defined in
// meaning for negative values.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& w(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // Stores the bit pattern of the float, not its value converted to an integer.
  Bytes& f(float v) { return w(std::bit_cast<int32_t>(v)); }
  Bytes& h(int16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    return *this;
  }
};

// A chunk around a body; the size field leaves out the first `uncounted` bytes' worth.
std::vector<uint8_t> Chunk(uint32_t tag, const Bytes& body, int32_t uncounted = 0) {
  Bytes c;
  c.w(static_cast<int32_t>(tag)).w(static_cast<int32_t>(body.b.size()) - uncounted);
  c.b.insert(c.b.end(), body.b.begin(), body.b.end());
  // Padding depends on the counted size and is not itself counted. With 4 bytes left uncounted the
  // parity is the same as that of the whole body.
  if ((body.b.size() - uncounted) & 1) c.b.push_back(0);
  return c.b;
}

// The bytes are taken by value because the stream needs memory it may write to. A refused chunk
// comes back as a null pointer, which is what the refusal tests look for.
std::unique_ptr<ClassItem> Load(std::vector<uint8_t> bytes, int32_t version = 1) {
  MemRWStream in(static_cast<int32_t>(bytes.size()), bytes.data());
  return std::unique_ptr<ClassItem>(LoadClassItem(in, &version));
}

std::vector<uint8_t> Store(ClassItem& item) {
  // The buffer is larger than any mesh stored here and is then cut to the stream's final position,
  // so the result shows what was really written and not what a size method claims.
  std::vector<uint8_t> bytes(1 << 16);
  MemRWStream out(static_cast<int32_t>(bytes.size()), bytes.data());
  int32_t version = 1;
  StoreClassItem(&item, out, &version);
  bytes.resize(static_cast<size_t>(out.GetPosition()));
  return bytes;
}

// Writes the 24 bytes that start each mesh: two words, the second being the ID number 7, then the
// radius 10 and a centre at the origin. The integer form holds the same six fields as whole
// numbers.
void PartBase(Bytes& b, bool floats) {
  b.w(-1).w(7);
  if (floats)
    b.f(10).f(0).f(0).f(0);
  else
    b.w(10).w(0).w(0).w(0);
}

// A float-form 20:43 body: a quadrilateral and a triangle over four vertices.
struct MeshSource {
  int32_t vertices = 4, texCoords = 4;
  // Twelve words make a face: four vertex indices, four texture indices, the reference vertex, the
  // material and two spare words. Repeating the third vertex as the fourth marks a triangle, as in
  // the second face.
  std::vector<std::vector<int32_t>> faces = {{0, 1, 2, 3, 0, 1, 2, 3, 0, 2, 0, 0}, {0, 1, 2, 2, 0, 1, 2, 2, 1, 0, 5, 6}};
  // INT32_MIN means no claim, which leaves -1 free to be tested as a count.
  int32_t claimedVertices = INT32_MIN;  // a count that the arrays need not match
  Bytes Body() const {
    Bytes b;
    b.w(1);
    PartBase(b, true);
    b.w(claimedVertices != INT32_MIN ? claimedVertices : vertices).w(texCoords).w(static_cast<int32_t>(faces.size()));
    // Vertex i lies at (i, 0, i % 2) with the normal (0, -1, 0), so vertex 3 is at (3, 0, 1) and a
    // mix-up of elements or axes shows.
    for (int32_t i = 0; i < vertices; ++i) b.f(float(i)).f(0).f(float(i % 2)).f(0).f(-1).f(0);
    for (int32_t i = 0; i < texCoords; ++i) b.f(0.25f * float(i)).f(0.5f);
    for (const auto& face : faces)
      for (int32_t w : face) b.w(w);
    return b;
  }
};

TEST_F(MeshFileTest, TheCurrentFormCountsItsVersionWordAndComesBackWhole) {
  std::unique_ptr<ClassItem> item = Load(Chunk(kMeshTag, MeshSource{}.Body()));
  ASSERT_NE(item, nullptr);
  auto& mesh = dynamic_cast<QVMesh&>(*item);
  // 24 base + 16 (version and counts) + 4 x 24 + 4 x 8 + 2 x 48.
  EXPECT_EQ(mesh.GetStoredSize(), 264);
  // The three arrays take 96, 32 and 96 bytes, which is 8 times 12, 4 and 12.
  EXPECT_EQ(mesh.GetMemorySize(), static_cast<int32_t>(sizeof(QVMesh)) + 8 * (12 + 4 + 12));
  EXPECT_EQ(mesh.fIDnumber, 7);
  EXPECT_EQ(mesh.fRadius, 10.0f);
  EXPECT_EQ(mesh.vertices[3].position.x, 3.0f);
  EXPECT_EQ(mesh.vertices[3].normal.y, -1.0f);
  EXPECT_EQ(mesh.texCoords[2].u, 0.5f);
  EXPECT_EQ(mesh.faces[1].reference, 1);
  EXPECT_EQ(mesh.faces[1].spare[0], 5);
  EXPECT_TRUE(mesh.faces[1].IsTriangle());
  const std::vector<uint8_t> stored = Store(mesh);
  ASSERT_EQ(stored.size(), 8u + 264u);
  // The length 264 does not fit in one byte; its low byte is 264 - 256 = 8.
  EXPECT_EQ(stored[4], 264 & 0xFF);
  EXPECT_EQ(stored, Chunk(kMeshTag, MeshSource{}.Body()));
}

TEST_F(MeshFileTest, TheIntegerFormReadsWholeUnitsAndFixedPointAndIsWrittenCurrent) {
  Bytes b;
  PartBase(b, false);
  // Three vertices, one texture coordinate and one face. No version word comes before the base,
  // unlike in the current form.
  b.w(3).w(1).w(1);
  // Positions are whole units, but normals count 65536 as 1.0, so 65536 and -32768 must load as
  // 1.0 and -0.5. Texture coordinates use the same scale: 32768 is 0.5.
  b.w(3).w(0).w(-2).w(65536).w(0).w(-32768);
  b.w(1).w(2).w(0).w(0).w(0).w(0).w(0).w(0).w(0).w(0).w(0).w(0);
  b.w(32768).w(16384);
  // In this form the first ten fields of a face are 16 bits wide and just the two spare words keep
  // 32, so a face takes 28 bytes instead of 48.
  b.h(0).h(1).h(2).h(2).h(0).h(0).h(0).h(0).h(2).h(3).w(-5).w(9);
  std::unique_ptr<ClassItem> item = Load(Chunk(kMeshOldTag, b), 0);
  ASSERT_NE(item, nullptr);
  auto& mesh = dynamic_cast<QVMesh&>(*item);
  EXPECT_EQ(mesh.fRadius, 10.0f);
  EXPECT_EQ(mesh.vertices[0].position.x, 3.0f);
  EXPECT_EQ(mesh.vertices[0].position.z, -2.0f);
  EXPECT_EQ(mesh.vertices[0].normal.x, 1.0f);
  EXPECT_EQ(mesh.vertices[0].normal.z, -0.5f);
  EXPECT_EQ(mesh.texCoords[0].u, 0.5f);
  EXPECT_EQ(mesh.texCoords[0].v, 0.25f);
  EXPECT_EQ(mesh.faces[0].reference, 2);
  EXPECT_EQ(mesh.faces[0].material, 3);
  EXPECT_EQ(mesh.faces[0].spare[0], -5);
  // Written again: 20:43 with version 1 and floats, read back the same.
  const std::vector<uint8_t> stored = Store(mesh);
  ASSERT_GE(stored.size(), 12u);
  EXPECT_EQ(stored[0] | stored[1] << 8 | stored[2] << 16, static_cast<int>(kMeshTag & 0xFFFFFF));
  // Byte 8 is the first after the header, where the current form keeps its version word.
  EXPECT_EQ(stored[8], 1);
  std::unique_ptr<ClassItem> back = Load(stored);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dynamic_cast<QVMesh&>(*back).vertices[0].normal.z, -0.5f);
  // A 20:43 chunk whose version word is 0 has the integer arrays too.
  Bytes z;
  // The word inside the chunk decides the form here, even though Load passes version 1 from
  // outside.
  z.w(0);
  z.b.insert(z.b.end(), b.b.begin(), b.b.end());
  std::unique_ptr<ClassItem> zero = Load(Chunk(kMeshTag, z));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(dynamic_cast<QVMesh&>(*zero).vertices[0].normal.x, 1.0f);
}

TEST_F(MeshFileTest, MeshesPastTheLimitsOrWithIndicesOutsideTheirArraysAreRefused) {
  struct Case {
    const char* what;
    MeshSource source;
    bool loads;
  };
  // Applies one change to a fresh sample, so each refused case differs from a mesh that loads in a
  // single respect.
  auto with = [](auto change) {
    MeshSource s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"as made", MeshSource{}, true},
      {"3000 vertices", with([](MeshSource& s) { s.vertices = 3000; }), true},
      {"3001 vertices", with([](MeshSource& s) { s.vertices = 3001; }), false},
      {"1501 faces", with([](MeshSource& s) { s.faces.assign(1501, s.faces[0]); }), false},
      {"vertex index = count", with([](MeshSource& s) { s.faces[0][3] = 4; }), false},
      {"negative vertex index", with([](MeshSource& s) { s.faces[1][0] = -1; }), false},
      {"texture index = count", with([](MeshSource& s) { s.faces[0][7] = 4; }), false},
      {"reference outside", with([](MeshSource& s) { s.faces[0][8] = 4; }), false},
      {"negative material", with([](MeshSource& s) { s.faces[0][9] = -1; }), false},
      {"no coordinates, faces name 1", with([](MeshSource& s) { s.texCoords = 0; }), false},
      {"more vertices claimed than stored", with([](MeshSource& s) { s.claimedVertices = 5; }), false},
      {"negative count", with([](MeshSource& s) { s.claimedVertices = -1; }), false},
  };
  // Up to 3000 vertices load. Indices must lie from 0 to count - 1, so 4 is already outside four
  // vertices, and a reference obeys the same rule. With no texture coordinates at all, the indices
  // 0 to 3 in the faces have nothing to point at.
  for (const Case& c : cases) {
    EXPECT_EQ(Load(Chunk(kMeshTag, c.source.Body())) != nullptr, c.loads) << c.what;
  }
}

TEST_F(MeshFileTest, RemapBoundsAndDump) {
  std::unique_ptr<ClassItem> item = Load(Chunk(kMeshTag, MeshSource{}.Body()));
  ASSERT_NE(item, nullptr);
  auto& mesh = dynamic_cast<QVMesh&>(*item);
  const int32_t identity[] = {0, 1, 2, 3};
  const std::vector<uint8_t> before = Store(mesh);
  mesh.RemapMaterials(identity);
  // Mapping each material to itself must leave the stored bytes exactly as they were.
  EXPECT_EQ(Store(mesh), before);
  // The table is indexed by the old material and gives the new one, so it needs an entry for each
  // number the faces use, here 0 and 2.
  const int32_t table[] = {3, 0, 1, 2};
  mesh.RemapMaterials(table);
  EXPECT_EQ(mesh.faces[0].material, 1);  // 2 -> 1
  EXPECT_EQ(mesh.faces[1].material, 3);  // 0 -> 3
  mesh.ComputeBounds();  // the centre (0, 0, 0) and the vertices x 0..3, z 0..1
  EXPECT_EQ(mesh.boundsMin.x, 0.0f);
  EXPECT_EQ(mesh.boundsMax.x, 3.0f);
  EXPECT_EQ(mesh.boundsMax.z, 1.0f);
  testing::internal::CaptureStdout();
  mesh.Dump(1, 1);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("\n V[  1]: (1.000000,0.000000,1.000000) (0.000000,-1.000000,0.000000)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" T[  1]: (0.250000,0.500000\n"), std::string::npos) << text;
  // The material is 3 because the second table has already been applied, and Center shows the
  // face's reference field.
  EXPECT_NE(text.find(" Face: 1 Center: 1 Material: 3\n  Verts: 0 1 2 2, Texts: 0 1 2 2\n"), std::string::npos)
      << text;
}

// --- animated meshes ---

struct AnimSource {
  int32_t perFrame = 3, frames = 2, texCoords = 3;
  // A face here has eight words: three vertex indices, three texture indices, the material (4) and
  // one more word.
  std::vector<std::vector<int32_t>> faces = {{0, 1, 2, 0, 1, 2, 4, 0}};
  int32_t normal = 17;
  // A value of -1 writes the true number of faces; zero or more is written as given, so the count
  // can disagree with the array.
  int32_t faceCountWord = -1;
  Bytes Body() const {
    Bytes b;
    b.w(9);  // read and ignored
    PartBase(b, true);
    b.w(faceCountWord >= 0 ? faceCountWord : static_cast<int32_t>(faces.size())).w(perFrame).w(frames).w(texCoords);
    for (int32_t k = 0; k < frames; ++k) {
      // A key frame is its duration followed by its vertices, each three floats and one word for
      // the normal. Vertex i of frame k has x = 10k + i, so vertex 1 of frame 1 is at 11.
      b.f(0.5f * float(k + 1));
      for (int32_t i = 0; i < perFrame; ++i) b.f(float(10 * k + i)).f(5).f(float(i == 2)).w(normal);
    }
    for (int32_t i = 0; i < texCoords; ++i) b.f(float(i) / 4).f(1);
    for (const auto& face : faces)
      for (int32_t w : face) b.w(w);
    return b;
  }
};

TEST_F(MeshFileTest, AnAnimatedMeshLeavesItsVersionWordOutOfItsSizeAndStartsAtTheFirstKeyFrame) {
  std::unique_ptr<ClassItem> item = Load(Chunk(kAnimMeshTag, AnimSource{}.Body(), 4));
  ASSERT_NE(item, nullptr);
  auto& mesh = dynamic_cast<QVAnimMesh&>(*item);
  // 24 + (16 x 3 + 4) x 2 + 32 + 8 x 3 + 16.
  EXPECT_EQ(mesh.GetStoredSize(), 200);
  ASSERT_NE(mesh.CurrentKeyframe(), nullptr);
  EXPECT_EQ(mesh.CurrentKeyframe(), &mesh.keyframes[0]);
  EXPECT_EQ(mesh.keyframes[1].vertices[1].position.x, 11.0f);
  EXPECT_EQ(mesh.keyframes[1].duration, 1.0f);
  EXPECT_EQ(mesh.keyframes[0].vertices[2].normal, 17);
  EXPECT_EQ(mesh.faces[0].material, 4);
  const std::vector<uint8_t> stored = Store(mesh);
  // The version word is written but not counted, so the chunk is 4 bytes longer than its length
  // field says.
  EXPECT_EQ(stored.size(), 8u + 200u + 4u);
  std::unique_ptr<ClassItem> back = Load(stored);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dynamic_cast<QVAnimMesh&>(*back).keyframes[1].vertices[2].position.z, 1.0f);
  mesh.ComputeBounds();  // over both frames
  // Vertex 2 of the second frame has x = 10 + 2 = 12, while the first frame alone would reach just
  // 2.
  EXPECT_EQ(mesh.boundsMax.x, 12.0f);
  QVAnimMesh fresh;
  // With no key frames there is no current one, and the index -1 stands for that.
  EXPECT_EQ(fresh.CurrentKeyframe(), nullptr);
  EXPECT_EQ(fresh.currentFrame, -1);
}

// The normal is an index from 0 to 255, not a vector, so 255 loads and 256 does not. Vertex
// indices are checked against the vertices of one frame, and faces without a key frame have none
// to refer to.
TEST_F(MeshFileTest, AnAnimatedMeshWithBadIndicesNormalsOrCountsIsRefused) {
  struct Case {
    const char* what;
    void (*change)(AnimSource&);
    bool loads;
  } cases[] = {
      {"as made", [](AnimSource&) {}, true},
      {"normal 255", [](AnimSource& s) { s.normal = 255; }, true},
      {"normal 256", [](AnimSource& s) { s.normal = 256; }, false},
      {"normal -1", [](AnimSource& s) { s.normal = -1; }, false},
      {"vertex index = count", [](AnimSource& s) { s.faces[0][2] = 3; }, false},
      {"texture index = count", [](AnimSource& s) { s.faces[0][4] = 3; }, false},
      {"negative material", [](AnimSource& s) { s.faces[0][6] = -1; }, false},
      {"faces but no key frame", [](AnimSource& s) { s.frames = 0; }, false},
      {"55,001 faces claimed", [](AnimSource& s) { s.faceCountWord = 55001; }, false},
      {"more faces claimed than stored", [](AnimSource& s) { s.faceCountWord = 2; }, false},
  };
  for (const Case& c : cases) {
    // A new sample for each case keeps one change from reaching the next.
    AnimSource s;
    c.change(s);
    EXPECT_EQ(Load(Chunk(kAnimMeshTag, s.Body(), 4)) != nullptr, c.loads) << c.what;
  }
}

}  // namespace
