/*
 * Writes a tiny AVI clip, plays it on the headless platform and checks what can be observed from
 * outside. The fixture starts the platform, opens a 640x480 window and writes the clip, so a
 * broken writer fails the player tests too. Results are read from the trace and error lines on
 * stderr, from the pixels of the shown picture, from the stepped clock and from the message queue.
 * Other tests feed in damaged files, take the codec libraries away, or point the writer at targets
 * it must refuse.
 */
#include "platform/video_player.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "platform/av_libraries.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "platform/window.h"

namespace {

// Six frames at ten a second make a clip of 600 ms, which the timing checks below rely on.
constexpr int32_t kW = 32, kH = 24, kFrames = 6, kRate = 10;
// Packs the four letters with the first in the lowest byte, giving 0x4356534D.
constexpr uint32_t kMsvc = 'M' | 'S' << 8 | 'V' << 16 | 'C' << 24;

// Frame k is one flat colour, so a shown picture tells which frame it was.
uint32_t FrameColour(int k) { return 0xff000000u | static_cast<uint32_t>(40 * k) << 16 | 0x80u << 8 | (200 - 30 * k); }

// Frame 0 has red 0, green 128, blue 200 and frame 5 has red 200, green 128, blue 50. Neighbouring
// frames differ by 40 in red, far more than the tolerance of 8 the pixel checks allow, so one
// frame cannot pass for another.
std::vector<std::vector<uint32_t>> FlatFrames() {
  std::vector<std::vector<uint32_t>> frames;
  for (int k = 0; k < kFrames; ++k) frames.emplace_back(kW * kH, FrameColour(k));
  return frames;
}

// Largest difference in any one of the three colour bytes; the top byte is left out because the
// shift stops at 16. For 0xffc88032 and 0xffc58035 it is 3. The clip goes through a lossy codec,
// so its colours are compared this way and not for equality.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
  return d;
}

// Indexes row by row with no bounds check, so x and y must lie inside the canvas.
uint32_t Shown(int x, int y) {
  const platform::ClientCanvas& c = platform::ShownPicture();
  return c.pixels()[y * c.width() + x];
}

