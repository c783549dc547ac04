/*
 * Checks FLIC playback and writing on files built in memory. Frames made by a helper go through
 * the writer, or chunks are assembled by hand; the bytes land in an anonymous file, and a player
 * opens its descriptor and draws into a caller-supplied buffer. The playback tests keep one order:
 * set the destination, open, start, then advance frame by frame, comparing pixels, palette, frame
 * number and events with what went in. Damaged input is made by patching good bytes or by writing
 * chunk data that overruns, and the tests expect a refusal that ends playback.
 */
#include "gfx/flic_player.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "services/little_endian.h"
#include "gfx/flic_file.h"

namespace {

// The writer's file; a refusal fails the test with its reason.
std::vector<uint8_t> EncodedFlic(int32_t w, int32_t h, int32_t delay, const std::vector<flic::Frame>& frames) {
  // A function that returns a value cannot use ASSERT, so a refusal is recorded with EXPECT and
  // the test runs on with whatever the writer left in out.
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(flic::Encode(w, h, delay, frames, &out, &error)) << error;
  return out;
}

using flic::Frame;

// The bytes as an open file that needs no folder.
class MemFile {
 public:
  explicit MemFile(const std::vector<uint8_t>& bytes) : fd_(memfd_create("flic", 0)) {
    // An empty vector skips the write and leaves a file of length zero, which the refusal tests
    // need. After a write the descriptor's offset stands at the end of the data, so a player that
    // reads cannot count on starting at byte 0.
    if (!bytes.empty()) {
      EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
  }
  ~MemFile() { close(fd_); }
  // The descriptor is only lent: it is closed with this object, which must therefore outlive the
  // opening calls made on it.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The width must be even or the writer refuses it. 32 * 24 gives 768 pixels, which happens to
// equal the 768 bytes of a palette, so the two sizes are easily confused in messages.
constexpr int32_t kW = 32, kH = 24;

// Entry i is the grey (i, i, i), so a palette entry can be checked against its own index.
std::vector<uint8_t> Greys() {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(i);
  return rgb;
}

// Frame k: a striped field with a square that moves one step per frame; odd frames change colours.
std::vector<Frame> MovingSquare(int count) {
  std::vector<Frame> frames(count);
  for (int k = 0; k < count; ++k) {
    frames[k].pixels.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The square is 6 by 6 with its corner at (2k, k). For k = 9 it covers x 18 to 23 and y 9
        // to 14, still inside the 32 by 24 field; it would first be cut off at k = 14. The
        // background does not depend on k, so successive frames differ only around the square.
        const bool inSquare = x >= 2 * k && x < 2 * k + 6 && y >= k && y < k + 6;
        frames[k].pixels[y * kW + x] = static_cast<uint8_t>(inSquare ? 200 + k : (x / 4 + y) % 7);
      }
    // An empty rgb means the frame brings no colours. Frames 0 and 3 alone carry a palette, and
    // the second differs from the first just in the red of entry 0, so that one value tells which
    // palette is in force.
    if (k == 0) frames[k].rgb = Greys();
    if (k == 3) {
      frames[k].rgb = Greys();
      frames[k].rgb[0] = 99;
    }
  }
  return frames;
}

// Bundles file, picture buffer and player. Members are destroyed in reverse order, so the player
// goes before the pixels it draws into and before the descriptor is closed; keep that declaration
// order. The 0xEE fill is a value MovingSquare does not produce for the counts used here, so an
// undrawn pixel shows up in a comparison.
struct Player {
  explicit Player(const std::vector<uint8_t>& file, bool mapped = true) : memFile(file), pixels(kW * kH, 0xEE) {
    player.SetDestination(pixels.data(), kW, kW, kH);
    opened = mapped ? player.OpenMapped(memFile.fd()) : player.OpenLoaded(memFile.fd());
  }
  // Rewinds before reading, so codes still pending are listed from the first one. kFlicEventEnd
  // terminates the list and is not included.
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

// The parameter chooses the way of opening: true maps the file, false loads it. Both must play
// alike.
class FlicPlayback : public ::testing::TestWithParam<bool> {};

// Plays ten frames twice. Without loop, the advance after the last frame finishes playback; with
// loop, it decodes the extra ring frame, which turns the last picture back into the first.
TEST_P(FlicPlayback, DecodesEveryFrameThenFinishesOrLoopsThroughTheRingFrame) {
  const auto frames = MovingSquare(10);
  const auto file = EncodedFlic(kW, kH, 70, frames);
  {
    Player p(file, GetParam());
    ASSERT_EQ(p.opened, 1);
    EXPECT_EQ(p.player.Start(1), 10);
    for (int k = 0; k < 10; ++k) {
      // A time of 0 asks for the next frame at once, so the file's delay of 70 plays no part here.
      ASSERT_TRUE(p.player.Advance(0));
      EXPECT_EQ(p.pixels, frames[k].pixels) << "frame " << k + 1;
      // Just the first event is compared: a frame that brings colours must announce the palette
      // ahead of anything else. front() needs at least one event.
      EXPECT_EQ(p.Events().front(), k == 0 || k == 3 ? kFlicEventPalette : kFlicEventFrame);
    }
    // The colours of frame 3 last to the end, because later frames bring none.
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
  // The ring frame has to restore the colours as well as the pixels: entry 0 had become 99 at
  // frame 3 and must be 0 again.
  EXPECT_EQ(p.player.palette.entries[0].red, 0);
  ASSERT_TRUE(p.player.Advance(0));
  // The ring frame already counted as frame 1, so the next advance shows frame 2 and the first
  // picture is not decoded a second time.
  EXPECT_EQ(p.player.frameNumber, 2);
  EXPECT_EQ(p.pixels, frames[1].pixels);
  for (int k = 2; k < 10; ++k) ASSERT_TRUE(p.player.Advance(0));
  EXPECT_EQ(p.pixels, frames[9].pixels);
  EXPECT_EQ(p.player.flags & kFlicFinished, 0);
}

INSTANTIATE_TEST_SUITE_P(MappedAndLoaded, FlicPlayback, ::testing::Bool());

// The times are absolute and the player adds up the differences. With a delay of 70, time 50 gives
// elapsed 50 and no frame; time 100 gives 100, which shows one frame and resets elapsed to 0, so
// the surplus 30 is not carried over.
TEST(FlicPlayer, PacesFramesByTheDelayAndDropsTheExcess) {
  Player p(EncodedFlic(kW, kH, 70, MovingSquare(5)));
  p.player.Start(0);
  p.player.Advance(50);
  EXPECT_EQ(p.player.frameNumber, 0);
  EXPECT_EQ(p.player.elapsed, 50);
  p.player.Advance(100);  // elapsed 100 > 70
  EXPECT_EQ(p.player.frameNumber, 1);
  EXPECT_EQ(p.player.elapsed, 0);
  p.player.Advance(1000);  // a slow caller still gets one frame
  EXPECT_EQ(p.player.frameNumber, 2);
  // Only 50 have passed since time 1000, below the delay of 70. Had the surplus of the long gap
  // been kept, a frame would appear here.
  p.player.Advance(1050);
  EXPECT_EQ(p.player.frameNumber, 2);
  p.player.Advance(0);  // at once
  EXPECT_EQ(p.player.frameNumber, 3);
}

// Pausing holds back even an advance at time 0. The step flag lets a single frame through and is
// cleared by it.
TEST(FlicPlayer, PauseStepResumeAndStop) {
  Player p(EncodedFlic(kW, kH, 10, MovingSquare(5)));
  p.player.Start(0);
  p.player.flags |= kFlicPaused;
  p.player.Advance(0);
  EXPECT_EQ(p.player.frameNumber, 0);
  p.player.flags |= kFlicStep;
  p.player.Advance(0);
  EXPECT_EQ(p.player.frameNumber, 1);
  EXPECT_EQ(p.player.flags & kFlicStep, 0);
  // Resume moves lastTime to 500, so the time spent paused does not count. The advance at 520 then
  // sees 20, more than the delay of 10, and shows the next frame.
  p.player.Resume(500);
  EXPECT_EQ(p.player.lastTime, 500);
  p.player.Advance(520);
  EXPECT_EQ(p.player.frameNumber, 2);
  p.player.flags |= kFlicOwner;
  p.player.Stop();
  EXPECT_EQ(p.player.flags & (kFlicPlaying | kFlicOwner), 0);
  EXPECT_NE(p.player.flags & kFlicFinished, 0);
  EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
  // Stop leaves the file open, so Start works again and returns the frame count; after Close it
  // returns 0.
  EXPECT_EQ(p.player.Start(0), 5);
  p.player.Close();
  EXPECT_EQ(p.player.Start(0), 0);
}

// The file declares one frame and holds one frame chunk, with no ring frame behind it, so tests
// can hand the player sub-chunks the writer would not produce.
std::vector<uint8_t> OneFrameFile(const std::vector<std::vector<uint8_t>>& subs) {
  return flic::File(kW, kH, 0, 1, {flic::FrameChunk(subs)});
}

// Type 11 holds colours of 64 levels, which the player multiplies by 4: 63 becomes 252 and 10
// becomes 40. A packet's skip counts from the end of the previous packet, so the second one starts
// at 16 + 16 = 32 and fills entries 32 to 47.
TEST(FlicPlayer, ColourChunksSkipAndScale) {
  std::vector<uint8_t> data;
  AppendLe16(data, 2);
  data.push_back(0);
  data.push_back(16);
  for (int i = 0; i < 48; ++i) data.push_back(63);
  data.push_back(16);
  data.push_back(16);
  for (int i = 0; i < 48; ++i) data.push_back(10);
  Player p(OneFrameFile({flic::SubChunk(11, data)}));
  // Marks the entries beforehand, so the check can tell skipped ones, which keep 1, from written
  // ones. The flags value 7 must survive in both, since a colour chunk sets just red, green and
  // blue.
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
  // In a byte delta a positive count copies and a negative one repeats. The first packet skips to
  // x 3 and ends at x 5; the second skips 1 to x 6, and 0xFD is -3, so the value 5 fills x 6 to 8.
  delta.insert(delta.end(), {2, 3, 2, 9, 8, 1, 0xFD, 5});  // 2 packets: copy 2 at x 3; repeat 5 x3 at x 6
  // The copy chunk is followed by two bytes its size leaves out.
  auto copyChunk = flic::SubChunk(16, copy);
  // The player steps over these two bytes to reach the delta chunk, and a copy chunk lacking them
  // is refused as damage.
  copyChunk.insert(copyChunk.end(), {0, 0});
  Player p(OneFrameFile({flic::SubChunk(13, {}), copyChunk, flic::SubChunk(12, delta)}));
  p.player.Start(0);
  ASSERT_TRUE(p.player.Advance(0));
  std::vector<uint8_t> want = copy;
  want[2 * kW + 3] = 9;
  want[2 * kW + 4] = 8;
  for (int x = 6; x < 9; ++x) want[2 * kW + x] = 5;
  EXPECT_EQ(p.pixels, want);
  EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFrame});
}

// Takes the bytes by value, so the caller's good file stays intact and can be patched again for
// the next case. The four bytes at the offset must lie inside the vector.
std::vector<uint8_t> WithLe32(std::vector<uint8_t> f, size_t at, uint32_t v) {
  StoreLe32(f.data() + at, v);
  return f;
}

// A header that does not fit is refused on opening, in both modes; the player then is not open and
// Start returns 0. Damage behind the header shows up later, in Advance.
TEST(FlicPlayer, RefusesFilesWhoseHeaderDoesNotFit) {
  const auto good = EncodedFlic(kW, kH, 10, MovingSquare(2));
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
  const auto good = EncodedFlic(kW, kH, 10, MovingSquare(3));
  // The header keeps the offset of the first frame at byte 80. That offset is the frame's own size
  // field, and 16 bytes on, past the frame header, lies the size field of its first sub-chunk,
  // here the colour chunk of type 4.
  const uint32_t first = LoadLe32(good.data() + 80);
  std::vector<uint8_t> runPastRow;  // a repeat that runs off the end of its row
  for (int y = 0; y < kH; ++y) runPastRow.insert(runPastRow.end(), {0, 40, 1});
  std::vector<uint8_t> skipPastBottom;
  AppendLe16(skipPastBottom, 1);
  AppendLe16(skipPastBottom, static_cast<uint16_t>(0x10000 - kH));  // skip every line, then draw
  AppendLe16(skipPastBottom, 0);
  std::vector<uint8_t> colourOverflow;
  AppendLe16(colourOverflow, 1);
  // Ten colours from entry 250 would reach entry 259. The 30 bytes added next supply all their
  // triples, so the range is wrong but the length is not.
  colourOverflow.insert(colourOverflow.end(), {250, 10});
  colourOverflow.resize(colourOverflow.size() + 30);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // the player's reason
  };
  const Case cases[] = {
      {"frame offset outside the file", WithLe32(good, 80, static_cast<uint32_t>(good.size())),
       "frame 1: frame chunk: past the end of the file"},
      {"frame size past the end", WithLe32(good, first, static_cast<uint32_t>(good.size())),
       "runs past its parent"},
      {"frame size zero", WithLe32(good, first, 0), "frame 1: chunk type 61946: size 0 is smaller than its header"},
      {"sub-chunk size zero", WithLe32(good, first + 16, 0), "frame 1: chunk type 4: size 0 is smaller than its header"},
      {"sub-chunk past its frame", WithLe32(good, first + 16, 0x7FFFFFFF),
       "frame 1: chunk type 4: size 2147483647 runs past its parent"},
      {"byte run past its row", OneFrameFile({flic::SubChunk(15, runPastRow)}),
       "frame 1: chunk type 15: data does not fit the frame"},
      {"byte run short of its data", OneFrameFile({flic::SubChunk(15, {0, 2})}), "chunk type 15"},
      {"delta below the last line", OneFrameFile({flic::SubChunk(7, skipPastBottom)}), "chunk type 7"},
      {"colours past entry 255", OneFrameFile({flic::SubChunk(4, colourOverflow)}), "chunk type 4"},
      {"copy without its padding", OneFrameFile({flic::SubChunk(16, std::vector<uint8_t>(kW * kH))}),
       "frame 1: copy chunk padding: runs past its parent"},
  };
  for (const auto& [what, bytes, error] : cases) {
    Player p(bytes);
    ASSERT_EQ(p.opened, 1) << what;
    p.player.Start(0);
    bool ok = true;
    // Stops at the first refusal, so ok ends up false only if one of the five advances failed.
    for (int i = 0; i < 5 && ok; ++i) ok = p.player.Advance(0);
    EXPECT_FALSE(ok) << what;
    EXPECT_TRUE(p.player.Damaged()) << what;
    EXPECT_NE(p.player.Error().find(error), std::string::npos) << what << ": " << p.player.Error();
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
  using flic::SubChunk;
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;  // after a good colour chunk and a black chunk in frame 2
  };
  // Word deltas count pixel pairs: a skip of 30 and 2 words reach x 33, and 28 with 0xFD (-3) also
  // ends at 33, past the last column, 31. Byte deltas count single pixels, so 30 plus 3 ends at
  // 32. Byte runs reverse the sign: a positive count repeats, and 0xD8 (-40) copies 40 bytes into
  // a row of 32.
  const std::vector<Case> cases = {
      {"256-level colours past entry 255", SubChunk(4, cat(le16({}, {1}), {250, 10}))},
      {"64-level colours short of their triples", SubChunk(11, cat(le16({}, {1}), {0, 2, 1, 2, 3}))},
      {"word delta: a copy past the width", SubChunk(7, cat(le16({}, {1, 1}), {30, 2, 1, 2, 3, 4}))},
      {"word delta: a repeat past the width", SubChunk(7, cat(le16({}, {1, 1}), {28, 0xFD, 5, 6}))},
      {"word delta: a skip past the height", SubChunk(7, le16({}, {1, 0x10000 - kH, 0}))},
      {"word delta: a last pixel below the last line", SubChunk(7, le16({}, {1, 0x10000 - kH, 0x8005}))},
      {"word delta: short of its packets", SubChunk(7, cat(le16({}, {1, 2}), {0, 1, 7, 7}))},
      {"byte delta: a copy past the width", SubChunk(12, cat(le16({}, {0, 1}), {1, 30, 3, 1, 2, 3}))},
      {"byte delta: a repeat past the width", SubChunk(12, cat(le16({}, {0, 1}), {1, 30, 0xFD, 4}))},
      {"byte delta: lines past the height", SubChunk(12, cat(le16({}, {kH - 1, 2}), {0, 0}))},
      {"byte delta: short of its lines", SubChunk(12, cat(le16({}, {0, 3}), {0}))},
      {"byte run: a repeat past its row", SubChunk(15, {0, 40, 1})},
      {"byte run: a copy past its row", SubChunk(15, bytes({0, 0xD8}, 40, 3))},
      {"byte run: short of its rows", SubChunk(15, {0, 32, 7})},
      {"copy: short of the picture", cat(SubChunk(16, bytes({}, kW * kH - 2, 9)), {0, 0})},
      {"copy: without its padding", SubChunk(16, bytes({}, kW * kH, 9))},
  };
  // Frame 1: grey colours and a picture; frame 2 recolours and blackens it, then meets the damage.
  std::vector<uint8_t> picture(kW * kH);
  // Values run from 40 to 52 and are never 0, so a black chunk that took effect would show at
  // every pixel.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(40 + i % 13);
  const auto frame1 = flic::FrameChunk(
      {SubChunk(4, flic::ColourData(Greys())), cat(SubChunk(16, picture), {0, 0})});
  std::vector<uint8_t> reds(768, 0);
  for (int i = 0; i < 256; ++i) reds[3 * i] = 255;
  const auto recolour = SubChunk(4, flic::ColourData(reds));
  const auto black = SubChunk(13, {});
  // A failed ASSERT leaves just this lambda, so the remaining cases still run, and the trace names
  // the case that failed.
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
      // Under the red palette green and blue would be 0, so even entry 255, whose red is 255 in
      // both palettes, tells them apart.
      ASSERT_TRUE(e.red == i && e.green == i && e.blue == i) << "entry " << i;
    }
    // The refused frame must announce neither a palette nor a picture, only the end.
    EXPECT_EQ(p.Events(), std::vector<int32_t>{kFlicEventFinished});
  };
  for (const Case& c : cases)
    check(c.what, flic::File(kW, kH, 0, 2, {frame1, flic::FrameChunk({recolour, black, c.chunk})}));

  // Damage in the frame's own bounds: a sub-chunk longer than the frame, a frame longer than the
  // file, more sub-chunks than the frame holds.
  const auto frame2 = flic::FrameChunk({recolour, black, SubChunk(13, {})});
  const size_t at = FlicPlayer::kHeaderSize + frame1.size();  // frame 2 in the file
  // Skips the 16-byte frame header and the two valid sub-chunks, landing on the size field of the
  // third.
  const size_t third = at + 16 + recolour.size() + black.size();
  const auto good = flic::File(kW, kH, 0, 2, {frame1, frame2});
  auto patched32 = [&](size_t offset, uint32_t v) { return WithLe32(good, offset, v); };
  auto patched16 = [&](size_t offset, uint16_t v) {
    std::vector<uint8_t> f = good;
    f[offset] = static_cast<uint8_t>(v);
    f[offset + 1] = static_cast<uint8_t>(v >> 8);
    return f;
  };
  check("a sub-chunk longer than its frame", patched32(third, 0x1000));
  check("a frame longer than the file", patched32(at, static_cast<uint32_t>(good.size())));
  // The sub-chunk count sits 6 bytes into the frame header. The frame holds 3 and now claims 4, so
  // the player looks for one more where the frame has ended.
  check("more sub-chunks than the frame holds", patched16(at + 6, 4));
}

