// The page-turning reference book: a two-page spread drawn from page art, letter tabs on both
// edges, clickable lists, up to four buttons under it and an animated page turn between spreads.
// It is a widget the owner drives: it opens with a second on its closed cover, turns to the first
// spread and then to the page asked for, and closing turns back to the cover.
//
// Ownership: the owner holds the book in a std::unique_ptr and runs it with UpdateBook. When the
// closing turn has ended, UpdateBook takes the book out of the owner's pointer before anything
// else happens, so the owner never holds a book that is gone, whatever its close callback does.
#pragma once
#include <cstdint>
#include <memory>

#include "gfx/gfx_types.h"

class GFXBitmap;
class GFXBitmapArray;
class GFXFont;
class GFXMemSurface;
class GFXSurface;
class PageFlip;
struct InputEvent;

// One row of a book list, as the owner keeps it: a terminated text and the page it leads to.
struct BookListEntry {
  char text[40];
  int32_t page;
};
static_assert(sizeof(BookListEntry) == 44);

class RMBook {
 public:
  // Called as renderer(book, page, page is even ? 1 : 0); 1 when it drew something. Renderers
  // run inside the book's own calls, so they never destroy the book.
  using PageRenderer = int32_t (*)(RMBook* book, int32_t page, int32_t side);
  using CloseCallback = void (*)(RMBook* book);
  using ButtonCallback = void (*)(RMBook* book, int32_t action, int32_t currentPage);

  static constexpr int32_t kMaxLists = 4, kMaxListEntries = 40, kMaxButtons = 4, kMaxTabs = 20;
  static constexpr int32_t kUnusedTab = 9999, kUnusedButton = 7;
  static constexpr int32_t kClosedBook = -3, kFrontCover = -2, kInsideCover = -1;
  // Page-art entries.
  static constexpr int32_t kArtCover = 0, kArtLeftPage = 1, kArtLeftPanel = 2, kArtRightPanel = 3,
                           kArtRightPage = 4, kArtTab = 6;
  // Flags.
  static constexpr uint32_t kInactive = 0x8, kBusy = 0x10, kClosing = 0x20, kWaitingToOpen = 0x40;
  // Tab, list and button states.
  static constexpr int32_t kHot = 1, kPressed = 2;
  // Shell effects.
  static constexpr int32_t kClickEffect = 0, kTurnEffect = 2, kClosedEffect = 4;
  static constexpr uint32_t kOpenDelayMs = 1000;
  static constexpr int32_t kTurnStepMs = 10;
  static constexpr float kTurnAngleStep = 0.17453292f;
  static constexpr float kProjectionDistance = 1536.0f;

  struct List {
    int32_t side = 0;
    int32_t x = 0, y = 0;
    const BookListEntry* entries = nullptr;  // the owner's
    int32_t lineHeight = 0;
    GFXFont* font = nullptr;  // borrowed
    int32_t widest = 0;
    int32_t totalHeight = 0;
    int32_t hotEntry = -1;
    int32_t count = 0;
    int32_t state = 0;
  };
  struct Button {
    int32_t state = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t action = kUnusedButton;
    GFXBitmap* image = nullptr;  // the book art's
    GFXBitmap* pressedImage = nullptr;
  };
  struct Tab {
    int32_t label = 0;
    int32_t page = kUnusedTab;
    int32_t y = 0;
    int32_t state = 0;
    int32_t side = 0;
  };
  enum class UpdateResult { Open, Closed };

  // Loads the page art, "book.pba" and the two fonts, lays the spread out and draws the closed
  // book. Null when the art is missing or lacks an entry the layout needs.
  static std::unique_ptr<RMBook> Create(const char* pageArtName, int32_t pageCount, PageRenderer renderer,
                                        const char* textFontName, const char* tabFontName);
  virtual ~RMBook();
  RMBook(const RMBook&) = delete;
  RMBook& operator=(const RMBook&) = delete;

  // Draws pages a (left) and b (right) on the spread surface; partial leaves out the page
  // backgrounds of ordinary pages and draws only the tabs that turn with the sheet.
  virtual void Render(int32_t pageA, int32_t pageB, int32_t partial);

  void AddTab(int32_t label, int32_t y, int32_t page);
  void AddButton(int32_t action);
  void Open(int32_t page);
  void Close();
  void NextSpread();
  void PreviousSpread();
  void TurnTo(int32_t page);
  // One frame. Closed once the closing turn has ended; the book then only waits to be destroyed
  // (UpdateBook does that).
  UpdateResult Update();
  // The GUI input hook's half: follows the pointer and the primary button. Always 0, so the GUI
  // still receives every command.
  int32_t HandleInput(const InputEvent* event);

  // Page drawing for renderers: side 1 the right page panel, else the left; positions relative
  // to that panel. Colour -1 is the text colour, a null font the text font.
  void DrawPageText(int32_t side, const char* text, const ScreenRect& rect, int32_t colour, GFXFont* font);
  void DrawCentredPageText(int32_t side, const char* text, const ScreenRect& rect, int32_t colour, GFXFont* font);
  void AddList(int32_t side, int32_t count, IntPoint point, const BookListEntry* entries, GFXFont* font,
               int32_t lineHeight);
  void DrawPageBitmapFile(int32_t side, const char* fileName, IntPoint point);
  void DrawPageArt(int32_t side, int32_t entryId, IntPoint point);
  void DrawPageBitmap(int32_t side, const GFXBitmap* bitmap, IntPoint point);

