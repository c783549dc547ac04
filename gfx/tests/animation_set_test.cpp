/*
 * Builds small animation files with the encoder, then loads them whole, cut short or altered to
 * pin down what the loader accepts, what it draws and which reason it gives for a refusal. Tests
 * that load by name write the file into a temporary folder beside two small bitmaps; the others
 * feed the bytes through a memory stream. The last tests check the encoded block against its
 * reader and the stream's tag and string helpers on their own.
 */
#include "gfx/animation_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/little_endian.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "gfx/animation_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/tests/surface_fixture.h"
#include "platform/tests/temp_folder.h"

namespace {

using AnimationCommand = anim::Command;
using AnimationFile = anim::File;

// The writer's file; a refusal fails the test with its reason.
std::vector<uint8_t> Encoded(const AnimationFile& f) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(anim::Encode(f, &out, &error)) << error;
  return out;
}

// Two frames: frame 0 draws bitmap id 40 at (1, 2) and id 41 at (5, 0) from origin (2, 1); frame
// 1 draws id 41 at its origin after a command the drawer skips.
AnimationFile TwoFrames(uint16_t version = 1001) {
  // The command list comes to 28 words, and offsets in later tests rest on that: frame 0 holds two
  // draws of six words and its end mark (words 0 to 12), frame 1 a seven-word command, a draw and
  // its end mark (13 to 26), and word 27 ends the list.
  AnimationFile f;
  f.version = version;
  f.frames = {
      {2, 1, 7, 8, {AnimationCommand::Draw(40, 1, 2), AnimationCommand::Draw(41, 5, 0)}},
      {0, 0, 0, 0, {{3, {9, 9, 9, 9, 9, 9}}, AnimationCommand::Draw(41, 0, 0)}},
  };
  f.points = {{1, 2}};
  f.value1 = 11;
  f.value2 = 22;
  f.bitmaps = {{40, "cross.pbm"}, {41, "glow.PAB"}};
  f.leadIn = {'R', 'I', 'F', 'F', 0, 1, 2, 3, 'A', 'N', 'M'};  // a near miss of the tag first
  return f;
}

bool LoadBytes(AnimationSet& set, std::vector<uint8_t> bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  // An empty vector may have a null data(); reserving a byte gives the stream a real pointer for
  // the zero-length cut.
  bytes.reserve(1);
  MemRWStream s(size, bytes.data());
  return set.LoadFromStream(s, size);
}

// The resource search is global state, so it is reset on both sides of each test and pointed at
// this fixture's own folder in between.
class AnimationSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    ResetResourceLocatorForTest();
    SetExtraSearchDir(folder.path().string().c_str());
    // "cross": a 3x3 plus of colour 5 with transparent corners; "glow": 2x1 of colour 9.
    std::unique_ptr<GFXBitmap> cross(GFXBitmap::Create(3, 3, 8));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) cross->Row(y)[x] = (x == 1 || y == 1) ? 5 : 0;
    Save(*cross, "cross.pbm");
    std::unique_ptr<GFXBitmap> glow(GFXBitmap::Create(2, 1, 8));
    glow->Row(0)[0] = glow->Row(0)[1] = 9;
    Save(*glow, "glow.pab");
  }
  void TearDown() override { ResetResourceLocatorForTest(); }
  // A failed assertion here leaves only this helper, not SetUp, which would go on to the next
  // bitmap.
  void Save(const GFXBitmap& b, const std::string& name) {
    ASSERT_TRUE(GFXBitmap::SaveFile(&b, (folder.path() / name).string().c_str(), 0));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Picture(const GFXSurface* s) {
    std::string rows;
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x) rows += surface_fixture::ColourChar(surface_fixture::At(s, x, y));
      rows += '\n';
    }
    return rows;
  }

  TempFolder folder{"animation_set"};
};

