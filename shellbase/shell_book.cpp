/*
 * Composes the open pages on an off-screen spread surface and copies that picture to the back
 * buffer once a frame. After Create, Open starts a delay and Update runs the opening turn, later
 * turns and the close. currentPage is the odd left-hand page, its right-hand neighbour is one
 * higher, and -3 means closed. It changes only when Update sees a turn end. StartTurn draws both
 * faces of the moving sheet and then the spread beneath it. Render calls the page renderers, which
 * add text and lists through the drawing methods; those lists are freed at the next turn.
 */
#include "shellbase/shell_book.h"

#include <algorithm>
#include <cstring>

#include "services/input_devices.h"
#include "services/shell_music.h"
#include "services/state_reset.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"
#include "gfx/page_flip.h"
#include "gfx/screen.h"
#include "gfx/text_layout.h"
#include "gui/gui_manager.h"
#include "shellbase/named_resource.h"
#include "platform/clock.h"

namespace {

// Larger page art than this is not a book the screen can show.
constexpr int32_t kLargestSpread = 4096;

GFXFont* LoadFont(const char* name, int32_t format) {
  GFXFont* f = LoadNamed<GFXFont>(name, [](StreamIO& s) { return GFXFont::Load(s); });
  if (f != nullptr) {
    f->alignment = format;
    // The book's own copy takes the book's colours.
    f->flags |= GFXFont::kRecolour;
  }
  return f;
}

int32_t LineHeight(const GFXFont* f) { return f != nullptr ? TextLineHeight(f) : 0; }

// An archive entry by its id (by position in an archive without ids); null when there is none.
GFXBitmap* ArtEntry(const GFXBitmapArray* a, int32_t id) {
  return a != nullptr ? a->Get(GFXBitmapArray::FindIndex(a, id)) : nullptr;
}

// A list entry's text, cut at its 40 bytes whatever the owner left in them.
struct EntryText {
  explicit EntryText(const BookListEntry& e) {
    std::memcpy(text, e.text, sizeof e.text);
    // The copy is 41 bytes long, one more than the entry's 40, so a text that fills its entry
    // without a terminator still ends here.
    text[sizeof e.text] = 0;
  }
  char text[sizeof(BookListEntry::text) + 1];
};

BookEffectSink g_effectSink = nullptr;
// The variable exists for its initialiser, which registers the reset at start-up; a state reset
// then drops the sink.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_effectSink = nullptr; });

void PlayEffect(int32_t effect) {
  if (g_effectSink != nullptr) g_effectSink(effect);
  PlayShellEffect(effect, 1.0f);
}

ScreenRect Offset(const ScreenRect& r, IntPoint by) {
  return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

}  // namespace

// A surface may still be locked when its owner lets it go, so outstanding locks are released one
// by one before the delete.
void RMBook::SurfaceDeleter::operator()(GFXMemSurface* s) const {
  if (s == nullptr) return;
  while (s->lockCount > 0) UnlockSurface(s);
  delete s;
}

std::unique_ptr<RMBook> RMBook::Create(const char* pageArtName, int32_t pageCount, PageRenderer renderer,
                                       const char* textFontName, const char* tabFontName) {
  std::unique_ptr<RMBook> book(new RMBook);
  // A count of 0 becomes 1, since the page limits below are all computed from pageCount.
  book->pageCount = pageCount == 0 ? 1 : pageCount;
  book->pageArt.reset(LoadNamed<GFXBitmapArray>(pageArtName, [](StreamIO& s) { return GFXBitmapArray::Load(s, 0); }));
  book->bookArt.reset(LoadNamed<GFXBitmapArray>("book.pba", [](StreamIO& s) { return GFXBitmapArray::Load(s, 0); }));
  if (book->pageArt == nullptr || book->bookArt == nullptr) return nullptr;
  // Must be set before Layout, which ends by rendering currentPage and the page after it.
  book->currentPage = kClosedBook;
  // Either font may be missing without failing Create: DrawTab then leaves out the label,
  // DrawPageText draws nothing and AddList adds nothing.
  book->textFont.reset(LoadFont(textFontName, 17));
  book->tabFont.reset(LoadFont(tabFontName, 12));
  if (!book->Layout()) return nullptr;
  book->flags = kInactive;
  // Assigned after Layout, so the first picture of the closed book is drawn without calling the
  // owner's renderer.
  book->renderer = renderer;
  return book;
}

RMBook::~RMBook() = default;

GFXBitmap* RMBook::PageArt(int32_t id) const { return ArtEntry(pageArt.get(), id); }

const GFXBitmap* RMBook::SpreadPicture() const { return spread != nullptr ? GFXMemSurface::GetBitmap(spread.get()) : nullptr; }

bool RMBook::Layout() {
  // Checking the needed entries first lets the size reads below use their pointers without tests.
  for (int32_t id : {kArtCover, kArtLeftPage, kArtLeftPanel, kArtRightPanel, kArtRightPage, kArtTab})
    if (PageArt(id) == nullptr) return false;
  const GFXBitmap* page = PageArt(kArtLeftPage);
  const GFXBitmap* panel = PageArt(kArtLeftPanel);
  const GFXBitmap* tab = PageArt(kArtTab);
  pageSize = {page->width, page->height};
  panelSize = {panel->width, panel->height};
  tabSize = {tab->width, tab->height};
  const int32_t W = pageSize.x, H = pageSize.y, w2 = panelSize.x, h2 = panelSize.y, w6 = tabSize.x;
  // m is the room one side needs for its panel plus a tab column; pt centres the panel vertically
  // on the page.
  const int32_t m = w2 + w6, pt = (H - h2) / 2;
  // Pages too narrow for panel and tabs: the spread widens and the tabs stick out past the page.
  // With W 300, panel 260 and tab 60, m is 320, so the spread is 640 wide, the left page starts at
  // 20 and the right tabs at 580.
  if (W < m) {
    spreadWidth = 2 * m;
    leftPageBackground = {m - W, 0};
    rightPageBackground = {m, 0};
    leftPanel = {w6, pt};
    rightPanel = {m, pt};
    rightTabColumn = {w6 + 2 * w2, pt};
  } else {
    // Pages wide enough to hold the tabs. With W 300, panel 260 and tab 30, the spread is 600
    // wide, the panels start at 40 and 300, and the right tabs at 560. In both layouts the right
    // page starts at exactly half the spread, which StartTurn relies on when it cuts the picture
    // in two.
    spreadWidth = 2 * W;
    leftPageBackground = {0, 0};
    rightPageBackground = {W, 0};
    leftPanel = {W - w2, pt};
    rightPanel = {W, pt};
    rightTabColumn = {W + w2, pt};
  }
  spreadHeight = H;
  // Rejects empty or oversized art before any surface is allocated from these sizes.
  if (spreadWidth <= 0 || spreadHeight <= 0 || spreadWidth > kLargestSpread || spreadHeight > kLargestSpread) return false;
  // Centres the spread in a 640 by 440 area: a spread of 600 by 400 gets origin 20, 20. Layout
  // positions are relative to the spread, so hit tests add this origin.
  origin = {(640 - spreadWidth) / 2, (440 - H) / 2};
  spread.reset(GFXMemSurface::CreateWithBitmap(spreadWidth, H, 8));
  firstHalf.reset(GFXMemSurface::CreateWithBitmap(spreadWidth / 2, H, 8));
  secondHalf.reset(GFXMemSurface::CreateWithBitmap(spreadWidth / 2, H, 8));
  if (spread == nullptr || firstHalf == nullptr || secondHalf == nullptr) return false;
  // Colour 0 is where there is no book: the room shows through there, beside the closed cover.
  GFXMemSurface::GetBitmap(spread.get())->flags |= GFXBitmap::kTransparent;
  Render(currentPage, currentPage + 1, 0);
  return true;
}

void RMBook::AddTab(int32_t label, int32_t y, int32_t page) {
  if (tabCount >= kMaxTabs) return;
  // Tabs point at the left page of a spread, so an even page moves back by one: 8 becomes 7. The
  // side tests in Render depend on this.
  if ((page & 1) == 0) page -= 1;
  // Sorted by page; a tab of the same page goes after those already there.
  int32_t at = tabCount;
  while (at > 0 && tabs[at - 1].page > page) {
    tabs[at] = tabs[at - 1];
    --at;
  }
  tabs[at] = Tab{label, page, y, 0, 0};
  ++tabCount;
}

void RMBook::AddButton(int32_t action) {
  if (buttonCount >= kMaxButtons) return;
  Button& b = buttons[buttonCount++];
  b.action = action;
  const GFXBitmapArray* art = bookArt.get();
  // Each action owns two neighbouring pictures, normal and pressed: action 3 uses entries 6 and 7.
  // The upper bound keeps 2 * action + 1 within int32_t.
  b.image = action >= 0 && action < 0x3fffffff ? ArtEntry(art, 2 * action) : nullptr;
  b.pressedImage = action >= 0 && action < 0x3fffffff ? ArtEntry(art, 2 * action + 1) : nullptr;
  // Entry 0 sets the size of every button, whatever picture the button itself shows.
  const GFXBitmap* size = ArtEntry(art, 0);
  const int32_t bw = size != nullptr ? size->width : 0, bh = size != nullptr ? size->height : 0;
  // Adding a button moves the earlier ones too, as the width is shared out again. On a 600 wide
  // spread three buttons get 200 each, with centres 100, 300 and 500 from the spread's left edge.
  const int32_t d = spreadWidth / buttonCount;
  for (int32_t i = 0; i < buttonCount; ++i) {
    Button& each = buttons[i];
    each.left = origin.x + d / 2 + i * d - bw / 2;
    each.top = origin.y + spreadHeight + 20;
    each.right = each.left + bw;
    each.bottom = each.top + bh;
  }
}

void RMBook::Open(int32_t page) {
  // Only remembered here: Update first makes the opening turn to page -1 and then turns to this
  // page.
  pendingPage = page;
  Render(kClosedBook, kFrontCover, 0);
  flags &= ~kInactive;
  flags |= kBusy | kWaitingToOpen;
  openTime = platform::TickCount();
}

void RMBook::Close() {
  // kClosing is set before the turn starts because StartTurn reads it to leave out the turn sound.
  // From here on HoverPass and ClickPass ignore the pointer.
  flags |= kBusy | kClosing;
  TurnTo(kClosedBook);
}

// ---- drawing the spread ----

void RMBook::DrawArtAt(int32_t id, IntPoint at, int32_t flip) {
  const GFXBitmap* b = PageArt(id);
  if (b == nullptr) return;
  spread->GetDrawTable()->bitmap(spread.get(), b, &at, flip);
}

void RMBook::DrawPageBackground(int32_t p, int32_t partial) {
  // The closed book's left side, -3, has no picture, nor do numbers beyond pageCount + 1; the
  // spread stays colour 0 there.
  if (p <= kClosedBook || p > pageCount + 1) return;
  if (p == kFrontCover) {
    DrawArtAt(kArtCover, rightPageBackground);
  } else if (p == kInsideCover) {
    DrawArtAt(kArtLeftPage, leftPageBackground);
  } else if (p == pageCount) {
    DrawArtAt(kArtRightPage, rightPageBackground);
  } else if ((p & 1) != 0) {
    // An ordinary page is two layers, the page and the panel on it. On a partly drawn sheet only
    // the panel is kept, so the page edges seem to stay behind.
    if (partial == 0) DrawArtAt(kArtLeftPage, leftPageBackground);
    DrawArtAt(kArtLeftPanel, leftPanel);
  } else {
    if (partial == 0) DrawArtAt(kArtRightPage, rightPageBackground);
    DrawArtAt(kArtRightPanel, rightPanel);
  }
}

IntPoint RMBook::TabPosition(const Tab& tab, int32_t side) const {
  // Left tabs end where the left panel begins; right tabs start where the right panel ends. The
  // tab's own y counts from the top of the panel.
  const IntPoint edge = side == 1 ? rightTabColumn : IntPoint{leftPanel.x - tabSize.x, leftPanel.y};
  return {edge.x, edge.y + tab.y};
}

void RMBook::DrawTab(Tab& tab, int32_t side, bool labelOnly) {
  // Recorded so that Update can redraw the label, and TabHit can test the tab, on the side where
  // it was last drawn.
  tab.side = side;
  const IntPoint at = TabPosition(tab, side);
  if (!labelOnly) DrawArtAt(kArtTab, at, side == 1 ? kFlipNone : kFlipMirror);
  if (tabFont == nullptr) return;
  // Only the low byte of the label is used, as a one-character string.
  const char label[2] = {static_cast<char>(tab.label & 0xff), 0};
  ScreenRect r{at.x, at.y, at.x + tabSize.x - 1, at.y + tabSize.y - 1};
  int32_t colour = tabColour;
  // Pressed wins over hot, and shifts the label by one pixel right and down.
  if (tab.state & kPressed) {
    colour = pressedTabColour;
    r = Offset(r, {1, 1});
  } else if (tab.state & kHot) {
    colour = hotTabColour;
  }
  GFXFont::SetTextColor(tabFont.get(), colour);
  spread->GetDrawTable()->textInRect(spread.get(), tabFont.get(), &r, label);
}

// Builds the picture in layers: ordinary pages, tabs, front cover, then the renderers' content.
// Later layers cover earlier ones, so the order matters.
void RMBook::Render(int32_t a, int32_t b, int32_t partial) {
  if (spread == nullptr) return;
  GFXSurface* s = spread.get();
  LockSurface(s);
  s->GetDrawTable()->clear(s, 0);
  if (b != kFrontCover) DrawPageBackground(b, partial);
  if (a != kFrontCover) DrawPageBackground(a, partial);
  if (partial != 0) {
    // The tabs that change sides during this turn. Between spreads 1 and 7, in either direction,
    // these are the tabs of pages 3 to 7. They are drawn on both sides because each half of the
    // picture becomes one face of the sheet.
    const int32_t low = std::min(currentPage, targetPage) + 2, high = std::max(currentPage, targetPage);
    for (int32_t i = 0; i < tabCount; ++i)
      if (tabs[i].page >= low && tabs[i].page <= high) DrawTab(tabs[i], 0, false);
    for (int32_t i = tabCount - 1; i >= 0; --i)
      if (tabs[i].page >= low && tabs[i].page <= high) DrawTab(tabs[i], 1, false);
  } else {
    for (int32_t page : {a, b}) {
      // Tabs up to the current spread lie on the left, later ones on the right: at pages 5 and 6,
      // tab 5 is left and tab 7 right. The loops run in opposite directions so that, where tabs
      // overlap, the one nearest the open spread ends up on top.
      if ((page & 1) == 0) {
        for (int32_t i = tabCount - 1; i >= 0; --i)
          if (tabs[i].page >= page) DrawTab(tabs[i], 1, false);
      } else {
        for (int32_t i = 0; i < tabCount; ++i)
          if (tabs[i].page <= page) DrawTab(tabs[i], 0, false);
      }
    }
  }
  // Hover and press marks do not outlive a Render; the next pointer event sets them again.
  for (int32_t i = 0; i < tabCount; ++i) tabs[i].state = 0;
  // The cover was held back until now so that it hides the tabs lying under it.
  if (b == kFrontCover) DrawPageBackground(b, partial);
  if (a == kFrontCover) DrawPageBackground(a, partial);
  for (int32_t page : {a, b}) {
    const int32_t side = (page & 1) == 0 ? 1 : 0;
    // Renderers are called for whatever page numbers Render got, including -3 and -2, so they must
    // ignore pages they don't know. They draw inside the lock taken above, so the locks of the
    // drawing methods nest in it.
    if (secondRenderer != nullptr) secondRenderer(this, page, side);
    if (renderer != nullptr) renderer(this, page, side);
  }
  UnlockSurface(s);
}

// ---- page drawing for renderers ----

void RMBook::DrawShadowedText(GFXFont* font, const ScreenRect& rect, const char* text, int32_t colour) {
  GFXSurface* s = spread.get();
  LockSurface(s);
  // A shadow colour of 0 turns the shadow off. Otherwise it goes down first, one pixel right and
  // down, so the text lies over it.
  if (shadowColour != 0) {
    GFXFont::SetTextColor(font, shadowColour);
    const ScreenRect shadow = Offset(rect, {1, 1});
    DrawTextInRect(s, &shadow, font, text);
  }
  GFXFont::SetTextColor(font, colour);
  DrawTextInRect(s, &rect, font, text);
  UnlockSurface(s);
}

void RMBook::DrawPageText(int32_t side, const char* text, const ScreenRect& rect, int32_t colour, GFXFont* font) {
  if (text == nullptr || spread == nullptr) return;
  if (font == nullptr) font = textFont.get();
  if (font == nullptr) return;
  DrawShadowedText(font, Offset(rect, PanelOf(side)), text, colour == -1 ? textColour : colour);
}

void RMBook::DrawCentredPageText(int32_t side, const char* text, const ScreenRect& rect, int32_t colour,
                                 GFXFont* font) {
  if (text == nullptr) return;
  const GFXFont* f = font != nullptr ? font : textFont.get();
  ScreenRect r = rect;
  if (f != nullptr) {
    const int64_t charWidth = f->ScaledFixedWidth();
    // Assumes a fixed-width font. In a rect from 10 to 210, five characters of 8 pixels give (210
    // - 40 - 10) / 2 = 80, so the text starts at 90. Text wider than the rect keeps the left edge.
    const int64_t offset = (static_cast<int64_t>(rect.right) - charWidth * static_cast<int64_t>(std::strlen(text)) - rect.left) / 2;
    if (offset > 0) r.left += static_cast<int32_t>(offset);
  }
  DrawPageText(side, text, r, colour, font);
}

void RMBook::DrawListEntries(const List& list, bool hover) {
  GFXSurface* s = spread.get();
  const IntPoint panel = PanelOf(list.side);
  LockSurface(s);
  for (int32_t i = 0; i < list.count; ++i) {
    const EntryText entry(list.entries[i]);
    const IntPoint at{panel.x + list.x, panel.y + list.y + i * list.lineHeight};
    int32_t colour = textColour;
    // Update calls this with hover set on each frame without a turn, so a row returns to
    // textColour as soon as it is no longer hot.
    if (hover && i == list.hotEntry) colour = (list.state & kPressed) ? pressedListColour : hotListColour;
    // One line each: an entry never wraps into the next one's row.
    if (shadowColour != 0) {
      const IntPoint shadow{at.x + 1, at.y + 1};
      GFXFont::SetTextColor(list.font, shadowColour);
      s->GetDrawTable()->text(s, list.font, &shadow, entry.text);
    }
    GFXFont::SetTextColor(list.font, colour);
    s->GetDrawTable()->text(s, list.font, &at, entry.text);
  }
  UnlockSurface(s);
}

void RMBook::AddList(int32_t side, int32_t count, IntPoint point, const BookListEntry* entries, GFXFont* font,
                     int32_t lineHeight) {
  // A list beyond the fourth is neither stored nor drawn. The text font is required even if the
  // caller passes its own.
  if (listCount_ >= kMaxLists || textFont == nullptr || spread == nullptr) return;
  auto list = std::make_unique<List>();
  list->side = side == 1 ? 1 : 0;
  list->x = point.x;
  list->y = point.y;
  // Only the pointer is kept, and both Update and ClickPass read through it later. The owner's
  // array must outlive the list, not just this call.
  list->entries = entries;
  list->font = font != nullptr ? font : textFont.get();
  list->lineHeight = lineHeight != 0 ? lineHeight : LineHeight(list->font);
  list->count = entries != nullptr ? std::clamp(count, 0, kMaxListEntries) : 0;
  // The widest row sets the clickable width for all rows, see ListEntryHit.
  for (int32_t i = 0; i < list->count; ++i)
    list->widest = std::max(list->widest, GFXFont::GetStringWidth(list->font, EntryText(entries[i]).text));
  list->totalHeight = list->count * list->lineHeight;
  DrawListEntries(*list, false);
  lists_[listCount_++] = std::move(list);
}

void RMBook::DrawPageBitmap(int32_t side, const GFXBitmap* bitmap, IntPoint point) {
  if (bitmap == nullptr || spread == nullptr) return;
  const IntPoint panel = PanelOf(side);
  const IntPoint at{panel.x + point.x, panel.y + point.y};
  GFXSurface* s = spread.get();
  LockSurface(s);
  s->GetDrawTable()->bitmap(s, bitmap, &at, kFlipNone);
  UnlockSurface(s);
}

void RMBook::DrawPageBitmapFile(int32_t side, const char* fileName, IntPoint point) {
  // Loaded afresh on each call and freed once drawn, as the spread keeps the pixels.
  std::unique_ptr<GFXBitmap> b(LoadNamed<GFXBitmap>(fileName, [](StreamIO& s) { return GFXBitmap::Load(s, 0); }));
  DrawPageBitmap(side, b.get(), point);
}

void RMBook::DrawPageArt(int32_t side, int32_t entryId, IntPoint point) { DrawPageBitmap(side, PageArt(entryId), point); }

void RMBook::FreeLists() {
  for (auto& l : lists_) l.reset();
  listCount_ = 0;
}

// ---- turning ----

void RMBook::NextSpread() {
  // With 10 pages the last spread is 9 and 10: from 7 the turn is allowed, from 9 it is not.
  if (turning != 0 || currentPage >= pageCount - 2) return;
  targetPage = currentPage + 2;
  StartTurn(true);
}

void RMBook::PreviousSpread() {
  // Stops at page -1, the inside of the cover, so paging back does not close the book.
  if (turning != 0 || currentPage < 0) return;
  targetPage = currentPage - 2;
  StartTurn(false);
}

void RMBook::TurnTo(int32_t page) {
  if (turning != 0) return;
  // An even page is the right half of a spread, so its left neighbour becomes the target: 6 turns
  // to 5.
  if ((page & 1) == 0) page -= 1;
  targetPage = page;
  if (page < kClosedBook || page > pageCount - 1 || page == currentPage) return;
  // However far away the target is, a single sheet turns.
  StartTurn(currentPage < targetPage);
}

void RMBook::StartTurn(bool forward) {
  if (forward ? currentPage == pageCount + 1 : currentPage == kClosedBook) return;
  turning = 1;
  flags |= kBusy;
  turnDirection = forward ? 1 : 0;
  pageTurn = std::make_unique<PageFlip>();
  // The hinge is the middle of the spread, in screen coordinates.
  pageTurn->SetOrigin({rightPageBackground.x + origin.x, rightPageBackground.y + origin.y});
  for (GFXMemSurface* half : {firstHalf.get(), secondHalf.get()}) {
    LockSurface(half);
    half->GetDrawTable()->clear(half, 0);
    UnlockSurface(half);
  }
  // The old lists go before the Render calls below, whose renderers may add new ones.
  FreeLists();
  const auto copyHalves = [this]() {
    const int32_t half = spreadWidth / 2;
    // Rect edges are inclusive: a 600 wide spread splits into 0 to 299 and 300 to 599. The right
    // half becomes the sheet's front and the left half its back.
    const ScreenRect left{0, 0, half - 1, spreadHeight - 1}, right{half, 0, 2 * half - 1, spreadHeight - 1};
    const IntPoint at{0, 0};
    const GFXBitmap* source = GFXMemSurface::GetBitmap(spread.get());
    for (auto [to, from] : {std::pair{secondHalf.get(), &left}, std::pair{firstHalf.get(), &right}}) {
      LockSurface(to);
      to->GetDrawTable()->bitmapRect(to, source, from, &at, kFlipNone);
      UnlockSurface(to);
    }
  };
  if (forward) {
    // The spread surface serves twice, so the sheet must be copied out before the second Render
    // overwrites it. Turning from 1 to 7, the sheet has page 2 on its front and 7 on its back, and
    // pages 1 and 8 lie beneath.
    Render(currentPage + 1, targetPage, 1);
    copyHalves();
    Render(currentPage, targetPage + 1, 0);
  } else {
    // Turning back from 7 to 1, the sheet has page 2 on its front and 7 on its back, over pages 1
    // and 8. When the target is the closed book the sheet is drawn in full, page background and
    // tabs included, as the whole left side swings over with the cover.
    Render(targetPage + 1, currentPage, targetPage == kClosedBook ? 0 : 1);
    copyHalves();
    Render(targetPage, currentPage + 1, 0);
  }
  pageTurn->SetFrontBitmap(GFXMemSurface::GetBitmap(firstHalf.get()));
  pageTurn->SetBackBitmap(GFXMemSurface::GetBitmap(secondHalf.get()));
  pageTurn->SetDirection(turnDirection);
  pageTurn->verticalHinge = 1;
  pageTurn->SetDistance(kProjectionDistance);
  pageTurn->Start(kTurnStepMs, kTurnAngleStep);
  if (!(flags & kClosing)) PlayEffect(kTurnEffect);
}

// ---- the frame ----

RMBook::UpdateResult RMBook::Update() {
  if (closed_) return UpdateResult::Closed;
  if (flags & kInactive) return UpdateResult::Open;
  // The flag is cleared so that the opening turn, from -3 to -1, starts just once.
  if ((flags & kWaitingToOpen) && platform::TickCount() - openTime > kOpenDelayMs) {
    flags &= ~kWaitingToOpen;
    NextSpread();
  }
  GFXSurface* back = Screen().BackSurface();
  // The caller may already hold the lock on the back buffer; only a lock taken here is released at
  // the end.
  const bool wasLocked = back != nullptr && back->lockCount > 0;
  if (back != nullptr && !wasLocked) LockSurface(back);
  const auto drawSpread = [&]() {
    if (back == nullptr) return;
    const GFXBitmap* picture = GFXMemSurface::GetBitmap(spread.get());
    back->GetDrawTable()->bitmap(back, picture, &origin, kFlipNone);
  };
  // Shows hover and press changes by redrawing just the labels and list rows over the standing
  // picture. During a turn the spread is left alone.
  if (turning == 0) {
    LockSurface(spread.get());
    for (int32_t i = 0; i < tabCount; ++i) DrawTab(tabs[i], tabs[i].side, true);
    for (int32_t i = 0; i < listCount_; ++i) DrawListEntries(*lists_[i], true);
    UnlockSurface(spread.get());
  }
  drawSpread();
  // Buttons stay hidden while the book waits to open, turns or closes; ClickPass ignores them
  // under the same flag.
  if (!(flags & kBusy) && back != nullptr) {
    for (int32_t i = 0; i < buttonCount; ++i) {
      const Button& b = buttons[i];
      const GFXBitmap* image = (b.state & kPressed) ? b.pressedImage : b.image;
      if (image == nullptr) continue;
      const IntPoint at{b.left, b.top};
      back->GetDrawTable()->bitmap(back, image, &at, kFlipNone);
    }
  }
  if (turning != 0) {
    if (pageTurn->IsTurning()) {
      pageTurn->Draw();
    } else {
      pageTurn.reset();
      flags &= ~kBusy;
      turning = 0;
      // Only now does the target become the current page. The lists added while the turn was
      // prepared belong to a mix of two spreads, so they are freed and the final Render adds the
      // right ones.
      currentPage = targetPage;
      FreeLists();
      Render(currentPage, currentPage + 1, 0);
      // The old picture was already copied to the back buffer in this frame, so the finished
      // spread is drawn over it at once.
      drawSpread();
      if (flags & kClosing) {
        closed_ = true;
      } else if (pendingPage != -1) {
        const int32_t page = pendingPage;
        // Cleared so that the page asked for in Open is used once and not again when the next turn
        // ends.
        pendingPage = -1;
        TurnTo(page);
      }
    }
  }
  if (back != nullptr && !wasLocked) UnlockSurface(back);
  return closed_ ? UpdateResult::Closed : UpdateResult::Open;
}

// ---- input ----

int32_t RMBook::HandleInput(const InputEvent* e) {
  if (e == nullptr || closed_) return 0;
  int32_t w, h;
  GuiScreenSize(&w, &h);
  switch (e->code) {
    case kGuiCommandPointerX:
    case kGuiCommandPointerY:
      if (e->code == kGuiCommandPointerX)
        pointerX = static_cast<int32_t>(static_cast<float>(w) * e->value);
      else
        pointerY = static_cast<int32_t>(static_cast<float>(h) * e->value);
      // The two axes come as separate events, and 0 marks one that has not arrived. The hover pass
      // runs once both are in, and the reset starts a new pair.
      if (pointerX != 0 && pointerY != 0) {
        HoverPass(pointerX, pointerY);
        pointerX = pointerY = 0;
      }
      return 0;
    case kGuiCommandPrimaryDown:
    case kGuiCommandPrimaryUp:
      ClickPass(static_cast<int32_t>(static_cast<float>(w) * e->PointerX()),
                static_cast<int32_t>(static_cast<float>(h) * e->PointerY()), e->code == kGuiCommandPrimaryDown);
      return 0;
    default:
      return 0;
  }
}

bool RMBook::TabHit(const Tab& tab, int32_t x, int32_t y) const {
  // Uses the side stored by the last DrawTab, so the hit area follows a tab that has changed
  // sides.
  const IntPoint p = TabPosition(tab, tab.side);
  const int32_t left = p.x + origin.x, top = p.y + origin.y;
  return x >= left && x <= left + tabSize.x && y >= top && y <= top + tabSize.y;
}

int32_t RMBook::ListEntryHit(const List& list, int32_t x, int32_t y) const {
  const IntPoint panel = PanelOf(list.side);
  const int32_t left = panel.x + list.x + origin.x, top = panel.y + list.y + origin.y;
  if (x < left || x > left + list.widest) return -1;
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t rowTop = top + i * list.lineHeight;
    // Both edges count, and a shared edge goes to the upper row: with rows of 12 from y 100, y 112
    // is row 0.
    if (y >= rowTop && y <= rowTop + list.lineHeight) return i;
  }
  return -1;
}

