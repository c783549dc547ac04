#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/joystick.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/png_image.h"
#include "platform/tests/temp_folder.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "platform/window.h"

using platform::Message;
using platform::MessageKind;

namespace {

class HeadlessPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_RECORD", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    ASSERT_FALSE(temp_.path().empty());
  }
  void TearDown() override {
    platform::Shutdown(nullptr);
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_RECORD", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
  }
  std::string Write(const char* name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // Runs the loop as the program does; returns what each frame tick saw, as "t<ms>" or messages.
  std::vector<std::string> Run(int maxPasses = 1000) {
    std::vector<std::string> log;
    for (int i = 0; i < maxPasses; ++i) {
      Message m;
      if (!platform::PollMessage(&m)) {
        log.push_back("tick@" + std::to_string(platform::TickCount()));
        continue;
      }
      if (m.kind == MessageKind::Quit) {
        log.push_back("quit " + std::to_string(m.wparam));
        return log;
      }
      log.push_back("msg " + std::to_string(static_cast<int>(m.kind)) + "@" + std::to_string(m.time));
      platform::DefaultHandling(m);
    }
    return log;
  }
  TempFolder temp_{"vorel_platform"};
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(HeadlessPlatform, ScriptedEventsArriveBeforeTheirFrameOnASteppedClock) {
  setenv("VOREL_INPUT", Write("in.txt", "0 paint\n2 minimize\n2 restore\n").c_str(), 1);
  setenv("VOREL_FRAMES", "3", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  EXPECT_STREQ(platform::BackendName(), "headless");
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  const int paint = static_cast<int>(MessageKind::Paint), sys = static_cast<int>(MessageKind::SystemCommand);
  std::vector<std::string> want = {"msg " + std::to_string(paint) + "@0", "tick@20", "tick@40",
                                   "msg " + std::to_string(sys) + "@40", "msg " + std::to_string(sys) + "@40",
                                   "tick@60", "quit 0"};
  EXPECT_EQ(Run(), want);
  EXPECT_EQ(platform::FramesRun(), 3u);
}

TEST_F(HeadlessPlatform, APostedQuitComesAfterTheQueuedMessages) {
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  platform::PostQuit(7);
  platform::PostMessage({MessageKind::Paint, 0, 0, 0});
  Message m;
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, MessageKind::Paint);
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, MessageKind::Quit);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_FALSE(platform::PollMessage(&m));  // no frame limit: a frame tick
}

