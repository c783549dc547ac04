// The page-turning book over the headless clock: opening, turning by tab, list and button, the
// frames of the page turn on the screen, and closing with the owner's pointer emptied first.
#include "shellbase/shell_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "services/resource_locator.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/page_flip.h"
#include "gfx/screen.h"
#include "shellbase/tests/book_test_art.h"
#include "gui/tests/gui_harness.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace {

using namespace gui_harness;

// The palette the book art is drawn for: the goldens show the frames through it.
const GFXPalette* BlotterPalette() {
  static const std::unique_ptr<GFXPalette> palette(datakit::MakeBlotterPalette());
  return palette.get();
}

class BackScreen : public ScreenServices {
 public:
  GFXSurface* BackSurface() override { return back.get(); }
  MemSurface back = MakeMemSurface();
};

std::vector<int32_t>& Effects() {
  static std::vector<int32_t> effects;
  return effects;
}

struct Drawn {
  int32_t page, side;
};
std::vector<Drawn>& Renders() {
  static std::vector<Drawn> renders;
  return renders;
}

// Two list rows on page 7, leading to pages 3 and 9.
const BookListEntry kRows[2] = {{"Albatros D.III", 3}, {"Spad S.VII", 9}};

int32_t RecordingRenderer(RMBook* book, int32_t page, int32_t side) {
  Renders().push_back({page, side});
  if (page == 7) book->AddList(side, 2, {20, 100}, kRows, nullptr, 0);
  if (page >= 0) {
    const std::string text = "Page " + std::to_string(page);
    book->DrawPageText(side, text.c_str(), {10, 10, 200, 40}, -1, nullptr);
  }
  return 1;
}

class ShellBookTest : public BookTestSuite {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartBookPlatform(folder->path(), &screen));
    Effects().clear();
    Renders().clear();
    SetBookEffectSinkForTest([](int32_t e) { Effects().push_back(e); });
  }
  void TearDown() override {
    book.reset();
    StopBookPlatform();
    GuiTest::TearDown();
  }
  std::unique_ptr<RMBook> Make(int32_t pages) {
    return RMBook::Create("testbook.pba", pages, RecordingRenderer, "booktext.pft", "booktext.pft");
  }
  // One frame: the stepped clock moves on 20 ms, then the book draws.
  bool Frame() {
    platform::Message m;
    while (platform::PollMessage(&m)) {
    }
    // The room under the book paints the whole screen each frame.
    screen.back->GetDrawTable()->clear(screen.back.get(), 0);
    return UpdateBook(book);
  }
  // Frames until the book rests (no turn, not waiting); how many it took.
  int Settle(int limit = 400) {
    int n = 0;
    while (book && (book->Turning() || (book->Flags() & RMBook::kWaitingToOpen)) && n < limit) {
      Frame();
      ++n;
    }
    return n;
  }
  void Input(uint32_t command, int32_t x, int32_t y) {
    const InputEvent e = ButtonEvent(command, x, y);
    EXPECT_EQ(book->HandleInput(&e), 0);  // the GUI still gets every command
  }
  void Hover(int32_t x, int32_t y) {
    const InputEvent ex = AxisEvent(kGuiCommandPointerX, static_cast<float>(x) / 640.0f);
    const InputEvent ey = AxisEvent(kGuiCommandPointerY, static_cast<float>(y) / 480.0f);
    book->HandleInput(&ex);
    book->HandleInput(&ey);
  }
  // The screen point of a tab's middle, on the side it was last drawn.
  IntPoint TabMiddle(int32_t i) const {
    const RMBook::Tab& t = book->GetTab(i);
    const IntPoint edge = t.side == 1 ? book->RightTabColumn() : IntPoint{book->LeftPanel().x - book->TabSize().x, book->LeftPanel().y};
    return {book->Origin().x + edge.x + book->TabSize().x / 2, book->Origin().y + edge.y + t.y + book->TabSize().y / 2};
  }
  uint8_t BackAt(int32_t x, int32_t y) const { return PixelAt(screen.back.get(), x, y); }
  uint8_t SpreadAt(int32_t x, int32_t y) const { return book->SpreadPicture()->Row(y)[x]; }
  // Pixels (of every fourth) of the book's place on the screen that differ from the spread.
  int DifferFromSpread() const {
    int n = 0;
    const IntPoint o = book->Origin();
    for (int32_t y = 0; y < book->SpreadHeight(); y += 2)
      for (int32_t x = 0; x < book->SpreadWidth(); x += 2) {
        if (SpreadAt(x, y) != BackAt(o.x + x, o.y + y)) ++n;
      }
    return n;
  }

  BackScreen screen;
  std::unique_ptr<RMBook> book;
};

