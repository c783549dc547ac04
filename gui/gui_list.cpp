/*
 * Keeps a column of text rows with one selected, paints the part that starts at the top row, and
 * turns pointer messages into a hot row, a new selection or a scroll. Painting also measures: it
 * leaves behind the page size, the last row that fitted and the number of rows drawn, and the
 * stepping, paging and arrow code work from those figures. The item pointers refer to objects that
 * `items` owns, so they must change together with it.
 */
#include "gui/gui_list.h"

#include <algorithm>

#include "services/cursor.h"
#include "gui/gui_draw.h"

GUIList::GUIList(const GUIDescription& d) : GUIControl(d) {
  const int32_t h = GuiLineHeight(font);
  // Both edges count: a rectangle from 0 to 99 with a 12 pixel font holds 100 / 12 = 8 rows.
  visibleRows = h > 0 ? (d.rect.bottom - d.rect.top + 1) / h : 0;
  if (d.extra != nullptr) SetItems(static_cast<const char* const*>(d.extra));
}

int32_t GUIList::RowHeight() const {
  const int32_t h = lineHeight != 0 ? lineHeight : GuiLineHeight(font);
  return h > 0 ? h : 1;
}

void GUIList::SetItems(const char* const* strings) {
  items.clear();
  selectedItem = hotItem = topItem = lastVisibleItem = nullptr;
  selectedIndex = 0;
  topIndex = 0;
  for (const char* const* s = strings; s != nullptr && *s != nullptr; ++s) {
    auto item = std::make_unique<GuiListItem>();
    item->text = CopyText(*s);
    items.push_back(std::move(item));
  }
  selectedItem = topItem = Item(0);
}

const char* GUIList::GetItemText(int32_t n) const {
  return n >= 0 && n < Count() ? items[static_cast<size_t>(n)]->text.get() : nullptr;
}

// An index out of range clears the selection, leaves the top row alone and returns 0.
int32_t GUIList::SetSelection(int32_t n) {
  if (n < 0 || n >= Count()) {
    selectedItem = nullptr;
    selectedIndex = -1;
    return 0;
  }
  // The top moves in whole screens: with 8 visible rows, selecting item 20 takes it from 0 to 8 to
  // 16. With 0 visible rows it stays at 0.
  int32_t top = 0;
  for (int32_t i = 1; i <= n; ++i)
    if (i == top + visibleRows) top = i;
  selectedIndex = n;
  selectedItem = Item(n);
  SetTop(top);
  return 1;
}

void GUIList::SelectNext() {
  if (selectedIndex >= Count() - 1) return;
  ++selectedIndex;
  // overflowIndex is the last row that fitted when more follow, so the list scrolls by one row
  // only when the selection passes it. -1 means the last paint reached the end.
  if (overflowIndex != -1 && overflowIndex < selectedIndex) SetTop(topIndex + 1);
}

void GUIList::SelectPrevious() {
  if (selectedIndex <= 0) return;
  --selectedIndex;
  if (selectedIndex < topIndex) SetTop(topIndex - 1);
}

void GUIList::PageDown() {
  const int32_t last = Count() - 1;
  if (selectedIndex == last) return;
  selectedIndex = std::min(selectedIndex + pageSize, last);
  int32_t top = topIndex + pageSize;
  // Near the end the top is set to leave half a page of items: with 20 items, a page of 8 and the
  // top at 12, 20 is past the last item, so the top becomes 20 - 4 = 16. A further call gives 16
  // again and the view stays put.
  if (top >= last) top = Count() - pageSize / 2;
  if (top > topIndex) SetTop(top);
}

void GUIList::PageUp() {
  if (selectedIndex == 0) return;
  selectedIndex = std::max(selectedIndex - pageSize, 0);
  if (selectedIndex < topIndex) SetTop(selectedIndex);
}

