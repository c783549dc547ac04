/*
 * Calls the HelpSystem singleton and checks the requests that reach the platform's help viewer.
 * The help file is looked up by a path relative to the work folder, so each test runs in a
 * temporary folder and writes its own file there when it needs one. The singleton is reset before
 * and after each test because its topic, path and shown state would otherwise outlive it.
 */
#include "services/help_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/help.h"
#include "platform/help_file.h"
#include "platform/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A help file of a few pages, written by the help file's own writer.
void WriteHelp(const fs::path& file) {
  // Keyed by topic number; each page is a title and its text. A topic outside these four, such as
  // 12345, has no page.
  const std::map<int32_t, platform::HelpPage> pages = {
      {0, {"Contents", "Press F1 in any screen for help on it.\n"}},
      {17, {"Pilot log", "Every flight of your career.\n"}},
      {43, {"Main menu", "Quick Mission puts you straight into the air.\n"}},
      {71, {"Personal information", "Your pilot's name, rank and squadron.\n"}},
  };
  // An output stream does not create missing folders, and opening the file would fail without an
  // error here.
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before a test
  // shows help.
  std::ofstream(file, std::ios::binary) << platform::WriteHelpFile(pages);
}

// Runs each test in a folder of its own, as the game's work folder.
class HelpSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the assertion, because TearDown runs even when SetUp fails and needs a folder
    // to go back to.
    old_ = fs::current_path();
    ASSERT_FALSE(dir_.empty());
    fs::current_path(dir_);
    HelpSystem::ResetForTest();
  }
  void TearDown() override {
    HelpSystem::ResetForTest();
    // Leaves the folder before temp_ is destroyed, which happens after TearDown.
    fs::current_path(old_);
  }
  void WriteSampleHelp() { WriteHelp(dir_ / "data" / "vo2.hlp"); }
  fs::path old_;
  TempFolder temp_{"vorel_help"};
  // Refers into temp_, so it has to be declared after it.
  const fs::path& dir_ = temp_.path();
};

TEST_F(HelpSystemTest, ShowOpensTheRoomsTopicAndClearsTheRequest) {
  WriteSampleHelp();
  HelpSystem& h = HelpSystem::Get();
  h.SetContext(43, "");
  // Raises the flag only; the request goes to the viewer when Show runs, which also lowers the
  // flag.
  RequestHelp();
  EXPECT_EQ(h.requested, 1);
  h.Show(-1, "");  // keeps the room's topic
  EXPECT_EQ(h.requested, 0);
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  const platform::HelpRequest& r = platform::HelpRequests()[0];
  EXPECT_EQ(r.file, ".\\data\\vo2.hlp");
  EXPECT_EQ(r.command, platform::HelpCommand::kContext);
  EXPECT_EQ(r.topic, 43);
  EXPECT_TRUE(r.pageFound);
  EXPECT_EQ(r.title, "Main menu");
  EXPECT_TRUE(h.IsShown());
}

TEST_F(HelpSystemTest, ClosingTheWindowEndsShown) {
  WriteSampleHelp();
  HelpSystem& h = HelpSystem::Get();
  h.Show(17, "");
  EXPECT_TRUE(h.IsShown());
  EXPECT_TRUE(h.IsShown());  // asking again does not close it
  platform::CloseHelpWindow();
  EXPECT_FALSE(h.IsShown());
  EXPECT_EQ(h.shown, 0);
}

TEST_F(HelpSystemTest, DefaultTopicWindowNameAndContents) {
  WriteSampleHelp();
  HelpSystem& h = HelpSystem::Get();
  h.Show(-1, "");  // nothing set: the default topic 0
  h.Show(71, "proc4");
  // A topic of -1 means two things: passed to Show it keeps the current topic, but set as the
  // context it makes the next such Show open the contents.
  h.SetContext(-1, "");
  h.Show(-1, "");  // topic -1 asks for the contents
  const auto& reqs = platform::HelpRequests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].topic, 0);
  EXPECT_EQ(reqs[0].title, "Contents");
  EXPECT_EQ(reqs[1].window, "proc4");
  EXPECT_EQ(reqs[1].title, "Personal information");
  EXPECT_EQ(reqs[2].command, platform::HelpCommand::kFinder);
  EXPECT_EQ(reqs[2].title, "Contents");
}

TEST_F(HelpSystemTest, MissingFileFallsBackToTheCdPathAndIsLocatedOnce) {
  HelpSystem& h = HelpSystem::Get();
  h.Show(43, "");
  EXPECT_EQ(h.path, ".\\data\\vo2.hlp");  // the CD folder's path, tried whether or not it exists
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  EXPECT_FALSE(platform::HelpRequests()[0].pageFound);
  EXPECT_EQ(h.shown, 1);  // the viewer itself reports the missing file
  WriteSampleHelp();
  // The path is the same as before, yet the page is now found, so a failed first try does not
  // stick.
  h.Show(43, "");
  EXPECT_EQ(h.path, ".\\data\\vo2.hlp");
  EXPECT_TRUE(platform::HelpRequests()[1].pageFound);
}

TEST_F(HelpSystemTest, FileNamesMatchWithoutRegardToCase) {
  // Show asks for data\vo2.hlp in lower case, so both the folder and the file name must match
  // despite their spelling.
  WriteHelp(dir_ / "DATA" / "Vo2.Hlp");
  HelpSystem::Get().Show(43, "");
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  EXPECT_TRUE(platform::HelpRequests()[0].pageFound);
}

TEST_F(HelpSystemTest, UnknownTopicShowsAPageSayingSo) {
  WriteSampleHelp();
  HelpSystem::Get().Show(12345, "");
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  EXPECT_FALSE(platform::HelpRequests()[0].pageFound);
}

}  // namespace