TEST_F(AnimationSetTest, LoadsAndDrawsFramesThroughTheSurfacesTable) {
  Write("spin.anm", Encoded(TwoFrames()));
  AnimationSet set;
  ASSERT_TRUE(set.Load("spin.anm"));
  EXPECT_EQ(set.FrameCount(), 2);
  EXPECT_EQ(set.Value1(), 11);
  EXPECT_EQ(set.Value2(), 22);
  ASSERT_EQ(set.BitmapCount(), 2);
  EXPECT_EQ(set.Bitmap(0)->Attribute(), GFXBitmap::kTransparent);
  // The list says glow.PAB while the saved file is glow.pab, so finding it must not depend on
  // case.
  EXPECT_EQ(set.Bitmap(1)->Attribute(), GFXBitmap::kTransparent | GFXBitmap::kTranslucent);
  auto s = surface_fixture::MakeSurface(10, 5);
  ClearSurface(s.get(), 1);
  // From origin (2, 1) the cross lands at (3, 3) and the glow at (7, 1). The surface has five
  // rows, so the cross's third row is cut off.
  set.DrawFrame(0, 0, 0, s.get());
  EXPECT_EQ(Picture(s.get()),
            "1111111111\n"
            "1111111991\n"
            "1111111111\n"
            "1111511111\n"
            "1115551111\n");
  ClearSurface(s.get(), 1);
  for (int32_t beyond : {2, 3, -1}) set.DrawFrame(beyond, 0, 0, s.get());
  EXPECT_EQ(Picture(s.get()), "1111111111\n1111111111\n1111111111\n1111111111\n1111111111\n");
  set.Free();
  EXPECT_FALSE(set.IsLoaded());
  set.DrawFrame(0, 0, 0, s.get());
}

