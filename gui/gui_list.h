// A vertical list of text items with a selection, a top line, a hot item and paging arrows.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/gui_control.h"

struct GuiListItem {
  int32_t value = 0;  // left alone by the list
  std::unique_ptr<char[]> text;
};

class GUIList : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x40;
  // Style bits.
  static constexpr int32_t kNoFrame = 0x1;
  static constexpr int32_t kArrows = 0x2;
  static constexpr int32_t kShowHot = 0x4;
  static constexpr int32_t kFrameRow = 0x8;

  GUIList() = default;
  explicit GUIList(const GUIDescription& d);
  static GUIControl* Create(const GUIDescription& d) { return new GUIList(d); }
  static GUIControl* Load(StreamIO&, const GUIDescription& d) { return new GUIList(d); }

  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  // A null-terminated array of texts; the selection and the top go back to the first item.
  void SetItems(const char* const* strings);
  const char* GetItemText(int32_t n) const;
  int32_t SetSelection(int32_t n);
  void SelectNext();
  void SelectPrevious();
  void PageDown();
  void PageUp();
  void CopyState(const GUIList& other);
  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  GuiListItem* Item(int32_t n) { return n >= 0 && n < Count() ? items[static_cast<size_t>(n)].get() : nullptr; }

  std::vector<std::unique_ptr<GuiListItem>> items;
  GuiListItem* selectedItem = nullptr;
  GuiListItem* hotItem = nullptr;
  GuiListItem* topItem = nullptr;
  GuiListItem* lastVisibleItem = nullptr;
  int32_t selectedIndex = 0;
  int32_t hotIndex = -1;
  int32_t topIndex = 0;
  int32_t overflowIndex = -1;
  int32_t drawnCount = 0;
  int32_t lineHeight = 0;
  int32_t pageSize = 0;
  int32_t listStyle = 0;
  int32_t selectedColor = 1;
  int32_t hotColor = 1;
  int32_t normalColor = 255;
  int32_t visibleRows = 0;

 private:
  // Row height: the line height, else the font's; never 0, so a list without a font still works.
  int32_t RowHeight() const;
  void SetTop(int32_t n) {
    topIndex = n;
    topItem = Item(n);
  }
};

// Selection sort of parallel arrays, comparing without regard to ASCII case; the first of equals
// wins. With `ascending` 0 the largest comes first.
void SortStringsWithValues(char** strings, int32_t count, int32_t* values, int32_t ascending);
