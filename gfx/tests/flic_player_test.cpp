#include "gfx/flic_player.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "services/little_endian.h"
#include "datakit/flic_writer.h"

namespace {

using datakit::FlicFrame;

// The bytes as an open file that needs no folder.
class MemFile {
 public:
  explicit MemFile(const std::vector<uint8_t>& bytes) : fd_(memfd_create("flic", 0)) {
    if (!bytes.empty()) {
      EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
  }
  ~MemFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

constexpr int32_t kW = 32, kH = 24;

std::vector<uint8_t> Greys() {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(i);
  return rgb;
}

// Frame k: a striped field with a square that moves one step per frame; odd frames change colours.
std::vector<FlicFrame> MovingSquare(int count) {
  std::vector<FlicFrame> frames(count);
  for (int k = 0; k < count; ++k) {
    frames[k].pixels.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inSquare = x >= 2 * k && x < 2 * k + 6 && y >= k && y < k + 6;
        frames[k].pixels[y * kW + x] = static_cast<uint8_t>(inSquare ? 200 + k : (x / 4 + y) % 7);
      }
    if (k == 0) frames[k].rgb = Greys();
    if (k == 3) {
      frames[k].rgb = Greys();
      frames[k].rgb[0] = 99;
    }
  }
  return frames;
}

struct Player {
  explicit Player(const std::vector<uint8_t>& file, bool mapped = true) : memFile(file), pixels(kW * kH, 0xEE) {
    player.SetDestination(pixels.data(), kW, kW, kH);
    opened = mapped ? player.OpenMapped(memFile.fd()) : player.OpenLoaded(memFile.fd());
  }
  std::vector<int32_t> Events() {
    std::vector<int32_t> codes;
    player.ResetEvents();
    for (FlicEvent e = player.NextEvent(); e.code != kFlicEventEnd; e = player.NextEvent()) codes.push_back(e.code);
    return codes;
  }
  MemFile memFile;
  std::vector<uint8_t> pixels;
  FlicPlayer player;
  int32_t opened = 0;
};

class FlicPlayback : public ::testing::TestWithParam<bool> {};

TEST_P(FlicPlayback, DecodesEveryFrameThenFinishesOrLoopsThroughTheRingFrame) {
  const auto frames = MovingSquare(10);
  const auto file = datakit::EncodeFlic(kW, kH, 70, frames);
  {
    Player p(file, GetParam());
    ASSERT_EQ(p.opened, 1);
    EXPECT_EQ(p.player.Start(1), 10);
    for (int k = 0; k < 10; ++k) {
      ASSERT_TRUE(p.player.Advance(0));
      EXPECT_EQ(p.pixels, frames[k].pixels) << "frame " << k + 1;
      EXPECT_EQ(p.Events().front(), k == 0 || k == 3 ? kFlicEventPalette : kFlicEventFrame);
    }
    EXPECT_EQ(p.player.palette.entries[0].red, 99);
    ASSERT_TRUE(p.player.Advance(0));  // the 11th advance
    EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
    EXPECT_NE(p.player.flags & kFlicFinished, 0);
    EXPECT_TRUE(p.player.Advance(0));  // nothing more happens
    EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
    EXPECT_EQ(p.player.frameNumber, 10);
  }
  Player p(file, GetParam());
  p.player.loop = 1;
  p.player.Start(0);
  for (int k = 0; k < 11; ++k) ASSERT_TRUE(p.player.Advance(0));
  EXPECT_EQ(p.pixels, frames[0].pixels);  // the ring frame
  EXPECT_EQ(p.player.palette.entries[0].red, 0);
  ASSERT_TRUE(p.player.Advance(0));
  EXPECT_EQ(p.player.frameNumber, 2);
  EXPECT_EQ(p.pixels, frames[1].pixels);
  for (int k = 2; k < 10; ++k) ASSERT_TRUE(p.player.Advance(0));
  EXPECT_EQ(p.pixels, frames[9].pixels);
  EXPECT_EQ(p.player.flags & kFlicFinished, 0);
}

INSTANTIATE_TEST_SUITE_P(MappedAndLoaded, FlicPlayback, ::testing::Bool());

TEST(FlicPlayer, PacesFramesByTheDelayAndDropsTheExcess) {
  Player p(datakit::EncodeFlic(kW, kH, 70, MovingSquare(5)));
  p.player.Start(0);
  p.player.Advance(50);
  EXPECT_EQ(p.player.frameNumber, 0);
  EXPECT_EQ(p.player.elapsed, 50);
  p.player.Advance(100);  // elapsed 100 > 70
  EXPECT_EQ(p.player.frameNumber, 1);
  EXPECT_EQ(p.player.elapsed, 0);
  p.player.Advance(1000);  // a slow caller still gets one frame
  EXPECT_EQ(p.player.frameNumber, 2);
  p.player.Advance(1050);
  EXPECT_EQ(p.player.frameNumber, 2);
  p.player.Advance(0);  // at once
  EXPECT_EQ(p.player.frameNumber, 3);
}

TEST(FlicPlayer, PauseStepResumeAndStop) {
  Player p(datakit::EncodeFlic(kW, kH, 10, MovingSquare(5)));
  p.player.Start(0);
  p.player.flags |= kFlicPaused;
  p.player.Advance(0);
  EXPECT_EQ(p.player.frameNumber, 0);
  p.player.flags |= kFlicStep;
  p.player.Advance(0);
  EXPECT_EQ(p.player.frameNumber, 1);
  EXPECT_EQ(p.player.flags & kFlicStep, 0);
  p.player.Resume(500);
  EXPECT_EQ(p.player.lastTime, 500);
  p.player.Advance(520);
  EXPECT_EQ(p.player.frameNumber, 2);
  p.player.flags |= kFlicOwner;
  p.player.Stop();
  EXPECT_EQ(p.player.flags & (kFlicPlaying | kFlicOwner), 0);
  EXPECT_NE(p.player.flags & kFlicFinished, 0);
  EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
  EXPECT_EQ(p.player.Start(0), 5);
  p.player.Close();
  EXPECT_EQ(p.player.Start(0), 0);
}

std::vector<uint8_t> OneFrameFile(const std::vector<std::vector<uint8_t>>& subs) {
  return datakit::FlicFile(kW, kH, 0, 1, {datakit::FlicFrameChunk(subs)});
}

TEST(FlicPlayer, ColourChunksSkipAndScale) {
  std::vector<uint8_t> data;
  AppendLe16(data, 2);
  data.push_back(0);
  data.push_back(16);
  for (int i = 0; i < 48; ++i) data.push_back(63);
  data.push_back(16);
  data.push_back(16);
  for (int i = 0; i < 48; ++i) data.push_back(10);
  Player p(OneFrameFile({datakit::FlicSubChunk(11, data)}));
  for (auto& e : p.player.palette.entries) e = {1, 1, 1, 7};
  p.player.Start(0);
  ASSERT_TRUE(p.player.Advance(0));
  EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventPalette});
  for (int i = 0; i < 64; ++i) {
    const GFXPaletteEntry& e = p.player.palette.entries[i];
    const int want = i < 16 ? 252 : i >= 32 && i < 48 ? 40 : 1;
    EXPECT_EQ(e.red, want) << i;
    EXPECT_EQ(e.blue, want) << i;
    EXPECT_EQ(e.flags, 7) << i;
  }
}

