/*
 * Checks a list control's items, selection, scrolling, sorting and mouse handling. The fixture
 * owns a bare list with no manager or font, so the early tests set by hand the row counts that
 * creation and painting would work out. The last two tests create a list through a manager and use
 * the fixture only for its item texts. There the order of calls matters: a draw settles how many
 * rows and arrows are shown, a move finds the row under the pointer, and a press then acts on it.
 */
#include "gui/gui_list.h"

#include <string>

#include "gfx/tests/font_fixture.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

// A list of n items "item 0" ... with the given visible rows and page size.
class GUIListTest : public GuiTest {
 protected:
  // The pointers are gathered only when all texts are in place, because a growing vector moves its
  // strings and short ones keep their characters inside the object. A null pointer ends the array,
  // which is how SetItems finds the count.
  void Fill(int32_t n, int32_t rows, int32_t page = 0) {
    texts.clear();
    for (int32_t i = 0; i < n; ++i) texts.push_back("item " + std::to_string(i));
    pointers.clear();
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    list.SetItems(pointers.data());
    list.visibleRows = rows;
    list.pageSize = page;
  }
  GUIList list;
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
};

TEST_F(GUIListTest, ItemsAreCopiedInOrder) {
  Fill(3, 10);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_STREQ(list.GetItemText(2), "item 2");
  EXPECT_EQ(list.GetItemText(3), nullptr);
  EXPECT_EQ(list.selectedItem, list.Item(0));
  // Changing the source after SetItems shows that the list holds its own copy of the text.
  texts[0] = "changed";
  EXPECT_STREQ(list.GetItemText(0), "item 0");
  const char* none[] = {nullptr};
  list.SetItems(none);
  EXPECT_EQ(list.Count(), 0);
  // An empty list still has index 0, so only the null item tells that nothing is selected.
  EXPECT_EQ(list.selectedIndex, 0);
  EXPECT_EQ(list.selectedItem, nullptr);
  EXPECT_EQ(list.GetItemText(0), nullptr);
}

TEST_F(GUIListTest, SetSelectionJumpsTheTopByWholeScreens) {
  Fill(30, 10);
  // With 10 rows the top goes from 0 to 20 in steps of 10, the first screen that holds item 25.
  // Going back to 9 returns it to 0.
  EXPECT_EQ(list.SetSelection(25), 1);
  EXPECT_EQ(list.topIndex, 20);
  EXPECT_EQ(list.selectedIndex, 25);
  EXPECT_EQ(list.topItem, list.Item(20));
  EXPECT_EQ(list.SetSelection(9), 1);
  EXPECT_EQ(list.topIndex, 0);
  // An index past the end returns 0 and also drops the old selection.
  EXPECT_EQ(list.SetSelection(30), 0);
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(list.selectedItem, nullptr);
  EXPECT_EQ(list.SetSelection(-1), 0);
}

TEST_F(GUIListTest, PagingAndStepping) {
  Fill(30, 10, 9);
  list.SetSelection(25);
  // 25 + 9 would be 34, so the selection stops at the last item, 29.
  list.PageDown();
  EXPECT_EQ(list.selectedIndex, 29);
  EXPECT_EQ(list.topIndex, 26);  // 30 - 9 / 2
  list.PageDown();  // at the end: nothing
  EXPECT_EQ(list.topIndex, 26);
  list.SelectNext();
  EXPECT_EQ(list.selectedIndex, 29);
  // 29 - 9 = 20 lies above the top at 26, so the top moves up with it.
  list.PageUp();
  EXPECT_EQ(list.selectedIndex, 20);
  EXPECT_EQ(list.topIndex, 20);
  list.SetSelection(0);
  list.SelectPrevious();
  list.PageUp();
  EXPECT_EQ(list.selectedIndex, 0);
  // Painting would set this to the last row drawn. Here items 0 to 2 count as visible, so the step
  // to item 3 pushes the top from 0 to 1.
  list.overflowIndex = 2;
  for (int i = 0; i < 3; ++i) list.SelectNext();
  EXPECT_EQ(list.selectedIndex, 3);
  EXPECT_EQ(list.topIndex, 1);  // past the last row drawn the top follows
  // With the top on the selected item 3, one step back goes above it and takes the top along to 2.
  list.topIndex = 3;
  list.SelectPrevious();
  EXPECT_EQ(list.topIndex, 2);
}

TEST_F(GUIListTest, CopyStateNeedsAsManyItems) {
  Fill(30, 10, 9);
  list.SetSelection(25);
  GUIList other;
  other.SetItems(pointers.data());
  other.CopyState(list);
  EXPECT_EQ(other.selectedIndex, 25);
  EXPECT_EQ(other.topIndex, 20);
  // The top item must be the receiving list's own, as the other list's items go away with that
  // list.
  EXPECT_EQ(other.topItem, other.Item(20));
  EXPECT_EQ(other.pageSize, 9);
  GUIList shorter;
  // This list has no items, so nothing is taken over and its index keeps the starting value.
  shorter.CopyState(list);
  EXPECT_EQ(shorter.selectedIndex, 0);
}

