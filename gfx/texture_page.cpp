/*
 * Packs named 8-bit textures into shared pages and hands out counted entries for them.
 * AcquireTexture is the main path: it looks the name up, otherwise loads the bitmap, tries
 * FindSpace on the pages from the list head, lets Place copy the pixels and then registers the
 * name. The page list, the name blocks and the source hooks live in one TextureState. Pages own
 * their entries, while the name blocks merely point at them, so code that destroys a registered
 * entry must also drop its name, as ReleaseTexture does.
 */
#include "gfx/texture_page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "platform/case_fold.h"
#include "platform/rect.h"

namespace {

constexpr int32_t kNamesPerBlock = 40;
constexpr int32_t kNameBlockBytes = 320;  // string area of a block, terminators included

struct NameSlot {
  TextureEntry* entry;
  std::string name;
};

// A block holds at most 40 names whose lengths with terminators add up to at most 320 bytes.
struct NameBlock {
  // A name takes its length plus one, so 40 names of 7 characters use up both limits at once.
  int32_t stringFree = kNameBlockBytes;
  std::vector<NameSlot> slots;  // sorted by name without case
};

struct TextureState {
  TexturePage* head = nullptr;
  int32_t pageCount = 0;
  std::vector<NameBlock> blocks;
  GFXBitmap* (*loader)(const char*) = nullptr;
  void (*releaser)(GFXBitmap*) = nullptr;
};

// Built on first use, so a call made during the static initialization of another file finds it
// constructed.
TextureState& S() {
  static TextureState s;
  return s;
}

bool SlotLess(const NameSlot& a, const NameSlot& b) { return platform::CompareFolded(a.name, b.name) < 0; }

// Blocks have no order among themselves, so they are tried in turn with a binary search inside
// each. The comparison must match SlotLess, or the search would miss names. Case is ignored, so
// "Wall" and "WALL" share one texture. The returned slot pointer holds only until names are added
// or removed.
NameSlot* FindSlot(std::string_view name) {
  for (NameBlock& b : S().blocks) {
    auto it = std::lower_bound(b.slots.begin(), b.slots.end(), name,
                               [](const NameSlot& s, std::string_view n) { return platform::CompareFolded(s.name, n) < 0; });
    if (it != b.slots.end() && platform::CompareFolded(it->name, name) == 0) return &*it;
  }
  return nullptr;
}

bool NameFitsABlock(const char* name) {
  if (!name || !*name) return false;
  return std::strlen(name) + 1 <= static_cast<size_t>(kNameBlockBytes);
}

// Finds the slot by the entry's address and gives its bytes back to the block. An emptied block
// stays in the list and is filled again by later names.
void RemoveName(const TextureEntry* entry) {
  for (NameBlock& b : S().blocks) {
    for (size_t i = 0; i < b.slots.size(); ++i) {
      if (b.slots[i].entry != entry) continue;
      b.stringFree += static_cast<int32_t>(b.slots[i].name.size()) + 1;
      // The last slot fills the hole and the rest is sorted again.
      b.slots[i] = std::move(b.slots.back());
      b.slots.pop_back();
      // The slots before i are still in order, so only the tail needs sorting before the merge.
      // FindSlot relies on the whole block being sorted.
      std::sort(b.slots.begin() + static_cast<std::ptrdiff_t>(i), b.slots.end(), SlotLess);
      std::inplace_merge(b.slots.begin(), b.slots.begin() + static_cast<std::ptrdiff_t>(i), b.slots.end(), SlotLess);
      return;
    }
  }
}

TexturePage* PageOf(const TextureEntry* entry) {
  for (TexturePage* p = S().head; p; p = p->next)
    if (p->Holds(entry)) return p;
  return nullptr;
}

}  // namespace

TextureEntry::~TextureEntry() { delete view; }