// The record holds what came from outside, at the frame it was handed out; the program's own
// messages are left out. A key is written with the character it typed.
TEST_F(HeadlessPlatform, TheRecordHoldsTheDeliveredEventsByFrame) {
  const std::string record = (dir_ / "record.txt").string();
  setenv("VOREL_INPUT", Write("in.txt", "0 joy attach 1 2 4\n1 key down 16\n1 key down 65\n3 mouse move 7 8\n"
                                        "3 mouse down left\n4 joy button 1 2 down\n").c_str(), 1);
  setenv("VOREL_RECORD", record.c_str(), 1);
  setenv("VOREL_FRAMES", "6", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  unsetenv("VOREL_RECORD");
  for (int frame = 0;;) {
    Message m;
    if (!platform::PollMessage(&m)) {
      ++frame;
      platform::JoystickPosition p;
      platform::ReadJoystick(1, &p);  // as the game reads its sticks every frame
      if (frame == 2) platform::PostMessage({MessageKind::Paint, 0, 0, 0});
      continue;
    }
    if (m.kind == MessageKind::Quit) break;
  }
  ASSERT_TRUE(platform::Shutdown(&error)) << error;
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "0 joy attach 1 2 4\n1 key down 16 0 0\n1 key down 65 0 65\n3 mouse move 7 8\n3 mouse down left\n"
            "4 joy button 1 2 down\n# the run ended after 6 frame ticks\n");
  // A target that is not a regular file is left alone, and said so.
  setenv("VOREL_RECORD", dir_.c_str(), 1);
  ASSERT_TRUE(platform::Init(&error)) << error;
  unsetenv("VOREL_RECORD");
  EXPECT_FALSE(platform::Shutdown(&error));
  EXPECT_EQ(error.rfind("VOREL_RECORD: ", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

TEST_F(HeadlessPlatform, SystemCommandsChangeTheWindowState) {
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  // Named from the moment it exists, never an untitled window first.
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error, "Vorel II"));
  EXPECT_EQ(platform::WindowTitle(), "Vorel II");
  auto cmd = [](uint32_t c) { platform::DefaultHandling({MessageKind::SystemCommand, c, 0, 0}); };
  struct Step {
    uint32_t command;
    bool minimized, maximized;
    int width, height;  // the client area: the desktop (1024x768) when maximized
  };
  const Step steps[] = {
      {platform::kCommandMinimize, true, false, 640, 480},  {platform::kCommandRestore, false, false, 640, 480},
      {platform::kCommandMaximize, false, true, 1024, 768}, {platform::kCommandMinimize, true, true, 1024, 768},
      {platform::kCommandRestore, false, true, 1024, 768},  {platform::kCommandRestoreCaption, false, false, 640, 480},
      {platform::kCommandClose, false, false, 640, 480},    {platform::kCommandScreenSave, false, false, 640, 480},
  };
  for (const Step& s : steps) {
    cmd(s.command);
    EXPECT_EQ(platform::IsWindowMinimized(), s.minimized) << std::hex << s.command;
    EXPECT_EQ(platform::IsWindowMaximized(), s.maximized) << std::hex << s.command;
    int w = 0, h = 0;
    platform::WindowClientSize(&w, &h);
    EXPECT_EQ(w, s.width) << std::hex << s.command;
    EXPECT_EQ(h, s.height) << std::hex << s.command;
  }
  // A new window size is the normal size a later restore gives back.
  ASSERT_TRUE(platform::SetVideoMode(800, 600, false, &error)) << error;
  cmd(platform::kCommandMaximize);
  cmd(platform::kCommandRestore);
  int w = 0, h = 0;
  platform::WindowClientSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(HeadlessPlatform, BadEnvironmentGivesOneClearError) {
  struct Case {
    const char* var;
    std::string value;
    const char* error;
  };
  const Case cases[] = {
      {"VOREL_PLATFORM", "directx", "unknown VOREL_PLATFORM \"directx\" (use sdl or headless)"},
      {"VOREL_INPUT", "/no/such/file", "VOREL_INPUT: cannot read \"/no/such/file\""},
      {"VOREL_INPUT", Write("bad.txt", "0 close\n\n1 explode\n"), "VOREL_INPUT "},
      // Only a regular file of sensible size is read: never a device that never ends, nor a folder.
      {"VOREL_INPUT", "/dev/zero", "VOREL_INPUT: \"/dev/zero\" is a device, not a regular file"},
      {"VOREL_INPUT", "/tmp", "VOREL_INPUT: \"/tmp\" is a folder, not a regular file"},
      {"VOREL_INPUT", [this] {
         const std::string p = Write("huge.txt", "");
         std::filesystem::resize_file(p, 17u << 20);
         return p;
       }(), "VOREL_INPUT: \""},
      {"VOREL_FRAMES", "ten", "VOREL_FRAMES must be a frame count"},
      {"VOREL_FRAMES", "0", "VOREL_FRAMES must be a frame count"},
      {"VOREL_FRAMES", "-3", "VOREL_FRAMES must be a frame count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv(c.var, c.value.c_str(), 1);
    std::string error;
    EXPECT_FALSE(platform::Init(&error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_STREQ(platform::BackendName(), "");
    unsetenv(c.var);
    setenv("VOREL_PLATFORM", "headless", 1);
  }
  setenv("VOREL_INPUT", Write("bad2.txt", "0 close\n\n1 explode\n").c_str(), 1);
  std::string error;
  EXPECT_FALSE(platform::Init(&error));
  EXPECT_NE(error.find("bad2.txt:3: unknown event \"explode\""), std::string::npos) << error;
}

TEST_F(HeadlessPlatform, SnapshotHoldsTheComposedPicture) {
  std::string snap = (dir_ / "snap.png").string();
  setenv("VOREL_SNAPSHOT", snap.c_str(), 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  uint8_t palette[1024] = {};
  palette[4 * 1 + 0] = 255;  // 1 red
  palette[4 * 2 + 1] = 255;  // 2 green
  std::vector<uint8_t> frame(8 * 4, 1);
  platform::Present({frame.data(), 8, 8, 4, palette}, 10, 20);
  // A row band of a second frame drawn over it: only row 2, full width.
  std::vector<uint8_t> band(8 * 4, 2);
  ScreenRect rows{0, 2, 7, 2};
  platform::Present({band.data(), 8, 8, 4, palette}, 10, 20, &rows);
  ASSERT_TRUE(platform::Shutdown(&error)) << error;

  platform::RgbImage img;
  ASSERT_TRUE(platform::ReadPng(snap, &img, &error)) << error;
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  auto at = [&](int x, int y) { return &img.rgb[(static_cast<size_t>(y) * 640 + x) * 3]; };
  EXPECT_EQ(at(10, 20)[0], 255);  // red frame
  EXPECT_EQ(at(17, 23)[0], 255);
  EXPECT_EQ(at(12, 22)[1], 255);  // green band row
  EXPECT_EQ(at(12, 22)[0], 0);
  EXPECT_EQ(at(9, 20)[0], 0);     // outside: black
  EXPECT_EQ(at(18, 20)[0], 0);
}

// A run cut by its frame limit is pictured as its last frame showed it; what is presented while
// the program shuts down after the limit does not replace it.
TEST_F(HeadlessPlatform, AFrameLimitedRunsSnapshotIsItsLastFramesPicture) {
  std::string snap = (dir_ / "limit.png").string();
  setenv("VOREL_SNAPSHOT", snap.c_str(), 1);
  setenv("VOREL_FRAMES", "2", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  uint8_t palette[1024] = {};
  palette[4 * 1 + 0] = 255;  // 1 red
  palette[4 * 2 + 1] = 255;  // 2 green
  std::vector<uint8_t> red(8 * 4, 1), green(8 * 4, 2);
  platform::Message m;
  int frames = 0;
  while (!platform::PollMessage(&m)) {
    ++frames;
    platform::Present({red.data(), 8, 8, 4, palette}, 0, 0);
  }
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(m.kind, platform::MessageKind::Quit);
  // The teardown's picture.
  platform::Present({green.data(), 8, 8, 4, palette}, 0, 0);
  ASSERT_TRUE(platform::PollMessage(&m));
  ASSERT_TRUE(platform::Shutdown(&error)) << error;
  platform::RgbImage img;
  ASSERT_TRUE(platform::ReadPng(snap, &img, &error)) << error;
  ASSERT_EQ(img.width, 640);
  EXPECT_EQ(img.rgb[0], 255);
  EXPECT_EQ(img.rgb[1], 0);
}

TEST_F(HeadlessPlatform, ModeListHasTheLowAndShellModes) {
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  bool low = false, shell = false;
  for (auto& m : platform::ListDisplayModes()) {
    EXPECT_EQ(m.bitsPerPixel, 8);
    low |= m.width == 320 && m.height == 240;
    shell |= m.width == 640 && m.height == 480;
  }
  EXPECT_TRUE(low && shell);
  ASSERT_TRUE(platform::SetVideoMode(320, 240, true, &error));
  EXPECT_EQ(platform::VideoWidth(), 320);
  EXPECT_TRUE(platform::IsFullScreen());
  EXPECT_FALSE(platform::SetVideoMode(0, 240, false, &error));
}

TEST(InstanceLock, ASecondHolderIsSeen) {
  TempFolder temp("vorel_lock");
  ASSERT_FALSE(temp.path().empty());
  const auto& dir = temp.path();
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  // Another copy holds the lock (flock locks belong to the open file, so this stands for one).
  int other = open((dir / "TestClass.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(platform::AcquireInstanceLock("TestClass"), platform::InstanceLock::HeldByOther);
  close(other);
  EXPECT_EQ(platform::AcquireInstanceLock("TestClass"), platform::InstanceLock::Acquired);
  int again = open((dir / "TestClass.lock").c_str(), O_RDWR);
  EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
  platform::ReleaseInstanceLock();
  EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
  close(again);
  unsetenv("XDG_RUNTIME_DIR");
}

// Without XDG_RUNTIME_DIR the lock folder sits in the shared temporary folder, where another user
// may have made it first: only a folder of the player's own, that no one else may write, is used.
TEST(InstanceLock, ALockFolderThatIsNotThePlayersOwnIsRefused) {
  TempFolder temp("vorel_lock_shared");
  ASSERT_FALSE(temp.path().empty());
  const auto& dir = temp.path();
  const char* oldRun = std::getenv("XDG_RUNTIME_DIR");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedRun = oldRun ? oldRun : "", savedTmp = oldTmp ? oldTmp : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.c_str(), 1);
  const std::filesystem::path folder = dir / ("vorel-" + std::to_string(getuid()));
  std::string error;
  // First start: the folder is made private and used.
  EXPECT_EQ(platform::AcquireInstanceLock("TestClass", &error), platform::InstanceLock::Acquired) << error;
  platform::ReleaseInstanceLock();
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Open to others (anyone could plant or hold the lock there), or a link: refused, and said.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(platform::AcquireInstanceLock("TestClass", &error), platform::InstanceLock::Failed);
  EXPECT_NE(error.find("is not the player's own (owner " + std::to_string(getuid()) + ", mode 0777)"),
            std::string::npos) << error;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", folder);
  EXPECT_EQ(platform::AcquireInstanceLock("TestClass", &error), platform::InstanceLock::Failed);
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
  std::filesystem::remove(folder);
  // Made by another user first: refused (only root can make one for another user here).
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::AcquireInstanceLock("TestClass", &error), platform::InstanceLock::Failed);
    EXPECT_NE(error.find("owner 65534"), std::string::npos) << error;
  }
  if (oldRun) setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
  if (oldTmp) {
    setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace

namespace {

// A library's own lines on stderr (from stdio or written straight to the descriptor) are kept out
// unless their topic is traced; the program's lines after it come through either way.
TEST(QuietStderr, KeepsALibrarysMessagesOutUnlessItsTopicIsTraced) {
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "traced" : "not traced");
    platform::SetTraceTopics(traced ? "rooms,sound" : "rooms");
    testing::internal::CaptureStderr();
    {
      platform::QuietStderrUnlessTraced quiet("sound");
      std::fprintf(stderr, "ALSA lib pcm.c: unknown PCM default\n");
      ASSERT_EQ(::write(2, "raw\n", 4), 4);
    }
    std::fprintf(stderr, "sound: the game runs without sound\n");
    const std::string got = testing::internal::GetCapturedStderr();
    platform::SetTraceTopics("");
    EXPECT_EQ(got, traced ? "ALSA lib pcm.c: unknown PCM default\nraw\nsound: the game runs without sound\n"
                          : "sound: the game runs without sound\n");
  }
}

}  // namespace