TEST(FlicFile, HeaderFieldsSitAtThePublishedOffsetsAndRoundTripAtTheirLimits) {
  // The fields are derived from v in different ways, so two swapped fields or reversed bytes would
  // not compare equal: with v = 0 the width is 0x1234 and the height 0x4321.
  for (const uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{0xFFFF}}) {
    flic::Header h;
    h.fileSize = 0xFFFFFFFFu - v;
    h.frames = v;
    h.width = static_cast<uint16_t>(v ^ 0x1234);
    h.height = static_cast<uint16_t>(v ^ 0x4321);
    h.speed = 0x80000000u | v;
    h.frame1 = 0x01020304u + v;
    h.frame2 = 0xA0B0C0D0u - v;
    std::vector<uint8_t> bytes;
    AppendRecord(bytes, h);
    ASSERT_EQ(bytes.size(), flic::kHeaderSize);
    EXPECT_EQ(LoadLe32(bytes.data()), h.fileSize);
    // The test never sets this value; it comes from the header type's own default.
    EXPECT_EQ(LoadLe16(bytes.data() + 4), 0xAF12);
    EXPECT_EQ(LoadLe16(bytes.data() + 6), h.frames);
    EXPECT_EQ(LoadLe16(bytes.data() + 8), h.width);
    EXPECT_EQ(LoadLe16(bytes.data() + 10), h.height);
    EXPECT_EQ(LoadLe32(bytes.data() + 16), h.speed);
    EXPECT_EQ(LoadLe32(bytes.data() + 80), h.frame1);
    EXPECT_EQ(LoadLe32(bytes.data() + 84), h.frame2);
    flic::Header back;
    ASSERT_TRUE(ReadRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.frames, h.frames);
    EXPECT_EQ(back.width, h.width);
    EXPECT_EQ(back.height, h.height);
    EXPECT_EQ(back.speed, h.speed);
    EXPECT_EQ(back.frame2, h.frame2);
    // One byte too few must be refused rather than read in part.
    EXPECT_FALSE(ReadRecord(bytes.data(), bytes.size() - 1, back));
  }
}

