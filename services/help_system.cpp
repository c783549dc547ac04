/*
 * Keeps one help object for the whole program and passes its topic to the platform's help viewer.
 * SetContext stores the topic and window name that a later Show(-1, ...) reuses, while RequestHelp
 * only raises a flag that Show lowers.
 */
#include "services/help_system.h"

#include "services/state_reset.h"
#include "services/resource_locator.h"
#include "platform/help.h"

namespace {
HelpSystem g_help;
}  // namespace

HelpSystem::HelpSystem() { SetContext(defaultTopic, ""); }

HelpSystem::~HelpSystem() { platform::QuitHelp(); }

HelpSystem& HelpSystem::Get() { return g_help; }

void HelpSystem::ResetForTest() {
  platform::ResetHelpForTest();
  g_help.topic = 0;
  g_help.shown = 0;
  g_help.requested = 0;
  g_help.path.clear();
  g_help.fileName = "vo2.hlp";
  g_help.defaultTopic = 0;
  g_help.windowName.clear();
}

void HelpSystem::SetContext(int32_t newTopic, const char* window) {
  topic = newTopic;
  windowName = window ? window : "";
}

void HelpSystem::Show(int32_t newTopic, const char* window) {
  // With -1 the window argument is ignored too. If the stored topic is itself -1, the finder opens
  // instead of a topic.
  if (newTopic != -1) SetContext(newTopic, window);
  // Located once per run: the path stays empty until then.
  if (path.empty()) {
    // CanReadFile probes only the work folder; the CD path is the fallback, taken unprobed.
    path = GetWorkDir() + "data\\" + fileName;
    if (!platform::CanReadFile(path)) path = GetCdDir() + "data\\" + fileName;
  }
  requested = 0;
  std::string target = path;
  if (!windowName.empty()) target += ">" + windowName;
  shown = platform::OpenHelp(target, topic == -1 ? platform::HelpCommand::kFinder : platform::HelpCommand::kContext,
                             topic);
}

bool HelpSystem::IsShown() {
  if (shown && !platform::IsHelpOpen()) shown = 0;
  return shown != 0;
}

void RequestHelp() { g_help.requested = 1; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&HelpSystem::ResetForTest);
}  // namespace
