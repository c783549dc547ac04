// The program's open book as the menu rooms keep it: run a frame by every room tick, discarded
// by the room's Leave, and gone from the slot before its own close callback runs.
#include "shellbase/open_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/screen.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/shell_book.h"
#include "shellbase/tests/book_test_art.h"
#include "gui/tests/gui_harness.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace {

using namespace gui_harness;

class BackScreen : public ScreenServices {
 public:
  GFXSurface* BackSurface() override { return back.get(); }
  GFXSurface* UnlockBackSurface() override {
    if (back->lockCount > 1) UnlockSurface(back.get());  // the bench keeps its own lock
    return back.get();
  }
  MemSurface back = MakeMemSurface();
};

class BareMenuRoom : public RMMenuRoomBase {};

int32_t BlankPages(RMBook*, int32_t, int32_t) { return 1; }

int g_discards = 0, g_closes = 0;
bool g_slotEmptyInCallback = false;

class OpenBookTest : public BookTestSuite {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartBookPlatform(folder->path(), &screen));
    SetBookEffectSinkForTest([](int32_t) {});
    g_discards = g_closes = 0;
    g_slotEmptyInCallback = false;
    room.Enter();
  }
  void TearDown() override {
    room.Leave();
    ResetProgramStateForTest();
    StopBookPlatform();
    GuiTest::TearDown();
  }
  // Opens a book on its first spread and hands it to the slot.
  static void OpenOne() {
    std::unique_ptr<RMBook> book = RMBook::Create("testbook.pba", 6, BlankPages, "booktext.pft", "booktext.pft");
    ASSERT_NE(book, nullptr);
    book->closeCallback = [](RMBook*) {
      ++g_closes;
      g_slotEmptyInCallback = GetOpenBook() == nullptr;
    };
    book->Open(1);
    SetOpenBook(std::move(book), [] { ++g_discards; });
  }
  // Room ticks (the stepped clock moving on with each) until the open book rests or is gone.
  int TickUntilSettled(int limit = 400) {
    int n = 0;
    for (; n < limit; ++n) {
      const RMBook* b = GetOpenBook();
      if (b == nullptr || (!b->Turning() && !(b->Flags() & (RMBook::kWaitingToOpen | RMBook::kBusy)))) break;
      platform::Message m;
      while (platform::PollMessage(&m)) {
      }
      room.Tick();
    }
    return n;
  }

  BackScreen screen;
  BareMenuRoom room;
};

TEST_F(OpenBookTest, TheRoomsTickRunsTheBookAndLeaveDiscardsIt) {
  OpenOne();
  ASSERT_NE(GetOpenBook(), nullptr);
  // Only the room's ticks move it: the cover waits a second, then the book turns to page 1.
  const int ticks = TickUntilSettled();
  ASSERT_LT(ticks, 400);
  EXPECT_GE(ticks, 50);  // 1000 ms at 20 ms a tick, then the turns
  const RMBook* book = GetOpenBook();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->CurrentPage(), 1);
  // Each tick draws the spread on the back surface.
  const IntPoint o = book->Origin();
  const int32_t x = book->SpreadWidth() / 3, y = book->SpreadHeight() / 2;
  EXPECT_EQ(PixelAt(screen.back.get(), o.x + x, o.y + y), book->SpreadPicture()->Row(y)[x]);
  room.Leave();
  EXPECT_EQ(GetOpenBook(), nullptr);
  EXPECT_EQ(g_discards, 1);
  EXPECT_EQ(g_closes, 0);  // discarded, not closed: the opener is not told
  room.Leave();            // and a second Leave has nothing left to discard
  EXPECT_EQ(g_discards, 1);
}

TEST_F(OpenBookTest, ABookThatClosesItselfLeavesTheSlotEmptyAndLeaveSafe) {
  OpenOne();
  TickUntilSettled();
  ASSERT_NE(GetOpenBook(), nullptr);
  GetOpenBook()->Close();
  TickUntilSettled();
  EXPECT_EQ(GetOpenBook(), nullptr);
  EXPECT_EQ(g_closes, 1);
  EXPECT_TRUE(g_slotEmptyInCallback);
  room.Leave();
  EXPECT_EQ(g_discards, 0);  // the closed book's opener tidied up in its callback
  // A new book replaces an open one, which is discarded.
  OpenOne();
  OpenOne();
  EXPECT_EQ(g_discards, 1);
  EXPECT_NE(GetOpenBook(), nullptr);
}

}  // namespace
