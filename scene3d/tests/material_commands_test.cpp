/*
 * Checks the dump, hit and segment commands on files that the tests make themselves: objects are
 * built in memory, stored to bytes and written to a temporary folder. The commands read them back
 * by path, and their text and exit codes are compared, 2 standing for a refusal. Program state is
 * reset before and after the tests so that one does not inherit from another.
 */
#include "scene3d/material_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/state_reset.h"
#include "platform/tests/temp_folder.h"
#include "services/class_item.h"
#include "services/stream_io.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/switch_parts.h"

namespace {

TEST(Scene3dDump, PrintsAListFileAndRefusesWhatIsNotOne) {
  ResetProgramStateForTest();
  TempFolder temp("vorel_scene3d");
  ASSERT_FALSE(temp.path().empty());
  QVMaterialList list(2, 1);
  // Just the first of the two materials is filled in; the second keeps its defaults, which the
  // dump prints as Null.
  list.materials[0]->type = QVMaterial::kTexture;
  list.materials[0]->shading = QVMaterial::kSmooth;
  list.materials[0]->flags = QVMaterial::kTranslucent;
  list.materials[0]->textureName = "water.bmp";
  const std::vector<uint8_t> bytes = StoreMaterialList(list);
  const std::string good = (temp.path() / "water.dml").string(), bad = (temp.path() / "half.dml").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a command opens it.
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 30);

  testing::internal::CaptureStdout();
  EXPECT_EQ(scene3d::DumpCommand({good}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Class type: 20:30 \"QVMaterialList\"\n"
            " fnMaterials: 2\n"
            " Class type: 20:31 \"QVMaterial\"\n"
            " Texture: water.bmp, Translucent, Smooth\n"
            " Class type: 20:31 \"QVMaterial\"\n"
            " Null\n");
  // One capture spans three refusals: a list cut off after 30 bytes, an absent file and an empty
  // argument list. The last is checked by its exit code alone.
  testing::internal::CaptureStderr();
  EXPECT_EQ(scene3d::DumpCommand({bad}), 2);
  EXPECT_EQ(scene3d::DumpCommand({(temp.path() / "none.dml").string()}), 2);
  EXPECT_EQ(scene3d::DumpCommand({}), 2);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("is not a whole material list"), std::string::npos);
  EXPECT_NE(errors.find("cannot read"), std::string::npos);
  ResetProgramStateForTest();
}

}  // namespace

namespace {

// A shape whose box is the cube -2..2 (its centre and one null part's centre span it), with
// a null part of id 7 at (2, 2, 2) whose box is that point: two of them hit only when they meet.
std::vector<uint8_t> CubeShape() {
  QVShape shape;
  shape.fIDnumber = 1;
  shape.fRadius = 4;
  shape.fCenter = {-2, -2, -2};
  auto* corner = new QVNullPart;
  corner->fIDnumber = 7;
  corner->fRadius = 1;
  corner->fCenter = {2, 2, 2};
  shape.Add(corner);
  // The 256 bytes are scratch space that the whole stored tree has to fit. The stream position
  // then gives the true length, and cutting to it keeps unused zeros out of the file; a bigger
  // shape may need a bigger buffer.
  std::vector<uint8_t> bytes(256);
  MemRWStream m(256, bytes.data());
  StoreClassItem(&shape, m, nullptr);
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

class Scene3dShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    ASSERT_FALSE(temp.path().empty());
    path = (temp.path() / "cube.dts").string();
    const std::vector<uint8_t> bytes = CubeShape();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { ResetProgramStateForTest(); }
  TempFolder temp{"vorel_scene3d_shapes"};
  std::string path;
};

TEST_F(Scene3dShapes, DumpPrintsEveryClassOfTheTree) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(scene3d::DumpCommand({path}), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  // With position 0, rfind can match just at the start, so this asks that the text begin with the
  // shape.
  EXPECT_EQ(text.rfind("Class type: 20:101 \"QVShape\"\n fnSequences:   0\n Sequence Lengths:\n", 0), 0u) << text;
  EXPECT_NE(text.find("  Class type: 20:120 \"QVNullPart\"\n"), std::string::npos) << text;
}

TEST_F(Scene3dShapes, HitAndSegmentAnswerInTheirLineFormats) {
  std::ostringstream out;
  // Both calls append to the same stream. At pose 0 the corner parts coincide and id 7 is reported
  // twice; with 9 along x one box spans 7..11 against the other's -2..2, so nothing meets and the
  // ids are -1.
  EXPECT_EQ(scene3d::HitCommand({path, path, "--pose", "0,0,0,0,0,0"}, out), 0);
  EXPECT_EQ(scene3d::HitCommand({path, path, "--pose", "9,0,0,0,0,0"}, out), 0);
  EXPECT_EQ(out.str(), "collide 1 7 7\ncollide 0 -1 -1\n");
  // The first segment runs along x and is cut to the box, from -2 to 2; the second stays at x = 3,
  // outside it.
  std::istringstream in("-5 0 0 5 0 0\n# a comment\n3 -5 0 3 5 0\n");
  std::ostringstream segments;
  EXPECT_EQ(scene3d::SegmentCommand({path}, in, segments), 0);
  EXPECT_EQ(segments.str(), "segment 1 -2 0 0 2 0 0\nsegment 0\n");
  testing::internal::CaptureStderr();
  std::istringstream bad("1 2 3\n");
  EXPECT_EQ(scene3d::SegmentCommand({path}, bad, segments), 2);
  EXPECT_EQ(scene3d::HitCommand({path, path, "--pose", "1,2"}, out), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 1"), std::string::npos);
}

}  // namespace
