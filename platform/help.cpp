#include "platform/help.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/backend_choice.h"
#include "platform/help_file.h"
#include "platform/path_resolver.h"

extern char** environ;

namespace platform {

namespace {

// Trivially destructible, so the help object's destructor may still use them at exit.
pid_t g_viewer = -1;
bool g_headlessOpen = false;

std::vector<HelpRequest>& Requests() {
  static auto* list = new std::vector<HelpRequest>;
  return *list;
}

struct Page {
  bool found = false;
  std::string title, text;
};

Page LoadPage(const std::string& file, HelpCommand command, int32_t topic) {
  Page page;
  std::ifstream in(HostPath(file), std::ios::binary);
  if (!in) {
    page.title = "Help";
    page.text = "The help file " + file + " cannot be found.\n";
    return page;
  }
  // One byte past the limit is enough for the reader to refuse an oversized file.
  std::string bytes(kMaxHelpFileSize + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::map<int32_t, HelpPage> pages;
  if (!ParseHelpFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &pages) || pages.empty()) {
    page.title = "Help";
    page.text = "The help file " + file + " cannot be read.\n";
    return page;
  }
  auto it = pages.find(command == HelpCommand::kFinder ? 0 : topic);
  if (it == pages.end() && command == HelpCommand::kFinder) it = pages.begin();
  if (it == pages.end()) {
    page.title = "Help";
    page.text = "There is no help on this topic (" + std::to_string(topic) + ").\n";
    return page;
  }
  page.found = true;
  page.title = it->second.title;
  page.text = it->second.text;
  return page;
}

void Reap() {
  if (g_viewer <= 0) return;
  int status = 0;
  if (waitpid(g_viewer, &status, WNOHANG) == g_viewer) g_viewer = -1;
}

int OpenWithViewer(const Page& page) {
  QuitHelp();
  const char* tmp = std::getenv("TMPDIR");
  const std::string pageFile = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorel-help-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(pageFile, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    out << page.title << "\n\n" << page.text;
  }
  const char* viewer = std::getenv("VOREL_HELP_VIEWER");
  std::string program = viewer && *viewer ? viewer : "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(pageFile.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "help: cannot start the viewer \"%s\"\n", program.c_str());
    return 0;
  }
  g_viewer = pid;
  return 1;
}

}  // namespace

std::string HostPath(const std::string& gamePath) {
  std::string host;
  if (ResolvePath(gamePath, &host) == PathKind::File) return host;
  for (char& c : host = gamePath)
    if (c == '\\') c = '/';
  return host;
}

bool CanReadFile(const std::string& gamePath) {
  std::string host;
  if (ResolvePath(gamePath, &host) != PathKind::File) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

namespace {
void SplitTarget(const std::string& target, std::string* file, std::string* window) {
  const size_t gt = target.find('>');
  *file = target.substr(0, gt);
  *window = gt == std::string::npos ? "" : target.substr(gt + 1);
}
}  // namespace

int OpenHelpInViewer(const std::string& target, HelpCommand command, int32_t topic) {
  std::string file, window;
  SplitTarget(target, &file, &window);
  return OpenWithViewer(LoadPage(file, command, topic));
}

bool IsViewerOpen() {
  Reap();
  return g_viewer > 0;
}

int OpenHelp(const std::string& target, HelpCommand command, int32_t topic) {
  if (!UsesHeadlessBackend()) return OpenHelpInViewer(target, command, topic);
  std::string file, window;
  SplitTarget(target, &file, &window);
  const Page page = LoadPage(file, command, topic);
  Requests().push_back({file, window, command, topic, page.found, page.title});
  g_headlessOpen = true;
  return 1;
}

bool IsHelpOpen() { return UsesHeadlessBackend() ? g_headlessOpen : IsViewerOpen(); }

void QuitHelp() {
  g_headlessOpen = false;
  if (g_viewer > 0) {
    kill(g_viewer, SIGTERM);  // only the viewer this program started
    for (int i = 0; i < 20 && g_viewer > 0; ++i) {
      Reap();
      if (g_viewer > 0) usleep(10000);
    }
    g_viewer = -1;  // a viewer that ignores the request is left to itself
  }
}

const std::vector<HelpRequest>& HelpRequests() { return Requests(); }
void CloseHelpWindow() { g_headlessOpen = false; }
void ResetHelpForTest() {
  QuitHelp();
  Requests().clear();
}

}  // namespace platform