TEST_F(ShellBookTest, OpensTurnsToATabsPageShowingTheTurnAndClosesItself) {
  book = Make(12);
  ASSERT_NE(book, nullptr);
  book->AddTab('A', 10, 0);   // page -1
  book->AddTab('C', 110, 7);  // page 7
  book->AddTab('B', 60, 4);   // page 3
  for (int32_t action : {0, 1, 3}) book->AddButton(action);
  EXPECT_EQ(book->CurrentPage(), RMBook::kClosedBook);
  EXPECT_TRUE(book->Flags() & RMBook::kInactive);
  EXPECT_FALSE(Frame());  // an unopened book draws nothing
  EXPECT_EQ(FrameChecksum(screen.back.get()), FrameChecksum(MakeMemSurface().get()));

  book->Open(3);
  // A second on the closed cover: 50 frames of 20 ms are not yet more than 1000 ms.
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_FALSE(book->Turning());
  EXPECT_EQ(book->CurrentPage(), RMBook::kClosedBook);
  // The cover lies on the right half; the left half is the room (colour 0 is not drawn).
  const IntPoint o = book->Origin();
  const IntPoint cover = book->RightPageBackground();
  EXPECT_NE(BackAt(o.x + cover.x + 100, o.y + 100), 0);
  EXPECT_EQ(BackAt(o.x + 20, o.y + 100), 0);
  Frame();
  ASSERT_TRUE(book->Turning());
  EXPECT_EQ(book->TargetPage(), RMBook::kInsideCover);
  ASSERT_NE(book->Turn(), nullptr);
  EXPECT_EQ(book->Turn()->StepCount(), 18);

  // The cover turns over in 18 steps of 10 degrees; every frame of it shows the turning sheet
  // over the spread underneath, and the steps go on from frame to frame.
  int shown = 0, frames = 0, lastStep = -1;
  while (book->Turning() && book->Turn() != nullptr && book->Turn()->IsTurning() && frames < 100) {
    Frame();
    ++frames;
    if (book->Turn() == nullptr) break;
    EXPECT_GT(book->Turn()->StepsDone(), lastStep);
    lastStep = book->Turn()->StepsDone();
    if (book->Turn()->IsTurning() && DifferFromSpread() > 200) ++shown;
    if (frames == 8) {
      EXPECT_TRUE(MatchesGoldenFrame("book_cover_turning", screen.back.get(), BlotterPalette(), "shellbase"));
    }
  }
  EXPECT_GE(frames, 17);
  EXPECT_GE(shown, 15);
  // Then on to the pending page's spread.
  Settle();
  EXPECT_EQ(book->CurrentPage(), 3);
  EXPECT_EQ(book->PendingPage(), -1);
  EXPECT_FALSE(book->Flags() & RMBook::kBusy);
  // At rest the screen shows the spread as rendered.
  Frame();
  EXPECT_EQ(DifferFromSpread(), 0);
  EXPECT_TRUE(MatchesGoldenFrame("book_spread_3", screen.back.get(), BlotterPalette(), "shellbase"));

  // Page 7's tab sticks out of the right edge; a press turns to it, the release does nothing.
  Effects().clear();
  ASSERT_EQ(book->GetTab(2).page, 7);
  EXPECT_EQ(book->GetTab(2).side, 1);
  const IntPoint tab = TabMiddle(2);
  Input(kGuiCommandPrimaryDown, tab.x, tab.y);
  EXPECT_TRUE(book->Turning());
  EXPECT_EQ(book->TargetPage(), 7);
  Input(kGuiCommandPrimaryUp, tab.x, tab.y);
  EXPECT_EQ(book->TargetPage(), 7);
  EXPECT_EQ(Effects(), std::vector<int32_t>{RMBook::kTurnEffect});
  Settle();
  EXPECT_EQ(book->CurrentPage(), 7);
  EXPECT_EQ(book->GetTab(2).side, 0);  // now on the left edge with its page

  // Page 7 lists two rows; a click on the second jumps to the page in its last four bytes.
  ASSERT_EQ(book->ListCount(), 1);
  const RMBook::List* list = book->GetList(0);
  const IntPoint panel = book->LeftPanel();
  const int32_t rowX = o.x + panel.x + list->x + 5, rowY = o.y + panel.y + list->y + list->lineHeight + list->lineHeight / 2;
  Hover(rowX, rowY);
  EXPECT_EQ(book->GetList(0)->hotEntry, 1);
  Input(kGuiCommandPrimaryDown, rowX, rowY);
  EXPECT_EQ(book->TargetPage(), 9);
  Input(kGuiCommandPrimaryUp, rowX, rowY);
  Settle();
  EXPECT_EQ(book->CurrentPage(), 9);

  // Three buttons sit at a sixth, a half and five sixths of the spread; the third closes.
  const int32_t sw = book->SpreadWidth();
  for (int32_t i = 0; i < 3; ++i) {
    const RMBook::Button& b = book->GetButton(i);
    EXPECT_NEAR((b.left + b.right) / 2.0, o.x + sw * (2 * i + 1) / 6.0, 2.0) << i;
    EXPECT_EQ(b.top, o.y + book->SpreadHeight() + 20);
  }
  const RMBook::Button& close = book->GetButton(2);
  ASSERT_NE(close.image, nullptr);
  Frame();  // the buttons are drawn again once the book is at rest
  EXPECT_EQ(BackAt(close.left + 20, close.top + 10), close.image->Row(10)[20]);
  static RMBook* seen;
  static bool ownerEmptyInCallback;
  static std::unique_ptr<RMBook>* owner;
  seen = nullptr;
  ownerEmptyInCallback = false;
  owner = &book;
  RMBook* const open = book.get();
  book->closeCallback = [](RMBook* b) {
    seen = b;
    ownerEmptyInCallback = *owner == nullptr;
    owner->reset();  // what an owner that drops its pointer here does: harmless now
  };
  Effects().clear();
  Input(kGuiCommandPrimaryDown, close.left + 10, close.top + 10);
  EXPECT_TRUE(book->Flags() & RMBook::kClosing);
  EXPECT_EQ(book->TargetPage(), RMBook::kClosedBook);
  int n = 0;
  bool closed = false;
  while (!closed && n < 200) {
    closed = Frame();
    ++n;
  }
  ASSERT_TRUE(closed);
  EXPECT_EQ(book, nullptr);
  EXPECT_EQ(seen, open);
  EXPECT_TRUE(ownerEmptyInCallback);
  // The click, no turning sound for the closing turn, and the closing sound.
  EXPECT_EQ(Effects(), (std::vector<int32_t>{RMBook::kClickEffect, RMBook::kClosedEffect}));
  EXPECT_FALSE(Frame());  // nothing without a book
}