TEST_F(AnimationSetTest, VersionsAboveOneThousandAndOneCarryExtraWords) {
  for (uint16_t version : {1001, 1002, 1004}) {
    AnimationSet set;
    ASSERT_TRUE(LoadBytes(set, Encoded(TwoFrames(version)))) << version;
    ASSERT_EQ(set.Frames().size(), 2u);
    EXPECT_EQ(set.Frames()[0].x, 2);
    EXPECT_EQ(set.Frames()[0].value4, 8);
    EXPECT_EQ(set.Frames()[1].firstCommand, 13u);
    EXPECT_EQ(set.Commands()[1], 0);  // id 40 became index 0 (no bitmaps here, the ids still map)
    // Word 7 is the id of the second draw, whose code is word 6.
    EXPECT_EQ(set.Commands()[7], 1);
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(anim::Encode(TwoFrames(1005), &out, &error));
  EXPECT_EQ(error, "ANM: version: is newer than 1004");
}

TEST_F(AnimationSetTest, AFrameIndexTableAndUnknownIdsAndUnsafeNames) {
  AnimationFile f = TwoFrames();
  // Once present, this table stands between frame numbers and records: the set has three frames
  // over two records, and frames 0 and 1 share record 1.
  f.frameIndex = {1, 1, 0};
  f.frames[1].commands = {AnimationCommand::Draw(7, 0, 0), AnimationCommand::Draw(1, 2, 0)};
  f.bitmaps = {{40, "..\\cross.pbm"}, {1, "missing.pbm"}, {41, "glow.pab"}};
  Write("odd.anm", Encoded(f));
  std::vector<std::string> asked;
  static std::vector<std::string>* names;
  names = &asked;
  AnimationSet set;
  // The lambda captures nothing and reaches the list through the static pointer, which must
  // therefore be set before Load calls the hook.
  set.nameHook = [](std::string& name) { names->push_back(name); };
  ASSERT_TRUE(set.Load("odd.anm"));
  EXPECT_EQ(asked, (std::vector<std::string>{"..\\cross.pbm", "missing.pbm", "glow.pab"}));
  EXPECT_EQ(set.FrameCount(), 3);
  EXPECT_EQ(set.Bitmap(0), nullptr);  // a path is not a name beside the animation
  EXPECT_EQ(set.Bitmap(1), nullptr);
  ASSERT_NE(set.Bitmap(2), nullptr);
  auto s = surface_fixture::MakeSurface(6, 1);
  ClearSurface(s.get(), 1);
  // Frame 0 is record 1: unknown id 7 stays 7 (no such index), id 1 became index 1 (not loaded).
  set.DrawFrame(0, 0, 0, s.get());
  EXPECT_EQ(Picture(s.get()), "111111\n");
  set.DrawFrame(2, 0, 0, s.get());  // record 0: index 2 (glow) at (2 + 5, 1): off the surface
  EXPECT_EQ(Picture(s.get()), "111111\n");
  // Record 0's origin (2, 1) shifted by (-6, -1) is (-4, 0), so the glow, drawn 5 to the right,
  // covers columns 1 and 2. The cross, index 0, has no bitmap and is passed over.
  set.DrawFrame(2, -6, -1, s.get());
  EXPECT_EQ(Picture(s.get()), "199111\n");
}

// Takes the bytes by value, so the good file stays intact for the next case and calls can be
// nested to change two words.
std::vector<uint8_t> With16(std::vector<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  return b;
}

TEST_F(AnimationSetTest, FilesThatDoNotHoldTogetherAreRefused) {
  const auto good = Encoded(TwoFrames());
  const size_t anm = TwoFrames().leadIn.size() + 4;  // just after the tag
  // Header words from the tag: value(4) marker(2) version counts A B C D, values.
  const size_t version = anm + 6, countA = anm + 8, countB = anm + 10, countD = anm + 14;
  const size_t records = anm + 20;  // A is 0: the records follow the two values
  const size_t commands = records + 2 * 10 + 4;
  // A name the writer refuses, so that list is made by hand.
  AnimationFile bigTag = TwoFrames();
  bigTag.bitmaps = {{40, "averyverylongname.pbm"}};
  std::vector<uint8_t> refused;
  std::string why;
  EXPECT_FALSE(anim::Encode(bigTag, &refused, &why));
  EXPECT_EQ(why, "TAG: bitmap name: \"averyverylongname.pbm\" is longer than 12 characters");
  // The last 33 bytes are the TAG: chunk: the tag (4), six bytes ahead of the entries, then an id
  // word and a terminated name for each bitmap (2 + 10 and 2 + 9). The tag is kept and the rest
  // rebuilt with one 13-character name, whose terminator is its 14th byte.
  std::vector<uint8_t> longName(good.begin(), good.end() - 33 + 4);
  for (int b : {1, 0, 0, 0, 1, 0, 40, 0}) longName.push_back(static_cast<uint8_t>(b));
  for (char c : std::string("abcdefghi.pbm")) longName.push_back(static_cast<uint8_t>(c));
  longName.push_back(0);
  std::vector<uint8_t> noTag = good;
  noTag[good.size() - 33 + 2] = 'X';  // "TAX:"
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // the refusal names the chunk and the field
  };
  // Counts are changed without adding data, so the 64 KiB case needs the size check to come ahead
  // of any complaint about a short file. With one index entry claimed, the commands are read one
  // word late and the id 40 stands where a code should be. Words 15, 27 and 200 lie inside frame
  // 1's first command, on the list's end mark and past the end.
  const Case cases[] = {
      {"no ANM: tag", std::vector<uint8_t>(good.begin() + static_cast<long>(anm), good.end()), "ANM: no such chunk"},
      {"wrong marker", With16(good, anm + 4, 'T' | 'X' << 8), "ANM: marker: is not \"TB\""},
      {"version above 1004", With16(good, version, 1005), "ANM: version: is newer than 1004"},
      {"a block of 64 KiB", With16(With16(good, countB, 5000), countD, 8000), "ANM: data block: is 64 KiB or more"},
      {"an odd command list", With16(good, countD, 33), "ANM: command bytes: is odd"},
      {"an index table past the records", With16(good, countA, 1), "commands: unknown code 40"},  // all shifts a word
      {"an unknown command code", With16(good, commands + 2 * 6, 9), "commands: unknown code 9"},
      {"a frame that starts past the list", With16(good, records + 8, 200), "first command: "},
      {"a frame that starts at the end mark", With16(good, records + 18, 27), "first command: "},
      {"a frame that starts inside a command", With16(good, records + 18, 15), "first command: "},
      {"no end of the list", With16(good, commands + 2 * 27, 0), "commands: no end mark"},
      {"no TAG: chunk", noTag, "TAG: no such chunk"},
      {"a bitmap name of 13 characters", longName, "TAG: bitmap name: has no end within 13 bytes"},
  };
  for (const auto& [what, bytes, error] : cases) {
    AnimationSet set;
    EXPECT_FALSE(LoadBytes(set, bytes)) << what;
    EXPECT_FALSE(set.IsLoaded()) << what;
    EXPECT_EQ(set.BitmapCount(), 0) << what;
    EXPECT_NE(set.Error().find(error), std::string::npos) << what << ": " << set.Error();
  }
  // Every cut of the file short of its last byte fails.
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    // The range stops at size - 2, so nothing is asserted for a file that lacks just the last
    // name's terminator.
    AnimationSet set;
    EXPECT_FALSE(LoadBytes(set, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << n;
  }
  AnimationSet set;
  EXPECT_TRUE(LoadBytes(set, good));
}

TEST(AnimationFile, TheBlockRoundTripsUpToItsSixtyFourKibibyteLimit) {
  struct Case {
    uint16_t version;
    bool frame;
    size_t points;  // without a frame, 28 + 4 x points + 2 (the list's end mark) must stay under 65536
    bool fits;
  };
  // 16376 points make 28 + 65504 + 2 = 65534 bytes, the largest that fits; one more point makes
  // 65538. A point adds four bytes, so no size falls in between.
  const Case cases[] = {{1001, true, 0, true}, {1004, true, 3, true}, {1001, false, 16376, true}, {1004, false, 16377, false}};
  for (const Case& c : cases) {
    AnimationFile f;
    f.version = c.version;
    f.value1 = 0xFFFF;
    f.value2 = 7;
    if (c.frame) f.frames = {{-32768, 32767, 1, 2, {AnimationCommand::Draw(9, -1, 1)}}};
    // The second half is the complement of the index, so a dropped or shifted point shows up in
    // the last one: 16375 pairs with 49160.
    for (size_t i = 0; i < c.points; ++i) f.points.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(~i)});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(anim::Encode(f, &bytes, &error), c.fits) << c.points << ": " << error;
    if (!c.fits) {
      EXPECT_EQ(error, "ANM: data block: is 64 KiB or more");
      continue;
    }
    anim::Block b;
    // There is no lead-in here, so the four bytes skipped are the tag itself; ReadRecord begins
    // after it.
    ASSERT_TRUE(ReadRecord(bytes.data() + 4, bytes.size() - 4, b)) << c.points;
    EXPECT_EQ(b.version, c.version);
    EXPECT_EQ(b.value1, 0xFFFF);
    EXPECT_EQ(b.value2, 7);
    if (c.frame) {
      ASSERT_EQ(b.records.size(), 1u);
      EXPECT_EQ(b.records[0].x, -32768);
      EXPECT_EQ(b.records[0].y, 32767);
      EXPECT_EQ(b.records[0].value4, 2);
      EXPECT_EQ(b.records[0].firstCommand, 0);
      // Draw (code and five words), the frame's end mark, the list's end mark.
      EXPECT_EQ(b.commands, (std::vector<uint16_t>{2, 9, 0, 0xFFFF, 1, 0, 0, 1}));
    } else {
      EXPECT_TRUE(b.records.empty());
      EXPECT_EQ(b.commands, std::vector<uint16_t>{1});
    }
    ASSERT_EQ(b.points.size(), c.points);
    if (c.points > 0) {
      EXPECT_EQ(b.points.back().a, static_cast<uint16_t>(c.points - 1));
      EXPECT_EQ(b.points.back().b, static_cast<uint16_t>(~(c.points - 1)));
    }
  }
}