TEST(FlicPlayer, BlackCopyAndByteDeltaChunks) {
  std::vector<uint8_t> copy(kW * kH);
  for (size_t i = 0; i < copy.size(); ++i) copy[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> delta;
  AppendLe16(delta, 2);  // skip two lines
  AppendLe16(delta, 1);  // one line
  delta.insert(delta.end(), {2, 3, 2, 9, 8, 1, 0xFD, 5});  // 2 packets: copy 2 at x 3; repeat 5 x3 at x 6
  // The copy chunk is followed by two bytes its size leaves out.
  auto copyChunk = datakit::FlicSubChunk(16, copy);
  copyChunk.insert(copyChunk.end(), {0, 0});
  Player p(OneFrameFile({datakit::FlicSubChunk(13, {}), copyChunk, datakit::FlicSubChunk(12, delta)}));
  p.player.Start(0);
  ASSERT_TRUE(p.player.Advance(0));
  std::vector<uint8_t> want = copy;
  want[2 * kW + 3] = 9;
  want[2 * kW + 4] = 8;
  for (int x = 6; x < 9; ++x) want[2 * kW + x] = 5;
  EXPECT_EQ(p.pixels, want);
  EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFrame});
}

std::vector<uint8_t> WithLe32(std::vector<uint8_t> f, size_t at, uint32_t v) {
  StoreLe32(f.data() + at, v);
  return f;
}