bool RMBook::PanelHit(IntPoint panel, int32_t x, int32_t y) const {
  const int32_t left = panel.x + origin.x, top = panel.y + origin.y;
  return x >= left && x <= left + panelSize.x && y >= top && y <= top + panelSize.y;
}

void RMBook::HoverPass(int32_t x, int32_t y) {
  if (flags & (kClosing | kInactive)) return;
  for (int32_t i = 0; i < tabCount; ++i) tabs[i].state &= ~kHot;
  for (int32_t i = 0; i < listCount_; ++i) {
    lists_[i]->state &= ~kHot;
    lists_[i]->hotEntry = -1;
  }
  // Just one tab can be hot; where tabs overlap, the first in page order wins.
  for (int32_t i = 0; i < tabCount; ++i)
    if (TabHit(tabs[i], x, y)) {
      tabs[i].state |= kHot;
      break;
    }
  for (int32_t i = 0; i < listCount_; ++i) {
    const int32_t entry = ListEntryHit(*lists_[i], x, y);
    if (entry >= 0) {
      lists_[i]->hotEntry = entry;
      lists_[i]->state |= kHot;
    }
  }
  // Any pointer movement also ends a button's pressed look.
  for (Button& b : buttons) b.state = 0;
}

void RMBook::ClickPass(int32_t x, int32_t y, bool down) {
  // While a sheet turns clicks are dropped, not queued.
  if (turning != 0 || (flags & (kClosing | kInactive))) return;
  for (int32_t i = 0; i < tabCount; ++i) tabs[i].state &= ~kPressed;
  for (Button& b : buttons) b.state &= ~kPressed;
  for (int32_t i = 0; i < listCount_; ++i) {
    lists_[i]->state &= ~kHot;
    lists_[i]->hotEntry = -1;
  }
  if (down)
    for (int32_t i = 0; i < tabCount; ++i)
      if (TabHit(tabs[i], x, y)) {
        tabs[i].state |= kPressed;
        TurnTo(tabs[i].page);
        return;
      }
  // Turning frees the lists, so the entry's page is read first.
  for (int32_t i = 0; i < listCount_; ++i) {
    const int32_t entry = ListEntryHit(*lists_[i], x, y);
    if (entry < 0) continue;
    lists_[i]->state |= kPressed;
    lists_[i]->hotEntry = entry;
    // The page is read before TurnTo runs. If the turn starts, lists_ has been emptied and perhaps
    // refilled on return, so the loop must end without touching lists_[i] again.
    TurnTo(lists_[i]->entries[entry].page);
    break;
  }
  // A press on a panel pages through the book. If a list entry has just started a turn, NextSpread
  // and PreviousSpread see it and do nothing.
  if (down) {
    if (PanelHit(leftPanel, x, y)) {
      PreviousSpread();
      return;
    }
    if (PanelHit(rightPanel, x, y)) {
      NextSpread();
      return;
    }
  }
  if (flags & kBusy) return;
  for (int32_t i = 0; i < buttonCount; ++i) {
    Button& b = buttons[i];
    if (x < b.left || x > b.right || y < b.top || y > b.bottom) continue;
    PlayEffect(kClickEffect);
    b.state |= kPressed;
    // The callback may close or discard the book: nothing of the book is touched after it.
    if (buttonCallback != nullptr) {
      buttonCallback(this, b.action, currentPage);
      // Returns at once, as b lies inside a book that may no longer exist. An owner with a
      // callback gets the action alone; the built-in meanings below are skipped.
      return;
    }
    switch (b.action) {
      case 0: PreviousSpread(); break;
      case 1: NextSpread(); break;
      default: Close(); break;
    }
    return;
  }
}

bool UpdateBook(std::unique_ptr<RMBook>& book) {
  // Until the book reports Closed the owner's pointer is left as it is.
  if (book == nullptr || book->Update() != RMBook::UpdateResult::Closed) return false;
  // The owner's pointer is empty before the callback runs: it can neither keep nor free a book
  // that is about to go.
  std::unique_ptr<RMBook> closing = std::move(book);
  // As the owner's pointer is already empty, the callback may put a new book there without
  // disturbing the one being closed, which stays alive until the call returns.
  if (closing->closeCallback != nullptr) closing->closeCallback(closing.get());
  closing.reset();
  PlayEffect(RMBook::kClosedEffect);
  return true;
}

// A null sink switches the reporting off; the shell effects play either way.
void SetBookEffectSinkForTest(BookEffectSink sink) { g_effectSink = sink; }
