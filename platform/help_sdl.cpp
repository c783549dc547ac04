// Help on a desktop: the page goes into a text file that the user's viewer is started on,
// directly and without a shell. The viewer's end is the help window's closing.
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/drivers.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/help_backends.h"

extern char** environ;

namespace platform {

namespace {

// Trivially destructible, so the help object's destructor may still use them at exit.
pid_t g_viewer = -1;
char g_pageFile[512] = "";
char g_missingViewer[512] = "";  // the viewer last found missing: said once, not at every F1

void RemovePageFile() {
  if (!g_pageFile[0]) return;
  ::unlink(g_pageFile);
  g_pageFile[0] = '\0';
}

// A viewer that has ended needs its page no more.
void Reap() {
  if (g_viewer <= 0) return;
  int status = 0;
  if (waitpid(g_viewer, &status, WNOHANG) == g_viewer) {
    g_viewer = -1;
    RemovePageFile();
  }
}

}  // namespace

int OpenHelpInViewer(const std::string& target, HelpCommand command, int32_t topic) {
  CloseViewer();
  std::string file, window;
  SplitHelpTarget(target, &file, &window);
  const HelpPageShown page = LoadHelpPage(file, command, topic);
  const Environment env = ReadEnvironment();
  // A name of its own, made exclusively (never through a link planted in the shared folder).
  std::string pageFile;
  const FileHandle out = CreateUniqueFile(env.tempDir, "vorel-help-", ".txt", &pageFile);
  if (out == kNoFile) {
    std::fprintf(stderr, "help: cannot write the page in %s\n", env.tempDir.c_str());
    return 0;
  }
  const std::string text = page.title + "\n\n" + page.text;
  const bool written = WriteFile(out, text.data(), text.size()) == static_cast<int64_t>(text.size());
  if (!CloseFile(out) || !written || pageFile.size() >= sizeof g_pageFile) {
    ::unlink(pageFile.c_str());
    std::fprintf(stderr, "help: cannot write the page in %s\n", env.tempDir.c_str());
    return 0;
  }
  std::snprintf(g_pageFile, sizeof g_pageFile, "%s", pageFile.c_str());
  std::string program = env.helpViewer;
  char* argv[] = {program.data(), const_cast<char*>(pageFile.c_str()), nullptr};
  pid_t pid = -1;
  if (const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); err != 0) {
    if (program != g_missingViewer) {
      std::fprintf(stderr, "help: cannot start the viewer \"%s\" (%s); help is not shown\n", program.c_str(),
                   std::strerror(err));
      std::snprintf(g_missingViewer, sizeof g_missingViewer, "%s", program.c_str());
    }
    RemovePageFile();
    return 0;
  }
  g_viewer = pid;
  return 1;
}

bool IsViewerOpen() {
  Reap();
  return g_viewer > 0;
}

void CloseViewer() {
  if (g_viewer > 0) {
    kill(g_viewer, SIGTERM);  // only the viewer this program started
    for (int i = 0; i < 20 && g_viewer > 0; ++i) {
      Reap();
      if (g_viewer > 0) usleep(10000);
    }
    g_viewer = -1;  // a viewer that ignores the request is left to itself
  }
  RemovePageFile();
}

namespace {
class ViewerHelpDriver : public HelpDriver {
 public:
  int Open(const std::string& target, HelpCommand command, int32_t topic) override {
    return OpenHelpInViewer(target, command, topic);
  }
  bool IsOpen() override { return IsViewerOpen(); }
  void Close() override { CloseViewer(); }
};
}  // namespace

std::unique_ptr<HelpDriver> MakeViewerHelpDriver() { return std::make_unique<ViewerHelpDriver>(); }

}  // namespace platform