TEST_F(ShellBookTest, ThePointerLightsATabsLetterAndAListRow) {
  book = Make(12);
  ASSERT_NE(book, nullptr);
  book->AddTab('Q', 40, 9);
  book->hotTabColour = 250;  // colours no page art has
  book->hotListColour = 251;
  book->Open(7);
  Settle();
  Frame();
  const auto count = [this](int32_t colour, IntPoint at, IntPoint size) {
    int n = 0;
    for (int32_t y = at.y; y < at.y + size.y; ++y)
      for (int32_t x = at.x; x < at.x + size.x; ++x) n += SpreadAt(x, y) == colour;
    return n;
  };
  const RMBook::Tab& tab = book->GetTab(0);
  ASSERT_EQ(tab.side, 1);
  const IntPoint tabAt{book->RightTabColumn().x, book->RightTabColumn().y + tab.y};
  ASSERT_EQ(book->ListCount(), 1);
  const RMBook::List* list = book->GetList(0);
  const IntPoint rowAt{book->LeftPanel().x + list->x, book->LeftPanel().y + list->y};
  const IntPoint rowSize{list->widest + 1, list->lineHeight};
  EXPECT_EQ(count(250, tabAt, book->TabSize()), 0);
  const IntPoint middle = TabMiddle(0);
  Hover(middle.x, middle.y);
  Frame();
  EXPECT_GT(count(250, tabAt, book->TabSize()), 5);
  // Over the first row: the tab's letter goes back to its colour, the row lights.
  const IntPoint o = book->Origin();
  Hover(o.x + rowAt.x + 3, o.y + rowAt.y + list->lineHeight / 2);
  Frame();
  EXPECT_EQ(count(250, tabAt, book->TabSize()), 0);
  EXPECT_GT(count(251, rowAt, rowSize), 5);
  EXPECT_EQ(count(251, {rowAt.x, rowAt.y + list->lineHeight + 1}, rowSize), 0);  // the second row stays
}