  // What the owner and tests may read.
  int32_t ListCount() const { return listCount_; }
  const List* GetList(int32_t i) const { return i >= 0 && i < listCount_ ? lists_[i].get() : nullptr; }
  int32_t TabCount() const { return tabCount; }
  const Tab& GetTab(int32_t i) const { return tabs[i >= 0 && i < kMaxTabs ? i : 0]; }
  int32_t ButtonCount() const { return buttonCount; }
  const Button& GetButton(int32_t i) const { return buttons[i >= 0 && i < kMaxButtons ? i : 0]; }
  const GFXFont* TextFont() const { return textFont.get(); }
  const GFXFont* TabFont() const { return tabFont.get(); }
  int32_t PageCount() const { return pageCount; }
  int32_t CurrentPage() const { return currentPage; }
  int32_t TargetPage() const { return targetPage; }
  int32_t PendingPage() const { return pendingPage; }
  uint32_t Flags() const { return flags; }
  bool Turning() const { return turning != 0; }
  const PageFlip* Turn() const { return pageTurn.get(); }
  // The spread as last drawn.
  const GFXBitmap* SpreadPicture() const;
  IntPoint Origin() const { return origin; }
  int32_t SpreadWidth() const { return spreadWidth; }
  int32_t SpreadHeight() const { return spreadHeight; }
  // Layout positions relative to the spread.
  IntPoint LeftPanel() const { return leftPanel; }
  IntPoint RightPanel() const { return rightPanel; }
  IntPoint PanelSize() const { return panelSize; }
  IntPoint TabSize() const { return tabSize; }
  IntPoint RightTabColumn() const { return rightTabColumn; }
  IntPoint RightPageBackground() const { return rightPageBackground; }

  // Colours (palette indexes); the owner may change them after Create.
  int32_t textColour = 41, hotListColour = 255, pressedListColour = 128, shadowColour = 65;
  int32_t tabColour = 255, hotTabColour = 23, pressedTabColour = 128;
  PageRenderer secondRenderer = nullptr;
  CloseCallback closeCallback = nullptr;
  ButtonCallback buttonCallback = nullptr;

 private:
  RMBook() = default;
  bool Layout();
  GFXBitmap* PageArt(int32_t id) const;
  void DrawPageBackground(int32_t page, int32_t partial);
  void DrawArtAt(int32_t id, IntPoint at, int32_t flip = 0);
  void DrawTab(Tab& tab, int32_t side, bool labelOnly);
  IntPoint TabPosition(const Tab& tab, int32_t side) const;
  void DrawListEntries(const List& list, bool hover);
  void DrawShadowedText(GFXFont* font, const ScreenRect& rect, const char* text, int32_t colour);
  void StartTurn(bool forward);
  void FreeLists();
  IntPoint PanelOf(int32_t side) const { return side == 1 ? rightPanel : leftPanel; }
  void HoverPass(int32_t x, int32_t y);
  void ClickPass(int32_t x, int32_t y, bool down);
  bool TabHit(const Tab& tab, int32_t x, int32_t y) const;
  int32_t ListEntryHit(const List& list, int32_t x, int32_t y) const;
  bool PanelHit(IntPoint panel, int32_t x, int32_t y) const;

  std::unique_ptr<List> lists_[kMaxLists];
  int32_t listCount_ = 0;
  Button buttons[kMaxButtons];
  int32_t buttonCount = 0;
  Tab tabs[kMaxTabs];
  int32_t pageCount = 2;
  int32_t currentPage = -1;
  int32_t targetPage = -1;
  std::unique_ptr<GFXFont> textFont, tabFont;
  int32_t tabCount = 0;
  std::unique_ptr<PageFlip> pageTurn;
  std::unique_ptr<GFXBitmapArray> pageArt, bookArt;
  struct SurfaceDeleter {
    void operator()(GFXMemSurface* s) const;
  };
  std::unique_ptr<GFXMemSurface, SurfaceDeleter> firstHalf, secondHalf, spread;
  int32_t turnDirection = 1;
  int32_t turning = 0;
  PageRenderer renderer = nullptr;
  IntPoint leftPageBackground{}, rightPageBackground{}, leftPanel{}, rightPanel{}, rightTabColumn{};
  IntPoint pageSize{}, panelSize{}, tabSize{};
  int32_t spreadWidth = 0, spreadHeight = 0;
  IntPoint origin{};
  int32_t pointerX = 0, pointerY = 0;
  uint32_t flags = 0;
  uint32_t openTime = 0;
  int32_t pendingPage = -1;
  bool closed_ = false;
};

// Runs one frame of the owner's book. When the book has closed itself, the owner's pointer is
// emptied first, then the close callback runs with the book, the book is destroyed and the
// closing sound plays. True on that frame. Nothing without a book.
bool UpdateBook(std::unique_ptr<RMBook>& book);

// Tests hear the shell effects the book plays (0 click, 2 page turn, 4 book closed).
using BookEffectSink = void (*)(int32_t effect);
void SetBookEffectSinkForTest(BookEffectSink sink);