void GUIList::CopyState(const GUIList& other) {
  if (other.Count() != Count()) return;
  selectedIndex = other.selectedIndex;
  hotIndex = other.hotIndex;
  topIndex = other.topIndex;
  overflowIndex = other.overflowIndex;
  drawnCount = other.drawnCount;
  visibleRows = other.visibleRows;
  pageSize = other.pageSize;
  // The indexes are looked up in this list's own items; the other list's pointers would dangle
  // once that list is gone.
  selectedItem = Item(selectedIndex);
  hotItem = Item(hotIndex);
  topItem = Item(topIndex);
  lastVisibleItem = Item(overflowIndex);
}

namespace {

void DrawArrow(GFXSurface* s, const ScreenRect& row, bool up, int32_t colour) {
  const int32_t w = row.right - row.left;
  const ScreenRect box{row.left + w / 4, row.top + 2, row.right - w / 4, row.bottom - 2};
  GuiFrame(s, box, colour);
  const int32_t cx = (box.left + box.right) / 2;
  const int32_t tip = up ? box.top + 2 : box.bottom - 2, tail = up ? box.bottom - 2 : box.top + 2;
  for (int32_t dx = -1; dx <= 1; ++dx) GuiLine(s, cx + dx, tip, cx + dx, tail, colour);
  const int32_t back = up ? 3 : -3;
  for (int32_t t = 0; t < 2; ++t) {
    GuiLine(s, cx - 3, tip + back + (up ? t : -t), cx, tip + (up ? t : -t), colour);
    GuiLine(s, cx, tip + (up ? t : -t), cx + 3, tip + back + (up ? t : -t), colour);
  }
}

}  // namespace