TexturePage* TexturePage::Create() {
  TexturePage* page = new (std::nothrow) TexturePage;
  if (!page) return nullptr;
  page->bitmap = GFXBitmap::Create(kTexturePageSize, kTexturePageSize, 8);
  if (!page->bitmap) {
    delete page;
    return nullptr;
  }
  std::memset(page->bitmap->pixels, 0, static_cast<size_t>(page->bitmap->stride) * kTexturePageSize);
  page->Reset();
  return page;
}

TexturePage::~TexturePage() {
  // The views were made from the page bitmap, so the entries go before it.
  while (entries) {
    TextureEntry* e = entries;
    entries = e->next;
    delete e;
  }
  delete bitmap;
  // The rest of the list, one page at a time (no recursion however long the list).
  TexturePage* rest = next;
  next = nullptr;
  while (rest) {
    TexturePage* n = rest->next;
    // With its link cut, the deleted page's own destructor has no list left to walk.
    rest->next = nullptr;
    delete rest;
    rest = n;
  }
}

void TexturePage::Reset() {
  for (RowRun& r : rows) r = RowRun{};
  used = 0;
}

// A length of 0 makes FindSpace pass over the row. A closed page that later loses its last entry
// is reset by Remove and takes textures again.
void TexturePage::Close() {
  for (RowRun& r : rows) r.length = 0;
}

// Takes each row in turn as the top and intersects the free runs of h rows; the first top whose
// common span is at least w wide wins. On an empty page a width of 64 meets the span 0 to 256 and
// goes to x 192, the next one to 128. If a lower row ends the span earlier, the texture goes to
// the left end instead.
bool TexturePage::FindSpace(int32_t w, int32_t h, Position* at) const {
  if (w <= 0 || h <= 0 || w > kTexturePageSize || h > kTexturePageSize) return false;
  // A quick refusal by area. Passing it proves nothing, since space lost in Place is not counted
  // in used.
  if (kTexturePageSize * kTexturePageSize - used < w * h) return false;
  for (int32_t i = 0; i + h <= kTexturePageSize; ++i) {
    if (rows[i].length < w) continue;
    const int32_t firstEnd = rows[i].start + rows[i].length;
    int32_t lo = rows[i].start, hi = firstEnd;
    int32_t j = i;
    for (; j < i + h; ++j) {
      lo = std::max(lo, rows[j].start);
      hi = std::min(hi, rows[j].start + rows[j].length);
      if (hi - lo < w) break;
    }
    if (j < i + h) continue;
    // Flush against the right end of the first row's run when that end still bounds the area.
    at->y = i;
    at->x = hi == firstEnd ? hi - w : lo;
    return true;
  }
  return false;
}

// The source must be 8-bit with pixels, as one byte per pixel is copied. The entry is made first,
// so a failure leaves the runs and pixels untouched. The new entry starts with one reference, held
// by the caller.
TextureEntry* TexturePage::Place(const GFXBitmap& source, Position at) {
  const int32_t w = source.width, h = source.height;
  TextureEntry* entry = AddView(at.x, at.y, w, h);
  if (!entry) return nullptr;
  entry->references = 1;
  for (int32_t y = at.y; y < at.y + h; ++y) {
    RowRun& run = rows[y];
    if (at.x == run.start) {
      run = {run.start + w, run.length - w};
    } else {
      // Each row keeps one run: the larger remainder (the other is lost).
      const int32_t right = run.start + run.length - (at.x + w);
      const int32_t left = at.x - run.start;
      if (right < left) run = {run.start, left};
      else run = {at.x + w, right};
    }
    if (run.length < 0) run.length = 0;
    std::memcpy(bitmap->Row(y) + at.x, source.Row(y - at.y), static_cast<size_t>(w));
  }
  return entry;
}

