/*
 * Compiles the text sources of shapes into shape files and checks them through the shape reader.
 * The sample sources are compiled into a temporary folder, parsed and stored again, and the bytes
 * must come out the same; a few samples are then opened by name to look at particular parts.
 * Malformed sources must give no shape and an error that starts with the number of the offending
 * line. The shape classes are registered before each test, after the program state has been reset.
 */
#include "datakit/shape_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "services/state_reset.h"
#include "platform/tests/temp_folder.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/shapes/switch_parts.h"

namespace fs = std::filesystem;

namespace {

class ShapeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    ResetProgramStateForTest();
    RegisterShapeClasses();
  }
  void TearDown() override { ResetProgramStateForTest(); }
  TempFolder temp{"vorel_dts"};
};

// The braces still pick the constructor that takes a range, since an iterator can't become a
// uint8_t element. A file that can't be opened reads as empty.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ShapeSourceTest, TheSamplesLoadAndWriteBackToTheSameBytes) {
  const fs::path sources = fs::path(VOREL_SOURCE_DIR) / "datakit/shapes";
  // The list of names ends with a null pointer.
  for (const char* const* name = datakit::SampleShapes(); *name; ++name) {
    std::string error;
    const fs::path out = temp.path() / (std::string(*name) + ".dts");
    ASSERT_TRUE(datakit::CompileShape(sources / (std::string(*name) + ".txt"), out, &error)) << error;
    const std::vector<uint8_t> bytes = ReadAll(out);
    std::unique_ptr<QVShape> shape(ParseShapeFile(bytes.data(), bytes.size()));
    ASSERT_NE(shape, nullptr) << *name;
    // A first byte of 100 marks the old form. The shape has to be stored in the form it was read
    // from, or the bytes could not match.
    const bool old = bytes[0] == 100;
    EXPECT_EQ(StoreShapeFile(*shape, old), bytes) << *name;
  }
  const std::vector<uint8_t> tent = ReadAll(temp.path() / "tent.dts");
  std::unique_ptr<QVShape> t(ParseShapeFile(tent.data(), tent.size()));
  auto* detail = dynamic_cast<QVDetailPart*>(t->parts[0]);
  ASSERT_NE(detail, nullptr);
  // Three children, so the size list holds three entries, one for each child.
  EXPECT_EQ(detail->fnParts, 3);
  EXPECT_EQ(detail->fpSizeList[1], 48.0f);
  const std::vector<uint8_t> hangar = ReadAll(temp.path() / "hangar.dts");
  std::unique_ptr<QVShape> h(ParseShapeFile(hangar.data(), hangar.size()));
  auto* bsp = dynamic_cast<QVBSPPart*>(h->parts[0]);
  ASSERT_NE(bsp, nullptr);
  EXPECT_EQ(bsp->nodeCount, 2);
  EXPECT_EQ(bsp->nodes[0].front, 1);
  // A plain number leads to another node and one with the kBspChild bit to a part: the first
  // node's front is node 1, its back is child 2.
  EXPECT_EQ(bsp->nodes[0].back, kBspChild | 2);
  const std::vector<uint8_t> sock = ReadAll(temp.path() / "windsock.dts");
  std::unique_ptr<QVShape> w(ParseShapeFile(sock.data(), sock.size()));
  // An assertion, because the lines below go on to the part that plays the sequence.
  ASSERT_EQ(w->fnSequences, 1);
  EXPECT_NE(dynamic_cast<QVCellAnimPart*>(w->parts[0]), nullptr);
  auto* sprite = dynamic_cast<QVBitmapFramePart*>(w->parts[2]);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->scale, 0.25f);
  EXPECT_EQ(sprite->squishRotate, 1);
  const std::vector<uint8_t> marker = ReadAll(temp.path() / "marker.dts");
  EXPECT_EQ(marker[0], 100);  // the old chunk
  std::unique_ptr<QVShape> m(ParseShapeFile(marker.data(), marker.size()));
  EXPECT_EQ(m->fRadius, 24.0f);
  // The marker is in the old form, yet the coefficient of 0.25 checked below must survive;
  // rounding to a whole number would lose it.
  auto* inner = dynamic_cast<QVBSPPart*>(m->parts[1]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->nodes[0].coefficient, 0.25f);  // the BSP keeps its float form
}

TEST_F(ShapeSourceTest, MalformedTreesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"null id=1\n", "1: a shape file starts with its shape line"},
      {"shape\n   null\n", "2: indent by two blanks a level"},
      {"shape\n    null\n", "2: indented deeper than its parent allows"},
      {"shape\n  wheel\n", "2: unknown part \"wheel\""},
      {"shape\n  null colour=3\n", "2: no key \"colour\" here"},
      {"shape\n  null radius=x\n", "2: a bad value for radius"},
      {"shape\n  null\n    null\n", "3: only lists, shapes, detail, cell and bsp parts hold parts"},
      {"shape\n  node 1,0,0 0 c0 c1\n", "2: nodes belong under a bsp"},
      {"shape\n  bsp\n    node 1,0 0 c0 c1\n", "3: a node is"},
      {"shape\n  detail sizes=1,2\n    null\n", "3: detail part 0 needs one size per child"},
      {"shape\nshape\n", "2: one shape a file"},
  };
  // Each source has one fault. Lines count from 1, so a fault in the line under "shape" is
  // reported as 2.
  for (const Case& c : cases) {
    std::string error;
    bool old = false;
    EXPECT_EQ(datakit::ParseShapeSource(c.text, &old, &error), nullptr) << c.text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The expected text may therefore stop early, as "3: a node is" does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
  // A tree the reader would refuse is not written.
  const fs::path source = temp.path() / "bad.txt";
  // The cells name 0 and 3 but there is a single child, so the text is well formed and the refusal
  // comes later, when the compiled shape is checked.
  std::ofstream(source) << "shape\n  cell cells=0,3\n    null\n";
  std::string error;
  EXPECT_FALSE(datakit::CompileShape(source, temp.path() / "bad.dts", &error));
  EXPECT_NE(error.find("not one the game can read"), std::string::npos) << error;
  // A failed compile must leave no output file behind.
  EXPECT_FALSE(fs::exists(temp.path() / "bad.dts"));
}

}  // namespace