TEST_F(ShellBookTest, APressOnAPageTurnsBackOrOnAndTheButtonsWaitForTheTurn) {
  book = Make(12);
  ASSERT_NE(book, nullptr);
  book->AddButton(1);
  book->Open(5);
  Settle();
  ASSERT_EQ(book->CurrentPage(), 5);
  const IntPoint o = book->Origin(), left = book->LeftPanel(), right = book->RightPanel();
  // A release on a page does nothing; a press on the right page turns on, on the left back.
  Input(kGuiCommandPrimaryUp, o.x + right.x + 50, o.y + right.y + 200);
  EXPECT_FALSE(book->Turning());
  Input(kGuiCommandPrimaryDown, o.x + right.x + 50, o.y + right.y + 200);
  EXPECT_EQ(book->TargetPage(), 7);
  Settle();
  Input(kGuiCommandPrimaryDown, o.x + left.x + 50, o.y + left.y + 200);
  EXPECT_EQ(book->TargetPage(), 5);
  // While the page turns the next button is off.
  const RMBook::Button b = book->GetButton(0);
  Input(kGuiCommandPrimaryDown, b.left + 5, b.top + 5);
  EXPECT_EQ(book->TargetPage(), 5);
  Settle();
  EXPECT_EQ(book->CurrentPage(), 5);
  Input(kGuiCommandPrimaryDown, b.left + 5, b.top + 5);
  EXPECT_EQ(book->TargetPage(), 7);
}

TEST_F(ShellBookTest, TabsAreMadeOddKeptSortedAndCappedAtTwenty) {
  book = Make(60);
  ASSERT_NE(book, nullptr);
  const int32_t pages[] = {8, 3, 20, 0, 15, 4};
  for (int32_t p : pages) book->AddTab('A' + p, p, p);
  std::vector<int32_t> got;
  for (int32_t i = 0; i < book->TabCount(); ++i) got.push_back(book->GetTab(i).page);
  EXPECT_EQ(got, (std::vector<int32_t>{-1, 3, 3, 7, 15, 19}));
  EXPECT_EQ(book->GetTab(1).label, 'A' + 3);  // the earlier tab of a page stays first
  for (int32_t p = 21; book->TabCount() < RMBook::kMaxTabs; p += 2) book->AddTab('x', 0, p);
  book->AddTab('z', 0, 1);
  EXPECT_EQ(book->TabCount(), RMBook::kMaxTabs);
  EXPECT_EQ(book->GetTab(1).page, 3);
  EXPECT_NE(book->GetTab(2).label, 'z');
}

TEST_F(ShellBookTest, TurnsThatCannotBeAreRefused) {
  book = Make(0);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->PageCount(), 1);
  book = Make(11);
  ASSERT_NE(book, nullptr);
  book->Open(-1);
  for (int i = 0; i < 51; ++i) Frame();
  ASSERT_TRUE(book->Turning());
  EXPECT_EQ(book->TargetPage(), -1);
  book->TurnTo(5);  // ignored while a turn runs
  EXPECT_EQ(book->TargetPage(), -1);
  Settle();
  ASSERT_EQ(book->CurrentPage(), -1);
  struct Case {
    int32_t page;
    bool turns;
  };
  const Case cases[] = {{-1, false}, {0, false}, {-4, false}, {11, false}, {12, false}, {500, false}, {9, true}};
  for (const Case& c : cases) {
    book->TurnTo(c.page);
    EXPECT_EQ(book->Turning(), c.turns) << c.page;
  }
  Settle();
  EXPECT_EQ(book->CurrentPage(), 9);
  book->NextSpread();  // the last spread
  EXPECT_FALSE(book->Turning());
  book->PreviousSpread();
  EXPECT_TRUE(book->Turning());
  EXPECT_EQ(book->TargetPage(), 7);
}

TEST_F(ShellBookTest, MissingArtGivesNoBook) {
  EXPECT_EQ(RMBook::Create("no such book.pba", 4, RecordingRenderer, "booktext.pft", "booktext.pft"), nullptr);
  // Fonts are optional: the book opens without text.
  book = RMBook::Create("testbook.pba", 4, RecordingRenderer, "none.pft", nullptr);
  ASSERT_NE(book, nullptr);
  book->AddList(0, 2, {0, 0}, kRows, nullptr, 0);
  EXPECT_EQ(book->ListCount(), 0);
}

TEST_F(ShellBookTest, AButtonCallbackMayDiscardTheBook) {
  book = Make(6);
  ASSERT_NE(book, nullptr);
  book->AddButton(3);
  book->Open(1);
  Settle();
  ASSERT_FALSE(book->Flags() & RMBook::kBusy);
  static std::unique_ptr<RMBook>* owner;
  owner = &book;
  book->buttonCallback = [](RMBook*, int32_t action, int32_t page) {
    EXPECT_EQ(action, 3);
    EXPECT_EQ(page, 1);
    owner->reset();
  };
  const RMBook::Button b = book->GetButton(0);
  Input(kGuiCommandPrimaryDown, b.left + 5, b.top + 5);
  EXPECT_EQ(book, nullptr);
}

}  // namespace
