// Every built room, the message box and the reference books over the sample data set: each file
// they ask the locator for is found. The names come from the rooms themselves, as they run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "services/pending_room.h"
#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "services/room_table.h"
#include "frame/display.h"
#include "frame/tests/frame_test_support.h"
#include "datakit/book_art.h"
#include "datakit/datakit.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/shell_book.h"
#include "shellbase/shell_message.h"
#include "services/resource_stream.h"
#include "flight/flight_messages.h"
#include "multiplayer/multiplayer_variant.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "world/entity_families.h"
#include "world/obj_dat.h"
#include "world/plane_squadron_table.h"

namespace {

class AssetAudit : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_FALSE(install_.path().empty());
    ASSERT_TRUE(datakit::RunBuild(install_.path()));
    std::filesystem::current_path(install_.path());
    platform::Settings::ResetForTest();
    ResetResourceLocatorForTest();
    std::string error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
  }
  void TearDown() override {
    platform::SetTraceTopics("");
    SetProgramVariant(nullptr);
    ReleaseDisplay();
    ResetDisplayForTest();
    CloseAllVolumes();
    ResetResourceLocatorForTest();
    platform::Settings::ResetForTest();
    FrameTest::TearDown();
  }
  // The lines of the files trace that tell of a file not had.
  static std::string Missing(const std::string& trace) {
    std::string out;
    size_t at = 0;
    while (at < trace.size()) {
      const size_t end = trace.find('\n', at);
      const std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.rfind("files:", 0) == 0 && (line.find("not found") != std::string::npos || line.find("refused") != std::string::npos))
        out += line + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  // Enters, ticks and leaves a room; a menu room must have made its palette, font and background
  // of what it found (a file that is there but cannot be read fails here).
  static void Visit(int32_t index, RMRoomBase* room) {
    room->Enter();
    if (auto* menu = dynamic_cast<RMMenuRoomBase*>(room); menu != nullptr) {
      EXPECT_NE(menu->palette, nullptr) << "room " << index;
      EXPECT_NE(menu->font, nullptr) << "room " << index;
      EXPECT_NE(menu->background, nullptr) << "room " << index;
    }
    room->Tick();
    room->Leave();
  }

  TempFolder install_{"vorel_audit"};
};