TEST(FlicPlayer, RefusesFilesWhoseHeaderDoesNotFit) {
  const auto good = datakit::EncodeFlic(kW, kH, 10, MovingSquare(2));
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {1, 2, 3},
      WithLe32(good, 0, static_cast<uint32_t>(good.size() + 1)),  // longer than the file
      WithLe32(good, 0, 100),                                     // shorter than a header
  };
  for (const auto& b : bad) {
    Player mapped(b, true), loaded(b, false);
    EXPECT_EQ(mapped.opened, 0);
    EXPECT_EQ(loaded.opened, 0);
    EXPECT_FALSE(mapped.player.IsOpen());
    EXPECT_EQ(mapped.player.Start(0), 0);
  }
}

TEST(FlicPlayer, DamagedFramesStopWithAnErrorResult) {
  const auto good = datakit::EncodeFlic(kW, kH, 10, MovingSquare(3));
  const uint32_t first = LoadLe32(good.data() + 80);
  std::vector<uint8_t> runPastRow;  // a repeat that runs off the end of its row
  for (int y = 0; y < kH; ++y) runPastRow.insert(runPastRow.end(), {0, 40, 1});
  std::vector<uint8_t> skipPastBottom;
  AppendLe16(skipPastBottom, 1);
  AppendLe16(skipPastBottom, static_cast<uint16_t>(0x10000 - kH));  // skip every line, then draw
  AppendLe16(skipPastBottom, 0);
  std::vector<uint8_t> colourOverflow;
  AppendLe16(colourOverflow, 1);
  colourOverflow.insert(colourOverflow.end(), {250, 10});
  colourOverflow.resize(colourOverflow.size() + 30);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"frame offset outside the file", WithLe32(good, 80, static_cast<uint32_t>(good.size()))},
      {"frame size past the end", WithLe32(good, first, static_cast<uint32_t>(good.size()))},
      {"frame size zero", WithLe32(good, first, 0)},
      {"sub-chunk size zero", WithLe32(good, first + 16, 0)},
      {"sub-chunk past its frame", WithLe32(good, first + 16, 0x7FFFFFFF)},
      {"byte run past its row", OneFrameFile({datakit::FlicSubChunk(15, runPastRow)})},
      {"byte run short of its data", OneFrameFile({datakit::FlicSubChunk(15, {0, 2})})},
      {"delta below the last line", OneFrameFile({datakit::FlicSubChunk(7, skipPastBottom)})},
      {"colours past entry 255", OneFrameFile({datakit::FlicSubChunk(4, colourOverflow)})},
      {"copy without its padding", OneFrameFile({datakit::FlicSubChunk(16, std::vector<uint8_t>(kW * kH))})},
  };
  for (const auto& [what, bytes] : cases) {
    Player p(bytes);
    ASSERT_EQ(p.opened, 1) << what;
    p.player.Start(0);
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i) ok = p.player.Advance(0);
    EXPECT_FALSE(ok) << what;
    EXPECT_TRUE(p.player.Damaged()) << what;
    const auto events = p.Events();
    EXPECT_FALSE(events.empty()) << what;
    if (!events.empty()) {
      EXPECT_EQ(events.back(), kFlicEventFinished) << what;
    }
    EXPECT_FALSE(p.player.Advance(0)) << what;  // stays stopped
  }
}