// Each case breaks one rule and expects the exact message. Frames are numbered from 1 there, so
// the short palette at index 1 is reported as frame 2.
TEST(FlicFile, TheWriterRefusesWhatTheFileCannotHoldAndSaysWhy) {
  auto frames = [](size_t count, size_t pixels) {
    std::vector<flic::Frame> f(count);
    for (auto& x : f) x.pixels.assign(pixels, 1);
    // The first frame alone gets a palette, since the writer demands one there and accepts later
    // frames without.
    if (count > 0) f[0].rgb.assign(768, 0);
    return f;
  };
  auto noPalette = frames(2, kW * kH);
  noPalette[0].rgb.clear();
  auto shortPalette = frames(2, kW * kH);
  shortPalette[1].rgb.assign(767, 0);
  struct Case {
    int32_t width, height;
    std::vector<flic::Frame> frames;
    const char* error;
  };
  const Case cases[] = {
      {kW, kH, {}, "frames: none given"},
      {kW + 1, kH, frames(1, (kW + 1) * kH), "width: 33 is not even and 2 to 65534"},
      {0x10000, 1, frames(1, 0x10000), "width: 65536 is not even and 2 to 65534"},
      {kW, 0, frames(1, 0), "height: 0 is not 1 to 65535"},
      {kW, kH, noPalette, "frame 1: carries no palette of 768 bytes"},
      {kW, kH, shortPalette, "frame 2: a palette of 767 bytes, not 768"},
      {kW, kH, frames(2, kW * kH - 1), "frame 1: 767 pixels, not 768"},
  };
  for (const Case& c : cases) {
    // Starts non-empty to prove that a refusal clears the output instead of leaving old bytes in
    // it.
    std::vector<uint8_t> out = {1};
    std::string error;
    EXPECT_FALSE(flic::Encode(c.width, c.height, 10, c.frames, &out, &error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
  }
  // The widest frame the format holds is written.
  std::vector<uint8_t> out;
  std::string error;
  // 0xFFFE is 65534, the largest even number a 16-bit width field can hold.
  EXPECT_TRUE(flic::Encode(0xFFFE, 1, 10, frames(1, 0xFFFE), &out, &error)) << error;
  EXPECT_EQ(LoadLe16(out.data() + 8), 0xFFFE);
}

// Opening succeeds without comparing the picture with the destination; the mismatch surfaces at
// the first Advance. One player has 23 rows for a picture of 24, the other was given no
// destination at all, and both must refuse to draw.
TEST(FlicPlayer, FramesLargerThanTheDestinationAreDamage) {
  const auto file = EncodedFlic(kW, kH, 10, MovingSquare(2));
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