TEST_F(AssetAudit, EveryBuiltRoomTheMessageBoxAndTheBooksFindTheirFiles) {
  RoomTable& table = RoomTable::Get();
  platform::SetTraceTopics("files,registry");
  ::testing::internal::CaptureStderr();
  // The start room mounts the volumes and starts the display; the quit room closes them last.
  Visit(kRoomStart, table.rooms[kRoomStart]);
  // Its start sequence reads the data tables out of the game's volume.
  EXPECT_GT(ObjDatCount(), 0);
  EXPECT_GT(PlaneSquadronTable::Count(), 0);
  // ... and hands every entity family the world's registry; two of them take a query.
  EntityRegistry& registry = SimWorld::Get().registry;
  for (int32_t i = 0; i < kEntityFamilyCount; ++i) {
    EXPECT_EQ(GetEntityFamily(i).registry, &registry) << GetEntityFamily(i).binder;
    EXPECT_EQ(GetEntityFamily(i).registrySet, 1) << GetEntityFamily(i).binder;
  }
  ASSERT_NE(BrigadeQuery(), nullptr);
  ASSERT_NE(MissionAircraftQuery(), nullptr);
  EXPECT_EQ(registry.QueryStats().inUse, 2);
  int visited = 0;
  for (int32_t i = 0; i < kRoomCount; ++i) {
    RMRoomBase* room = table.rooms[i];
    // The rooms still to be built ask for nothing; the intro only plays the videos.
    if (i == kRoomStart || i == kRoomQuit || i == kRoomIntro || room == nullptr || dynamic_cast<RMPendingRoom*>(room) != nullptr)
      continue;
    Visit(i, room);
    ++visited;
  }
  for (int32_t style = 1; style <= 4; ++style) {
    ShellMessage box;
    EXPECT_TRUE(box.Open(style)) << style;
    EXPECT_NE(box.font, nullptr) << style;
  }
  // The reference books' art with the fonts their contents are set in.
  int count = 0;
  const datakit::BookArtFile* books = datakit::BookArtFiles(&count);
  for (int i = 0; i < count; ++i)
    for (const char* font : {"cour8.pft", "tab.pft"}) {
      const std::unique_ptr<RMBook> book = RMBook::Create(books[i].file, 8, nullptr, font, font);
      ASSERT_NE(book, nullptr) << books[i].file;
      EXPECT_NE(book->TextFont(), nullptr) << font;
      EXPECT_NE(book->TabFont(), nullptr) << font;
    }
  // The quit room shows the title over its own art, and frees the families' queries.
  Visit(kRoomQuit, table.rooms[kRoomQuit]);
  EXPECT_EQ(BrigadeQuery(), nullptr);
  EXPECT_EQ(MissionAircraftQuery(), nullptr);
  EXPECT_EQ(registry.QueryStats().inUse, 0);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  const size_t celestial = trace.find("registry bind BindCelestialRegistry class 17\n");
  const size_t debris = trace.find("registry bind BindDebrisRegistry class 10\n");
  EXPECT_NE(celestial, std::string::npos);
  EXPECT_NE(debris, std::string::npos);
  EXPECT_LT(celestial, debris);
  // The main menu, its six placeholder pages and the filler room at least.
  EXPECT_GE(visited, 8);
  EXPECT_EQ(Missing(trace), "") << trace;
  for (const char* name : {"rmMain.bmp", "planrstr.dat", "mssgpnt.pba", "book.pba", "statbook.pba", "tab.pft"})
    EXPECT_NE(trace.find("\"" + std::string(name) + "\" found"), std::string::npos) << name;
}

TEST_F(AssetAudit, WithTheShellVolumesClosedTheFlightsLineFindsItsTextsAndFont) {
  RoomTable& table = RoomTable::Get();
  table.rooms[kRoomStart]->Enter();
  // The flight room's Enter closes slots 1 and 0; the game's volume stays.
  CloseVolumeSlot(1);
  CloseVolumeSlot(0);
  platform::SetTraceTopics("files");
  ::testing::internal::CaptureStderr();
  CreateFlightMessages();
  ResourceStream title("title.bmp");
  const std::string trace = ::testing::internal::GetCapturedStderr();
  FreeFlightMessages();
  table.rooms[kRoomStart]->Leave();
  EXPECT_EQ(Missing(trace), "") << trace;
  for (const char* name : {"rmsim.dat", "arial10.pft", "title.bmp"})
    EXPECT_NE(trace.find("\"" + std::string(name) + "\" found"), std::string::npos) << name << "\n" << trace;
}

TEST_F(AssetAudit, TheMultiplayerQuitRoomFindsItsFontAndTexts) {
  // The multiplayer program searches its own folders from the start.
  SetProgramVariant(&MultiplayerProgram());
  ResetResourceLocatorForTest();
  RoomTable& table = RoomTable::Get();
  platform::SetTraceTopics("files");
  ::testing::internal::CaptureStderr();
  Visit(kRoomStart, table.rooms[kRoomStart]);
  table.rooms[kRoomQuit]->Enter();
  auto* quit = dynamic_cast<RMMenuRoomBase*>(table.rooms[kRoomQuit]);
  ASSERT_NE(quit, nullptr);
  EXPECT_NE(quit->font, nullptr);
  EXPECT_NE(quit->stringTable, nullptr);
  table.rooms[kRoomQuit]->Tick();
  table.rooms[kRoomQuit]->Leave();
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Missing(trace), "") << trace;
  for (const char* name : {"chat.pft", "xxx.dat"})
    EXPECT_NE(trace.find("\"" + std::string(name) + "\" found"), std::string::npos) << name << "\n" << trace;
}

}  // namespace