TEST_F(GUIListTest, SortingMovesTheValuesAlong) {
  char b[] = "b", a[] = "A", c[] = "c";
  char* strings[] = {b, a, c};
  int32_t values[] = {1, 2, 3};
  // The last argument 1 sorts upwards and 0 downwards. The pointers are what moves, and each value
  // moves with its string: "A" came second, so its 2 ends up first.
  SortStringsWithValues(strings, 3, values, 1);
  EXPECT_STREQ(strings[0], "A");
  EXPECT_STREQ(strings[1], "b");
  EXPECT_STREQ(strings[2], "c");
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values[2], 3);
  SortStringsWithValues(strings, 3, values, 0);
  EXPECT_STREQ(strings[0], "c");
  EXPECT_EQ(values[0], 3);
  SortStringsWithValues(strings, 1, values, 1);  // nothing for one
  EXPECT_STREQ(strings[0], "c");
}

TEST_F(GUIListTest, PaintingFindsThePageAndTheArrowsPageThroughIt) {
  const std::unique_ptr<GFXFont> font = font_fixture::MonoBlockFont(6, 10, 1);
  GUIManager manager;
  GUIDescription dd = Describe(1, {0, 0, 640, 480}, 0x1);
  dd.font = font.get();
  GUIDialog* dialog = manager.CreateDialog(dd);
  // 108 pixels high: 10 rows of 10 less the frame's 4-pixel margins.
  auto* l = static_cast<GUIList*>(manager.CreateControl(Describe(4, {10, 10, 200, 118}, GUIList::kType, dialog)));
  EXPECT_EQ(l->visibleRows, 10);  // (108 + 1) / 10
  // Only the pointers are wanted here; the fixture's own list is filled along the way but plays no
  // part.
  Fill(30, 10);
  l->SetItems(pointers.data());
  l->listStyle = GUIList::kArrows;
  RecordingSurface s;
  const ScreenRect origin{};
  // The first paint has no earlier result to go by and gives all ten rows to items. It finds that
  // more follow, which makes the next paint keep a row for the arrow.
  l->Draw(&s, &origin);
  EXPECT_EQ(l->pageSize, 9);       // (108 - 8) / 10 - 1
  EXPECT_EQ(l->overflowIndex, 9);  // rows 14..113 hold items 0-9
  EXPECT_EQ(l->drawnCount, 10);
  l->Draw(&s, &origin);  // now the down arrow takes the last row
  EXPECT_EQ(l->overflowIndex, 8);
  EXPECT_EQ(l->drawnCount, 9);
  // A press in the last row pages down to the last item drawn; one in the first row back up.
  Move(manager, 50, 109);
  Press(manager, 50, 109);
  EXPECT_EQ(l->topIndex, 8);
  EXPECT_EQ(l->selectedIndex, 0);  // paging picks nothing
  l->Draw(&s, &origin);
  EXPECT_GT(l->topIndex, 0);
  Move(manager, 50, 12);
  Press(manager, 50, 12);
  // Paging up makes the old top, 8, the last item drawn. With 8 rows drawn, for example, the top
  // would be 8 + 1 - 8 = 1.
  EXPECT_EQ(l->topIndex, std::max(0, 8 + 1 - l->drawnCount));
}

TEST_F(GUIListTest, APressPicksTheHotRowAndTellsTheCallback) {
  GUIManager manager;
  GUIDescription dd = Describe(1, {0, 0, 640, 480}, 0x1);
  dd.callback = LoggingCallback;
  GUIDialog* dialog = manager.CreateDialog(dd);
  auto* l = static_cast<GUIList*>(manager.CreateControl(Describe(4, {10, 10, 200, 110}, GUIList::kType, dialog)));
  Fill(5, 10);
  l->SetItems(pointers.data());
  // Set by hand because nothing is painted: a height of 100 gives five rows of 20.
  l->lineHeight = 20;
  Log().clear();
  Move(manager, 50, 55);  // row (55 - 10) / 20 = 2
  EXPECT_EQ(l->hotIndex, 2);
  Press(manager, 50, 55);
  EXPECT_EQ(l->selectedIndex, 2);
  ASSERT_EQ(CountOf(GuiMessage::kPrimaryHeld), 1);
  // The callback gets the index of the picked item as its first argument.
  EXPECT_EQ(Log().back().a1, 2);
  Move(manager, 300, 300);  // a miss: the hot row falls back to the selection
  EXPECT_EQ(l->hotIndex, 2);
  Move(manager, 50, 109);
  EXPECT_EQ(l->hotIndex, 4);
  // (110 - 10) / 20 = 5, one past the last item, so the hot row falls back to the selected 2.
  Move(manager, 50, 110);  // the bottom edge is inside the rectangle but past the last whole row
  EXPECT_EQ(l->hotIndex, 2);
}

}  // namespace
