/*
 * Passes help calls to the active driver's help object and gives the back ends the steps they
 * share. A back end splits the target first, then hands the path part to LoadHelpPage, which
 * always returns a page that can be shown. Nothing is kept here between calls; whether a window is
 * open is the driver's to know.
 */
#include "platform/help.h"

#include <cstdio>
#include <map>

#include "platform/drivers.h"
#include "platform/file.h"
#include "platform/help_backends.h"
#include "platform/help_file.h"
#include "platform/path_resolver.h"
#include "platform/trace.h"

namespace platform {

std::string HostPath(const std::string& gamePath) {
  std::string host;
  if (ResolvePath(gamePath, &host) == PathKind::File) return host;
  // Starts again from the game path, dropping anything ResolvePath wrote: "HELP\A.TXT" becomes
  // "HELP/A.TXT".
  for (char& c : host = gamePath)
    if (c == '\\') c = '/';
  return host;
}

bool CanReadFile(const std::string& gamePath) {
  std::string host;
  if (ResolvePath(gamePath, &host) != PathKind::File) return false;
  const FileHandle f = OpenRegularFile(host);
  if (f == kNoFile) return false;
  CloseFile(f);
  return true;
}

void SplitHelpTarget(const std::string& target, std::string* file, std::string* window) {
  // Only the first ">" splits: "a>b>c" gives "a" and "b>c". Without one, substr(0, npos) takes the
  // whole target.
  const size_t gt = target.find('>');
  *file = target.substr(0, gt);
  *window = gt == std::string::npos ? "" : target.substr(gt + 1);
}

HelpPageShown LoadHelpPage(const std::string& file, HelpCommand command, int32_t topic) {
  HelpPageShown page;
  page.title = "Help";
  const FileHandle in = OpenRegularFile(HostPath(file));
  if (in == kNoFile) {
    page.text = "The help file " + file + " cannot be found.\n";
    return page;
  }
  // One byte past the limit is enough for the reader to refuse an oversized file.
  std::string bytes(kMaxHelpFileSize + 1, '\0');
  const int64_t got = ReadFile(in, bytes.data(), bytes.size());
  CloseFile(in);
  // A failed read leaves no bytes, which ParseHelpFile refuses for want of a first line.
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  std::map<int32_t, HelpPage> pages;
  if (!ParseHelpFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &pages) || pages.empty()) {
    page.text = "The help file " + file + " cannot be read.\n";
    return page;
  }
  auto it = pages.find(command == HelpCommand::kFinder ? 0 : topic);
  // The map is sorted, so without a topic 0 the contents are the lowest number, not the first page
  // in the file.
  if (it == pages.end() && command == HelpCommand::kFinder) it = pages.begin();
  if (it == pages.end()) {
    page.text = "There is no help on this topic (" + std::to_string(topic) + ").\n";
    return page;
  }
  page.found = true;
  page.title = it->second.title;
  page.text = it->second.text;
  return page;
}

int OpenHelp(const std::string& target, HelpCommand command, int32_t topic) {
  if (TraceEnabled("help"))
    Trace("help %s %s %d", target.c_str(), command == HelpCommand::kFinder ? "contents" : "topic", topic);
  return ActiveDrivers().help->Open(target, command, topic);
}

bool IsHelpOpen() { return ActiveDrivers().help->IsOpen(); }

void QuitHelp() { ActiveDrivers().help->Close(); }

}  // namespace platform
