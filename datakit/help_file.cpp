// The help file "data/vo2.hlp": a short page for each room that names a help topic.
#include "datakit/help_file.h"

#include <filesystem>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/sample_tree.h"
#include "datakit/string_table_writer.h"
#include "platform/help_file.h"

namespace datakit {

// Pages are keyed by topic number. The numbers have gaps and may be listed in any order, since the
// map sorts them. A number entered twice still compiles, but one of the two pages is dropped
// without a message.
std::map<int32_t, platform::HelpPage> SampleHelpPages() {
  return {
      {0, {"Contents",
           "Vorel II puts you in the cockpit over the Western Front, 1916 to 1918.\n"
           "Press F1 in any screen for help on it. During a flight, help waits\n"
           "until you have left the cockpit.\n"}},
      {1, {"Top aces", "The leading aces of the war and their scores.\n"}},
      {4, {"Medals", "The medals you have won, in their case. Click a medal to read its citation.\n"}},
      {17, {"Pilot log", "Every flight of your career, with its date, mission and results.\n"}},
      {29, {"Single missions", "Pick a mission from the list, read its description and fly it.\n"}},
      {34, {"Graphics preferences", "Detail levels, screen size and window or full screen.\n"}},
      {39, {"In flight", "The keys and menus you can use while flying.\n"}},
      {43, {"Main menu",
            "Quick Mission puts you straight into the air. Single Mission lets you choose or\n"
            "build a mission. Campaign follows one pilot from day to day until the Armistice.\n"}},
      {45, {"Mission builder", "Place flights, targets and waypoints to make a mission of your own.\n"}},
      {54, {"Preferences", "Sound, controls and the other settings of the game.\n"}},
      {55, {"Realism preferences", "How hard the flight model, the guns and the weather are on you.\n"}},
      {56, {"Transfer", "Ask for a transfer to another squadron.\n"}},
      {58, {"Mission list", "Scroll through the missions and pick one.\n"}},
      {69, {"Flight planner", "Plan the route of your flight on the map.\n"}},
      {70, {"Briefing", "Read the orders for today's flight before you take off.\n"}},
      {71, {"Personal information", "Your pilot's name, rank, squadron and record.\n"}},
      {619, {"Single mission", "The mission you chose: its description and its flights.\n"}},
  };
}

// Formats the sample pages in memory first and then writes them in one go. Any failure to write is
// reported here through Fail, so a caller just passes the false on.
bool WriteHelpFile(const std::filesystem::path& file) {
  // The error code keeps create_directories from throwing and is not looked at: if the folder is
  // missing after this, the write below fails and gives the message.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The platform prefix matters: this calls the formatter that turns pages into text, where the
  // bare name would mean this function.
  const std::string text = platform::WriteHelpFile(SampleHelpPages());
  std::string error;
  if (!WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    Fail(error);
    return false;
  }
  return true;
}

namespace {
// MakeGameFolder fills in the path of the data folder, so the file name is joined to what it
// returns and not to a path built here.
bool BuildHelp(const std::filesystem::path& out) {
  std::filesystem::path data;
  if (!MakeGameFolder(out, "Data", &data)) return false;
  return WriteHelpFile(data / "vo2.hlp");
}
}  // namespace

DATAKIT_BUILD_STEP(250, "help file", BuildHelp);

}  // namespace datakit
