// The help viewer. The target is the help file's path (backslashes as folder separators),
// optionally followed by ">" and a secondary window name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class HelpCommand { kContext, kFinder };

// Shows the topic's page (kFinder: the contents, topic 0 or the first page). A missing or unusable
// help file shows a page saying so. Returns non-zero when a help window was opened.
//   SDL: the page is written to a text file in the temporary folder and the user's viewer
//        ($VOREL_HELP_VIEWER, else xdg-open) is started on it directly, without a shell.
//   Headless: the request is recorded and the window counts as open until CloseHelpWindow.
int OpenHelp(const std::string& target, HelpCommand command, int32_t topic);
// False once the user has closed the help window (the viewer we started has ended).
bool IsHelpOpen();
// Closes the help window if it is open.
void QuitHelp();

// The SDL back end's viewer on its own (tests use it under either back end).
int OpenHelpInViewer(const std::string& target, HelpCommand command, int32_t topic);
bool IsViewerOpen();

// True when the file can be opened for reading.
bool CanReadFile(const std::string& gamePath);
// A game path (backslashes, names in any case) as the host path of the file it names.
std::string HostPath(const std::string& gamePath);

struct HelpRequest {
  std::string file;    // the path part of the target
  std::string window;  // after ">", empty when none
  HelpCommand command;
  int32_t topic;
  bool pageFound;      // the file was read and held the page shown
  std::string title;   // of the page shown
};
// The requests seen by the headless back end, oldest first.
const std::vector<HelpRequest>& HelpRequests();
// Headless: the user closes the help window.
void CloseHelpWindow();
void ResetHelpForTest();

}  // namespace platform
