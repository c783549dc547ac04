// A termination signal (SIGTERM, or Ctrl+C's SIGINT) ends the installed program within a second or
// two through the quit room, as the close button does: during either intro video and in the menu.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/tests/installed_game.h"

namespace {

using Clock = std::chrono::steady_clock;

class SignalRun : public InstalledGame {
 protected:
  void SetUp() override { Install("vorel_signal", {"vorel"}); }

  struct Outcome {
    int exitCode = -1;     // -1: killed or never ended
    bool signalled = false;
    double seconds = 1e9;  // from the signal to the end
  };

  // Runs the game headless with no frame limit, sends `sig` once a line holding `trigger` appears
  // on its error output, and waits for its end (killing it 10 s after the signal at the latest).
  Outcome RunAndSignal(const std::string& trigger, int sig) {
    const std::string cmd = "cd " + (dir_ / "run").string() + " && exec env -u DISPLAY -u WAYLAND_DISPLAY " +
                            "XDG_RUNTIME_DIR=" + dir_.string() + " VOREL_PLATFORM=headless VOREL_TRACE=rooms,video " +
                            (dir_ / "game" / "vorel").string();
    int fds[2];
    Outcome out;
    if (pipe(fds) != 0) return out;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    stderr_.clear();
    const auto started = Clock::now();
    Clock::time_point sentAt{};
    for (;;) {
      const auto now = Clock::now();
      if (!out.signalled && now - started > std::chrono::seconds(120)) break;
      if (out.signalled && now - sentAt > std::chrono::seconds(10)) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the end of the program
      stderr_.append(buf, static_cast<size_t>(n));
      if (!out.signalled && stderr_.find(trigger) != std::string::npos) {
        kill(pid, sig);
        sentAt = Clock::now();
        out.signalled = true;
      }
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && out.signalled &&
           Clock::now() - sentAt < std::chrono::seconds(10))
      usleep(5000);
    if (ended != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fds[0]);
      return out;
    }
    close(fds[0]);
    out.seconds = std::chrono::duration<double>(Clock::now() - sentAt).count();
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  std::filesystem::path Prefs() const { return dir_ / "game" / "data" / "voprefs.dat"; }
  int IntroPref() const {
    std::ifstream in(Prefs(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.size() == 240 ? static_cast<unsigned char>(bytes[17 * 4]) : -1;
  }
  ino_t PrefsInode() const {
    struct stat st {};
    return stat(Prefs().c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(SignalRun, ATerminationDuringEitherIntroVideoEndsTheRunThroughTheQuitRoom) {
  for (const char* video : {"ostrel.avi", "intro.avi"}) {
    SCOPED_TRACE(video);
    ASSERT_EQ(IntroPref(), 0);
    const Outcome o = RunAndSignal(std::string("video ") + video + ": frame 1 at", SIGTERM);
    ASSERT_TRUE(o.signalled) << stderr_;
    EXPECT_EQ(o.exitCode, 0) << stderr_;
    EXPECT_LT(o.seconds, 2.0);
    EXPECT_NE(stderr_.find(std::string("video ") + video + ": stopped by a termination signal"), std::string::npos)
        << stderr_;
    if (std::string(video) == "ostrel.avi") {
      EXPECT_EQ(stderr_.find("video intro.avi"), std::string::npos) << stderr_;
    }
    // Straight from the intro to the quit room, which saved the preferences.
    EXPECT_NE(stderr_.find("room 51 -> 1\n"), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find("room 51 -> 0\n"), std::string::npos) << stderr_;
    EXPECT_EQ(IntroPref(), 100);
    // Back to a first start for the next video.
    std::string bytes;
    {
      std::ifstream in(Prefs(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[17 * 4] = 0;
    std::ofstream(Prefs(), std::ios::binary) << bytes;
  }
}

TEST_F(SignalRun, ATerminationOrCtrlCInTheMenuEndsTheRunThroughTheQuitRoom) {
  MarkIntroShown();
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const ino_t before = PrefsInode();
    const Outcome o = RunAndSignal("room 0 -> 4\n", sig);
    ASSERT_TRUE(o.signalled) << stderr_;
    EXPECT_EQ(o.exitCode, 0) << stderr_;
    EXPECT_LT(o.seconds, 2.0);
    EXPECT_NE(stderr_.find("room 4 -> 1\n"), std::string::npos) << stderr_;
    EXPECT_NE(PrefsInode(), before) << "the quit room saves the preferences as a new file";
  }
}

}  // namespace