void GUIList::Draw(GFXSurface* s, const ScreenRect* origin) {
  ScreenRect r = OffsetRect(rect, origin);
  const int32_t h = RowHeight();
  const int32_t offset = lineHeight != 0 ? GuiLineHeight(font) - h : 0;
  if (!(listStyle & kNoFrame)) GuiFrame(s, r, normalColor);
  // One less than the rows that fit inside the 4 pixel margins: a height from 0 to 99 with 12
  // pixel rows gives 91 / 12 - 1 = 6. It is set before the early return, so paging has a size even
  // when nothing is drawn.
  pageSize = (r.bottom - r.top - 8) / h - 1;
  r = {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
  if (topItem == nullptr || font == nullptr) return;
  GuiSetTextFormat(font, textFormat);
  // The down arrow goes by the overflowIndex of the previous paint, since the loop below works out
  // the new one. Each arrow takes one row of height from the text.
  if (listStyle & kArrows) {
    if (overflowIndex != -1) {
      DrawArrow(s, {r.left, r.bottom - h + 1, r.right, r.bottom}, false, selectedColor);
      r.bottom -= h;
    }
    if (topIndex > 0) {
      DrawArrow(s, {r.left, r.top, r.right, r.top + h - 1}, true, selectedColor);
      r.top += h;
    }
  }
  int32_t index = topIndex;
  int32_t y = r.top;
  while (index < Count()) {
    const ScreenRect row{r.left + 4, y + offset, r.right, y + offset + h - 1};
    const ScreenRect box{r.left, y, r.right, y + h - 1};
    int32_t colour = normalColor;
    if (index == selectedIndex) {
      colour = selectedColor;
      if (listStyle & kFrameRow) GuiFrame(s, box, hotColor);
    } else if ((listStyle & kShowHot) && index == hotIndex) {
      colour = hotColor;
      if (listStyle & kFrameRow) GuiFrame(s, box, selectedColor);
    }
    const int32_t old = GuiTextColor(font);
    GuiSetTextColor(font, colour);
    GuiDrawTextInRect(s, font, row, GetItemText(index));
    GuiSetTextColor(font, old);
    ++index;
    if (index >= Count()) break;
    // Tests the bottom edge of the next row. With rows 12 high and r from 4 to 95, the row at y 76
    // is drawn, but the next would end at 99, so the loop stops after seven rows.
    if (y + 2 * h - 1 > r.bottom) {
      overflowIndex = index - 1;
      lastVisibleItem = Item(index - 1);
      break;
    }
    overflowIndex = -1;
    y += h;
  }
  if (index >= Count()) overflowIndex = -1;
  drawnCount = index - topIndex;
}

GuiArg GUIList::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  const int32_t h = RowHeight();
  const IntPoint* p = message == GuiMessage::kHitTest || message == GuiMessage::kPrimaryPress ? ArgPoint(a1) : nullptr;
  const int32_t oy = a2 != 0 && p != nullptr ? ArgRect(a2)->top : 0;
  switch (message) {
    case GuiMessage::kHitTest: {
      if (!(flags & kGuiVisible)) return 0;
      int32_t r = HitTest(ArgRect(a2), p);
      // The callback gets the address of the result and can turn a hit into a miss or the reverse.
      Call(GuiMessage::kHitTest, id, AsArg(&r));
      if (r != 0) {
        int32_t row = topIndex + (p->y - oy - rect.top) / h;
        if (row >= topIndex + (rect.bottom - rect.top) / h) r = 0;
        if (r != 0 && row < Count()) {
          // The up arrow occupies the first row, so the items sit one row lower than the pointer
          // position suggests.
          if ((listStyle & kArrows) && topIndex > 0) --row;
          hotIndex = row;
          hotItem = Item(row);
        }
      }
      const int32_t shape = GetCursorShape();
      if (r != 0) {
        if ((flags & kGuiEnabled) && shape != kCursorBusy && shape != kCursorActive) {
          SetCursorShape(kCursorActive);
          spare = 1;
        }
        flags |= kGuiHot;
        return AsArg(this);
      }
      // Off the list the hot row falls back to the selection, so a press that takes the hot row
      // then leaves the selection as it was.
      hotIndex = selectedIndex;
      hotItem = selectedItem;
      // `spare` records that this list changed the cursor, so it does not reset a shape set
      // elsewhere.
      if (spare) {
        SetCursorShape(kCursorNormal);
        spare = 0;
      }
      flags &= ~kGuiPressed;
      return 0;
    }
    case GuiMessage::kPrimaryPress: {
      flags |= kGuiMoveArmed | kGuiPressed;
      // The callback hears of the press while the old selection still stands; the new one is
      // reported by the kPrimaryHeld call below.
      const GuiArg result = Call(message, a1, a2);
      lastPoint = *p;
      if ((listStyle & kArrows) && p->y > rect.bottom + oy - h && overflowIndex != -1) {
        topIndex = overflowIndex;
        topItem = lastVisibleItem;
        hotIndex = 0;
        hotItem = nullptr;
      } else if ((listStyle & kArrows) && p->y < rect.top + oy + h && topIndex > 0) {
        // The old top row becomes the last one shown: with the top at 12 and 6 rows drawn, the new
        // top is 7 and the rows run from 7 to 12.
        SetTop(std::max(topIndex + 1 - drawnCount, 0));
        hotIndex = 0;
        hotItem = nullptr;
      } else {
        selectedIndex = hotIndex;
        selectedItem = hotItem;
        Call(GuiMessage::kPrimaryHeld, selectedIndex, AsArg(selectedItem));
      }
      return result;
    }
    default:
      return GUIControl::HandleMessage(target, message, a1, a2);
  }
}

namespace {
// Folds ASCII letters only. Other bytes compare as unsigned, so those above 127 sort after the
// letters.
int CompareFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
    const int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}
}  // namespace

void SortStringsWithValues(char** strings, int32_t count, int32_t* values, int32_t ascending) {
  if (strings == nullptr || count < 2) return;
  for (int32_t i = 0; i < count - 1; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < count; ++j) {
      const int c = CompareFolded(strings[j], strings[best]);
      if (ascending ? c < 0 : c > 0) best = j;
    }
    if (best != i && strings[best] != strings[i]) {
      std::swap(strings[best], strings[i]);
      if (values != nullptr) std::swap(values[best], values[i]);
    }
  }
}