TEST_F(AnimationSetTest, TagSearchKeepsThePositionAndStringsStayTerminated) {
  std::vector<uint8_t> bytes = {'x', 'T', 'A', 'G', 'T', 'A', 'G', ':', 'a', 'b', 'c', 0, 'd', 'e'};
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  s.SetPosition(3);
  // Position 3 is the G of the first TAG, the one without a colon. The result 8 is the offset just
  // past the match at 4 to 7, not its start.
  EXPECT_EQ(FindStreamTag(s, "TAG:", static_cast<int32_t>(bytes.size())), 8);
  EXPECT_EQ(s.GetPosition(), 3);
  EXPECT_EQ(FindStreamTag(s, "TAGX", static_cast<int32_t>(bytes.size())), -1);
  EXPECT_EQ(FindStreamTag(s, std::string(128, 'a').c_str(), static_cast<int32_t>(bytes.size())), -1);
  // A tag across the search's block edge is still found.
  std::vector<uint8_t> big(9000, 'z');
  std::copy_n("ANM:", 4, big.begin() + 4094);
  MemRWStream b(static_cast<int32_t>(big.size()), big.data());
  EXPECT_EQ(FindStreamTag(b, "ANM:", static_cast<int32_t>(big.size())), 4098);
  s.SetPosition(8);
  char name[4];
  EXPECT_FALSE(ReadStreamString(s, name, 3));  // "abc" does not end within three bytes
  // Even on failure the buffer is terminated: the last of the three places goes to the zero, so
  // the c is lost.
  EXPECT_STREQ(name, "ab");
  s.SetPosition(9);
  EXPECT_TRUE(ReadStreamString(s, name, 4));
  EXPECT_STREQ(name, "bc");
}

}  // namespace