// Leaves the row runs alone and starts at zero references, so ReleaseTexture ignores the entry
// until someone acquires it.
TextureEntry* TexturePage::AddView(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kTexturePageSize || y + h > kTexturePageSize) return nullptr;
  // The rectangle's right and bottom edges are inclusive.
  GFXBitmap* view = GFXBitmap::CreateSubBitmap(bitmap, ScreenRect{x, y, x + w - 1, y + h - 1});
  if (!view) return nullptr;
  TextureEntry* entry = new (std::nothrow) TextureEntry;
  if (!entry) {
    delete view;
    return nullptr;
  }
  entry->references = 0;
  entry->view = view;
  entry->pageBitmap = bitmap;
  entry->x = x;
  entry->y = y;
  entry->width = w;
  entry->height = h;
  entry->uOrigin = static_cast<float>(x) / 256.0f;
  entry->vOrigin = static_cast<float>(y) / 256.0f;
  // The extent reaches the last pixel, not the edge after it: 64 pixels at x 192 give an origin of
  // 0.75 and an extent of 63/256, which ends at 255/256.
  entry->uExtent = static_cast<float>(w - 1) / 256.0f;
  entry->vExtent = static_cast<float>(h - 1) / 256.0f;
  entry->next = entries;
  entries = entry;
  used += w * h;
  return entry;
}

bool TexturePage::Holds(const TextureEntry* entry) const {
  for (const TextureEntry* e = entries; e; e = e->next)
    if (e == entry) return true;
  return false;
}

bool TexturePage::Release(TextureEntry* entry) {
  if (!Holds(entry)) return false;
  if (entry->references > 0 && --entry->references == 0) Remove(entry);
  return true;
}

// Destroys the entry whatever its reference count and does not touch the name table; that is left
// to the caller.
void TexturePage::Remove(TextureEntry* entry) {
  for (TextureEntry** p = &entries; *p; p = &(*p)->next) {
    if (*p != entry) continue;
    *p = entry->next;
    used -= entry->width * entry->height;
    delete entry;
    // Space of a texture is not handed back while others remain; an empty page starts afresh.
    if (!entries) Reset();
    return;
  }
}

// An installed loader replaces the file search entirely: when it returns null, no file is tried.
GFXBitmap* LoadTextureSource(const char* name) {
  if (S().loader) return S().loader(name);
  SearchedFile file = OpenSearchedFile(name);
  if (!file) return nullptr;
  return GFXBitmap::Load(*file.stream(), 0);
}

// Bitmaps that callers hand to AcquireTexture also end here, so an installed releaser must suit
// those as well as the loader's own.
void FreeTextureSource(GFXBitmap* bitmap) {
  if (!bitmap) return;
  if (S().releaser) S().releaser(bitmap);
  else delete bitmap;
}

void SetTextureSourceHooks(GFXBitmap* (*loader)(const char*), void (*releaser)(GFXBitmap*)) {
  S().loader = loader;
  S().releaser = releaser;
}

// Uses the first block with both a free slot and enough bytes, else adds one. It does not look for
// duplicates, so callers check with FindSlot or FindTextureEntry first.
bool RegisterTextureName(const char* name, TextureEntry* entry) {
  if (!NameFitsABlock(name) || !entry) return false;
  const int32_t need = static_cast<int32_t>(std::strlen(name)) + 1;
  NameBlock* block = nullptr;
  for (NameBlock& b : S().blocks)
    if (static_cast<int32_t>(b.slots.size()) < kNamesPerBlock && b.stringFree >= need) {
      block = &b;
      break;
    }
  if (!block) block = &S().blocks.emplace_back();
  block->stringFree -= need;
  NameSlot slot{entry, name};
  block->slots.insert(std::upper_bound(block->slots.begin(), block->slots.end(), slot, SlotLess), std::move(slot));
  return true;
}