// Counts occurrences of word, not lines, so it gives a line count only for text that appears once
// per line, such as "\n" itself.
int Lines(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class VideoPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // Cleared before Init so that values from the shell running the tests cannot change the
    // outcome.
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
    video_ = (temp_.path() / "clip.avi").string();
    ASSERT_TRUE(platform::WriteAviVideo(video_, kW, kH, kRate, FlatFrames(), &error)) << error;
  }
  // GoogleTest calls this even after a failed ASSERT in SetUp, so Shutdown may run when Init
  // failed or was never reached.
  void TearDown() override { platform::Shutdown(nullptr); }

  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // before the path is returned.
  std::string Damaged(const char* name, const std::string& bytes) {
    const std::string path = (temp_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string ReadVideo() {
    std::ifstream in(video_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Owns the folder holding every file of the test; it is removed when the fixture is destroyed,
  // after TearDown has shut the platform down.
  TempFolder temp_{"vorel_video"};
  std::string video_;
};

TEST_F(VideoPlayer, PresenceTestsKnowTheStreamsDecoder) {
  EXPECT_EQ(platform::GetVideoHandler(video_), kMsvc);
  EXPECT_TRUE(platform::IsVideoDecoderInstalled(kMsvc));
  // The same code in lower case must match as well.
  EXPECT_TRUE(platform::IsVideoDecoderInstalled('m' | 's' << 8 | 'v' << 16 | 'c' << 24));
  EXPECT_FALSE(platform::IsVideoDecoderInstalled('Q' | 'Z' << 8 | 'Q' << 16 | 'Z' << 24));
  // GetVideoHandler returns 0 for a file it can't make out, so 0 must never count as an installed
  // decoder.
  EXPECT_FALSE(platform::IsVideoDecoderInstalled(0));
  EXPECT_EQ(platform::GetVideoHandler((temp_.path() / "missing.avi").string()), 0u);
  EXPECT_EQ(platform::GetVideoHandler(Damaged("text.avi", "RIFF, but not really")), 0u);
}

TEST_F(VideoPlayer, FramesArePresentedInStepWithTheClockCentredAtTheirSize) {
  // Without this topic the frame lines searched for below would not be on stderr.
  platform::SetTraceTopics("video");
  testing::internal::CaptureStderr();
  const uint32_t start = platform::TickCount();
  ASSERT_TRUE(platform::PlayVideo(video_, platform::kVideoNaturalSize, nullptr));
  const std::string trace = testing::internal::GetCapturedStderr();
  // Six frames at 100 ms each, on the stepped clock.
  EXPECT_GE(platform::TickCount() - start, 600u);
  // The last frame is held for its full 100 ms too, hence 600 and not 500; the other 60 ms are
  // slack for the clock's steps.
  EXPECT_LE(platform::TickCount() - start, 660u);
  EXPECT_EQ(Lines(trace, ": frame "), kFrames) << trace;
  EXPECT_NE(trace.find("video clip.avi: 32x24 msvideo1"), std::string::npos) << trace;
  // The trace numbers frames from 1, so frame n is due at (n - 1) * 100 ms.
  EXPECT_NE(trace.find("video clip.avi: frame 4 at 300 ms\nvideo clip.avi: frame 5 at 400 ms"), std::string::npos) << trace;
  EXPECT_NE(trace.find("video clip.avi: ended after 6 frames"), std::string::npos) << trace;
  // The last frame stays, centred: 320 - 16 .. 320 + 15.
  EXPECT_LE(Distance(Shown(304, 228), FrameColour(kFrames - 1)), 8);
  // The last pixel of the picture: (640 - 32) / 2 + 31 = 335 across and (480 - 24) / 2 + 23 = 251
  // down. One column further out must still be black.
  EXPECT_LE(Distance(Shown(335, 251), FrameColour(kFrames - 1)), 8);
  EXPECT_EQ(Shown(303, 228), 0xff000000u);
  EXPECT_EQ(Shown(336, 251), 0xff000000u);
  // Kept now because the doubled play below draws over this spot.
  const uint32_t natural = Shown(304, 228);
  EXPECT_EQ(natural >> 24, 0xffu);
  platform::ClearPicture();
  ASSERT_TRUE(platform::PlayVideo(video_, platform::kVideoDoubleSize, nullptr));
  // Doubled to 64x48 the picture starts at (640 - 64) / 2 = 288 and (480 - 48) / 2 = 216, and ends
  // at 351, 263.
  EXPECT_LE(Distance(Shown(288, 216), FrameColour(kFrames - 1)), 8);
  EXPECT_LE(Distance(Shown(351, 263), FrameColour(kFrames - 1)), 8);
  EXPECT_EQ(Shown(287, 216), 0xff000000u);
  // Doubled, each pixel is the natural size's colour four times over.
  for (auto [x, y] : {std::pair{288, 216}, std::pair{289, 217}, std::pair{351, 263}}) EXPECT_EQ(Shown(x, y), natural);
}

// Posts a character key when the first other message comes by.
void PressAKey(const platform::Message& m) {
  // Posting from inside the play is the point: a key queued beforehand would be dropped at the
  // start.
  if (m.kind == platform::MessageKind::MouseMove)
    platform::PostMessage({platform::MessageKind::Char, 'a', 1, 0});
}

TEST_F(VideoPlayer, KeysClicksAndCloseStopItButEarlierOnesAreDroppedAndQuitsKept) {
  platform::SetTraceTopics("video");
  const platform::Message stops[] = {
      {platform::MessageKind::Char, ' ', 1, 0},
      {platform::MessageKind::KeyDown, 0x1B, 1, 0},  // Escape
      {platform::MessageKind::LeftDown, 1, 0, 0},
      {platform::MessageKind::SystemCommand, platform::kCommandClose, 0, 0},
  };
  for (const platform::Message& stop : stops) {
    // Queued before the start: dropped, and the video runs to its end.
    platform::PostMessage(stop);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(platform::PlayVideo(video_, 0, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ended after 6 frames"), std::string::npos);
  }
  // A key during the video stops it; an arrow key (no character) does not.
  platform::PostMessage({platform::MessageKind::KeyDown, 0x25, 1, 0});
  // A mouse move queued early is not dropped but reaches PressAKey, which then posts its key
  // before the first frame is shown; that is why the trace says 0 frames.
  platform::PostMessage({platform::MessageKind::MouseMove, 0, 0, 0});
  testing::internal::CaptureStderr();
  // A play that is cut short still returns true, so only the trace tells it from one that ran to
  // its end.
  ASSERT_TRUE(platform::PlayVideo(video_, 0, PressAKey));
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("stopped by a key after 0 frames"), std::string::npos) << trace;
  // A quit ends the video and is still there for the caller.
  platform::PostQuit(7);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(platform::PlayVideo(video_, 0, nullptr));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stopped by a quit"), std::string::npos);
  platform::Message m;
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, platform::MessageKind::Quit);
  EXPECT_EQ(m.wparam, 7u);
}

TEST_F(VideoPlayer, DamagedFilesAreRefusedWithOneLine) {
  const std::string good = ReadVideo();
  // Makes sure the cuts below, to 40 bytes and to two thirds, really remove something.
  ASSERT_GT(good.size(), 1000u);
  std::string noisy = good;
  // Starts after the 12 bytes of the RIFF header, so the file still looks like an AVI and the
  // damage is met deeper in the parsing.
  for (size_t i = 12; i < noisy.size(); i += 7) noisy[i] = static_cast<char>(noisy[i] ^ 0x5A);
  const std::string cases[] = {
      (temp_.path() / "missing.avi").string(),
      Damaged("empty.avi", ""),
      Damaged("text.avi", "not a video at all"),
      Damaged("header.avi", good.substr(0, 40)),
      Damaged("noise.avi", noisy),
      // A FIFO without a writer would hold any blocking open for ever; a folder is no video.
      [&] {
        const std::string fifo = (temp_.path() / "pipe.avi").string();
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        return fifo;
      }(),
      [&] {
        std::filesystem::create_directory(temp_.path() / "folder.avi");
        return (temp_.path() / "folder.avi").string();
      }(),
  };
  for (const std::string& path : cases) {
    testing::internal::CaptureStderr();
    const bool played = platform::PlayVideo(path, 0, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // The noisy file may or may not play. A refusal must print exactly one line; after a play,
    // every line must be one of the player's own.
    EXPECT_EQ(Lines(err, "\n"), played ? Lines(err, "video: ") : 1) << path << ": " << err;
    if (!played) {
      // Searching backwards from position 0 can match only there, so this is a test for how the
      // line starts.
      EXPECT_EQ(err.rfind("video: cannot play " + path + ": ", 0), 0u) << err;
    }
  }
  // Must return at once; an open that waits for a writer would hang the test here.
  EXPECT_EQ(platform::GetVideoHandler((temp_.path() / "pipe.avi").string()), 0u);
  // A file cut short plays what it holds.
  testing::internal::CaptureStderr();
  // Either result is accepted; what counts is that the call returns and prints at most one line.
  const bool cut = platform::PlayVideo(Damaged("cut.avi", good.substr(0, good.size() * 2 / 3)), 0, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(Lines(err, "\n"), 1) << err;
  (void)cut;
}

// Without FFmpeg's libraries (or with one that lacks a function the player calls) nothing is
// played or written, and the one line says which is missing; the presence test lets the play be
// tried, as when the system's video reader is not there.
TEST_F(VideoPlayer, WithoutTheLibrariesAPlaySaysWhichIsMissing) {
  // Puts the usual names back even when an ASSERT leaves the test early, so later tests still find
  // the libraries. An empty list stands for the usual names.
  struct Restore {
    ~Restore() { platform::SetAvLibraryNamesForTesting({}); }
  } restore;
  const std::vector<std::string> usual = platform::AvLibraryNames();
  // The cases below replace names by position, so the count and the codec library's place at index
  // 2 are checked first.
  ASSERT_EQ(usual.size(), 4u);
  EXPECT_EQ(usual[2].rfind("libavcodec.so.", 0), 0u);
  const std::string absent = "libavcodec.so.0.absent";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{usual[0], usual[1], absent, usual[3]}, absent},
      {{usual[0], usual[0], usual[2], usual[3]}, "sws_getContext in " + usual[0]},
  };
  for (const auto& [names, missing] : cases) {
    platform::SetAvLibraryNamesForTesting(names);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::PlayVideo(video_, 0, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "video: cannot play " + video_ + ": libraries not available (no " + missing + ")\n");
    // The clip exists but can't be looked into, which gets a value of its own; 0 stays reserved
    // for files such as the missing one on the next line.
    EXPECT_EQ(platform::GetVideoHandler(video_), platform::kVideoReaderMissing);
    EXPECT_EQ(platform::GetVideoHandler((temp_.path() / "missing.avi").string()), 0u);
    EXPECT_FALSE(platform::IsVideoDecoderInstalled(kMsvc));
    std::string error;
    EXPECT_FALSE(platform::WriteAviVideo((temp_.path() / "other.avi").string(), kW, kH, kRate, FlatFrames(), &error));
    EXPECT_NE(error.find("libraries not available (no " + missing + ")"), std::string::npos) << error;
    // A missing file is still a missing file.
    testing::internal::CaptureStderr();
    // Shows that the file is looked for before the libraries, or the message would blame them.
    EXPECT_FALSE(platform::PlayVideo((temp_.path() / "missing.avi").string(), 0, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": no such file\n"), std::string::npos);
  }
  platform::SetAvLibraryNamesForTesting({});
  EXPECT_TRUE(platform::PlayVideo(video_, 0, nullptr));
}

TEST_F(VideoPlayer, TheWriterUsesANewFileOfItsOwnAndReplacesOnlyARegularFile) {
  namespace fs = std::filesystem;
  const fs::path dir = temp_.path();
  // A link planted where a fixed temporary name would be is never written through.
  std::ofstream(dir / "victim.txt") << "keep me";
  const fs::path target = dir / "new.avi";
  fs::create_symlink(dir / "victim.txt", dir / "new.avi.new");
  std::string error;
  ASSERT_TRUE(platform::WriteAviVideo(target.string(), kW, kH, kRate, FlatFrames(), &error)) << error;
  std::ifstream victim(dir / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
  // Uses symlink_status because status would follow a link and report the regular file behind it.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_EQ(platform::GetVideoHandler(target.string()), kMsvc);

  // A FIFO, a folder or a link to a device given as the target stays as it is.
  ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.avi");
  fs::create_symlink("/dev/null", dir / "null.avi");
  for (const char* name : {"pipe.avi", "folder.avi", "null.avi"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::WriteAviVideo((dir / name).string(), kW, kH, kRate, FlatFrames(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.avi"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.avi"));
  // This check follows the link, so it proves that null.avi still leads to the device.
  EXPECT_TRUE(fs::is_character_file(dir / "null.avi"));
  // The writer's leftovers are recognised by ".new-"; the planted new.avi.new has no dash and does
  // not trip the check.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << "left behind: " << e.path();
}

}  // namespace