// A refused frame changes nothing: the picture and the colours stay those of the frame before.
TEST(FlicPlayer, EachRefusalKeepsTheFrameBefore) {
  auto le16 = [](std::vector<uint8_t> bytes, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) AppendLe16(bytes, w);
    return bytes;
  };
  auto bytes = [](std::vector<uint8_t> head, size_t fill, uint8_t value) {
    head.insert(head.end(), fill, value);
    return head;
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using datakit::FlicSubChunk;
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;  // after a good colour chunk and a black chunk in frame 2
  };
  const std::vector<Case> cases = {
      {"256-level colours past entry 255", FlicSubChunk(4, cat(le16({}, {1}), {250, 10}))},
      {"64-level colours short of their triples", FlicSubChunk(11, cat(le16({}, {1}), {0, 2, 1, 2, 3}))},
      {"word delta: a copy past the width", FlicSubChunk(7, cat(le16({}, {1, 1}), {30, 2, 1, 2, 3, 4}))},
      {"word delta: a repeat past the width", FlicSubChunk(7, cat(le16({}, {1, 1}), {28, 0xFD, 5, 6}))},
      {"word delta: a skip past the height", FlicSubChunk(7, le16({}, {1, 0x10000 - kH, 0}))},
      {"word delta: a last pixel below the last line", FlicSubChunk(7, le16({}, {1, 0x10000 - kH, 0x8005}))},
      {"word delta: short of its packets", FlicSubChunk(7, cat(le16({}, {1, 2}), {0, 1, 7, 7}))},
      {"byte delta: a copy past the width", FlicSubChunk(12, cat(le16({}, {0, 1}), {1, 30, 3, 1, 2, 3}))},
      {"byte delta: a repeat past the width", FlicSubChunk(12, cat(le16({}, {0, 1}), {1, 30, 0xFD, 4}))},
      {"byte delta: lines past the height", FlicSubChunk(12, cat(le16({}, {kH - 1, 2}), {0, 0}))},
      {"byte delta: short of its lines", FlicSubChunk(12, cat(le16({}, {0, 3}), {0}))},
      {"byte run: a repeat past its row", FlicSubChunk(15, {0, 40, 1})},
      {"byte run: a copy past its row", FlicSubChunk(15, bytes({0, 0xD8}, 40, 3))},
      {"byte run: short of its rows", FlicSubChunk(15, {0, 32, 7})},
      {"copy: short of the picture", cat(FlicSubChunk(16, bytes({}, kW * kH - 2, 9)), {0, 0})},
      {"copy: without its padding", FlicSubChunk(16, bytes({}, kW * kH, 9))},
  };
  // Frame 1: grey colours and a picture; frame 2 recolours and blackens it, then meets the damage.
  std::vector<uint8_t> picture(kW * kH);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(40 + i % 13);
  const auto frame1 = datakit::FlicFrameChunk(
      {FlicSubChunk(4, datakit::FlicColourData(Greys())), cat(FlicSubChunk(16, picture), {0, 0})});
  std::vector<uint8_t> reds(768, 0);
  for (int i = 0; i < 256; ++i) reds[3 * i] = 255;
  const auto recolour = FlicSubChunk(4, datakit::FlicColourData(reds));
  const auto black = FlicSubChunk(13, {});
  auto check = [&](const char* what, const std::vector<uint8_t>& file) {
    SCOPED_TRACE(what);
    Player p(file);
    ASSERT_EQ(p.opened, 1);
    p.player.Start(0);
    ASSERT_TRUE(p.player.Advance(0));
    ASSERT_EQ(p.pixels, picture);
    EXPECT_FALSE(p.player.Advance(0));
    EXPECT_TRUE(p.player.Damaged());
    EXPECT_EQ(p.pixels, picture);
    for (int i = 0; i < 256; ++i) {
      const GFXPaletteEntry& e = p.player.palette.entries[i];
      ASSERT_TRUE(e.red == i && e.green == i && e.blue == i) << "entry " << i;
    }
    EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
  };
  for (const Case& c : cases)
    check(c.what, datakit::FlicFile(kW, kH, 0, 2, {frame1, datakit::FlicFrameChunk({recolour, black, c.chunk})}));

  // Damage in the frame's own bounds: a sub-chunk longer than the frame, a frame longer than the
  // file, more sub-chunks than the frame holds.
  const auto frame2 = datakit::FlicFrameChunk({recolour, black, FlicSubChunk(13, {})});
  const size_t at = FlicPlayer::kHeaderSize + frame1.size();  // frame 2 in the file
  const size_t third = at + 16 + recolour.size() + black.size();
  const auto good = datakit::FlicFile(kW, kH, 0, 2, {frame1, frame2});
  auto patched32 = [&](size_t offset, uint32_t v) { return WithLe32(good, offset, v); };
  auto patched16 = [&](size_t offset, uint16_t v) {
    std::vector<uint8_t> f = good;
    f[offset] = static_cast<uint8_t>(v);
    f[offset + 1] = static_cast<uint8_t>(v >> 8);
    return f;
  };
  check("a sub-chunk longer than its frame", patched32(third, 0x1000));
  check("a frame longer than the file", patched32(at, static_cast<uint32_t>(good.size())));
  check("more sub-chunks than the frame holds", patched16(at + 6, 4));
}

TEST(FlicPlayer, FramesLargerThanTheDestinationAreDamage) {
  const auto file = datakit::EncodeFlic(kW, kH, 10, MovingSquare(2));
  MemFile f(file);
  std::vector<uint8_t> small(kW * (kH - 1));
  FlicPlayer player;
  player.SetDestination(small.data(), kW, kW, kH - 1);
  ASSERT_EQ(player.OpenMapped(f.fd()), 1);
  player.Start(0);
  EXPECT_FALSE(player.Advance(0));
  FlicPlayer unset;
  ASSERT_EQ(unset.OpenLoaded(f.fd()), 1);
  unset.Start(0);
  EXPECT_FALSE(unset.Advance(0));
}

}  // namespace
