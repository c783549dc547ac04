// Headless help: each request is recorded, and the window stays "open" until CloseHelpWindow.
#include "platform/drivers.h"
#include "platform/help_backends.h"

namespace platform {

namespace {
bool g_open = false;  // trivially destructible: QuitHelp may run during exit

// Allocated once and never freed, so the list outlives static destructors.
std::vector<HelpRequest>& Requests() {
  static auto* list = new std::vector<HelpRequest>;
  return *list;
}
}  // namespace

int OpenHelpHeadless(const std::string& target, HelpCommand command, int32_t topic) {
  std::string file, window;
  SplitHelpTarget(target, &file, &window);
  const HelpPageShown page = LoadHelpPage(file, command, topic);
  // Recorded even when the page was not found; pageFound tells the two apart, and the call still
  // returns 1.
  Requests().push_back({file, window, command, topic, page.found, page.title});
  g_open = true;
  return 1;
}

bool IsHeadlessHelpOpen() { return g_open; }
void CloseHelpWindow() { g_open = false; }
// This is the live list, not a copy: a later request may move its elements.
const std::vector<HelpRequest>& HelpRequests() { return Requests(); }

void ResetHelpForTest() {
  // Closes through the active driver, which may not be the headless one, so g_open is cleared
  // separately below.
  QuitHelp();
  g_open = false;
  Requests().clear();
}

namespace {
class HeadlessHelpDriver : public HelpDriver {
 public:
  int Open(const std::string& target, HelpCommand command, int32_t topic) override {
    return OpenHelpHeadless(target, command, topic);
  }
  bool IsOpen() override { return g_open; }
  void Close() override { g_open = false; }
};
}  // namespace

std::unique_ptr<HelpDriver> MakeHeadlessHelpDriver() { return std::make_unique<HeadlessHelpDriver>(); }

}  // namespace platform