TextureEntry* AcquireTexture(const char* name, GFXBitmap* bitmap) {
  if (!NameFitsABlock(name)) {
    FreeTextureSource(bitmap);
    return nullptr;
  }
  if (NameSlot* slot = FindSlot(name)) {
    FreeTextureSource(bitmap);
    ++slot->entry->references;
    return slot->entry;
  }
  if (!bitmap) bitmap = LoadTextureSource(name);
  if (!bitmap) return nullptr;
  const int32_t w = bitmap->width, h = bitmap->height;
  if (bitmap->bitsPerPixel != 8 || !bitmap->pixels || w <= 0 || h <= 0 || w > kTexturePageSize ||
      h > kTexturePageSize) {
    FreeTextureSource(bitmap);
    return nullptr;
  }
  TextureEntry* entry = nullptr;
  TexturePage::Position at;
  for (TexturePage* p = S().head; p && !entry; p = p->next)
    if (p->FindSpace(w, h, &at)) entry = p->Place(*bitmap, at);
  if (!entry) {
    TexturePage* page = TexturePage::Create();
    if (page) {
      // Heights up to 253 start at row 2 and leave the two rows above free. Taller ones start at
      // row 0, as 2 + 255 would already run past the page.
      at = {0, h < 254 ? 2 : 0};
      entry = page->Place(*bitmap, at);
      page->next = S().head;
      S().head = page;
      ++S().pageCount;
    }
  }
  FreeTextureSource(bitmap);
  if (!entry) return nullptr;
  if (!RegisterTextureName(name, entry)) {
    PageOf(entry)->Remove(entry);
    return nullptr;
  }
  return entry;
}

TextureEntry* LookupTexture(const char* name, GFXBitmap* bitmap) {
  if (!bitmap) return nullptr;
  TextureEntry* entry = AcquireTexture(name, bitmap);
  // The count is lowered directly because ReleaseTexture would remove a texture that was placed
  // just now. It stays on its page with zero references.
  if (entry && entry->references > 0) --entry->references;
  return entry;
}

void ReleaseTexture(TextureEntry* entry) {
  if (!entry) return;
  TexturePage* page = PageOf(entry);
  // The page is found by comparing addresses, so a pointer that no page holds is dropped before it
  // is read.
  if (!page || entry->references <= 0) return;
  // The name goes while the entry still exists, since Release deletes it at the last reference.
  if (entry->references == 1) RemoveName(entry);
  page->Release(entry);
}

// Walks the links rather than the pages, so the head and later pages are unlinked the same way.
// Entries with zero references still keep their page.
void FreeUnusedTexturePages() {
  for (TexturePage** p = &S().head; *p;) {
    TexturePage* page = *p;
    if (page->entries) {
      p = &page->next;
      continue;
    }
    *p = page->next;
    // Without this the destructor would destroy the pages that follow as well.
    page->next = nullptr;
    delete page;
    --S().pageCount;
  }
}

void DestroyAllTexturePages() {
  delete S().head;
  S().head = nullptr;
  S().pageCount = 0;
  // Names of destroyed entries would point nowhere.
  S().blocks.clear();
}

TexturePage* TexturePageList() { return S().head; }
int32_t TexturePageCount() { return S().pageCount; }

// The count must equal the length of the chain, since it is added without being checked.
void PrependTexturePages(TexturePage* first, int32_t count) {
  if (!first) return;
  TexturePage* last = first;
  while (last->next) last = last->next;
  last->next = S().head;
  S().head = first;
  S().pageCount += count;
}

TextureEntry* FindTextureEntry(const char* name) {
  if (!name) return nullptr;
  NameSlot* slot = FindSlot(name);
  return slot ? slot->entry : nullptr;
}

// The text belongs to the name slot, so the pointer must not be kept across a change to the name
// table.
const char* TextureEntryName(const TextureEntry* entry) {
  for (const NameBlock& b : S().blocks)
    for (const NameSlot& s : b.slots)
      if (s.entry == entry) return s.name.c_str();
  return nullptr;
}

int32_t TextureNameCount() {
  size_t n = 0;
  for (const NameBlock& b : S().blocks) n += b.slots.size();
  return static_cast<int32_t>(n);
}

int32_t TextureNameBlockCount() { return static_cast<int32_t>(S().blocks.size()); }

void ResetTexturePagesForTest() {
  DestroyAllTexturePages();
  S().loader = nullptr;
  S().releaser = nullptr;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetTexturePagesForTest);
}  // namespace
