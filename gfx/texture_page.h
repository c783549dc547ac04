// Texture pages: 256 x 256 8-bit atlas pages the 3D view textures its polygons from. Textures
// are asked for by name, copied into a free area of a page, shared and counted by reference; the
// space of a page is reclaimed when the whole page becomes empty.
#pragma once
#include <cstdint>

class GFXBitmap;

constexpr int32_t kTexturePageSize = 256;

struct TextureEntry {
  int32_t references = 1;
  GFXBitmap* view = nullptr;        // owned view on the texture's rectangle of the page
  GFXBitmap* pageBitmap = nullptr;  // not owned
  // In 1/256 of a page: the texture spans uOrigin .. uOrigin + uExtent.
  float uOrigin = 0, vOrigin = 0, uExtent = 0, vExtent = 0;
  TextureEntry* next = nullptr;
  // The rectangle in page pixels.
  int32_t x = 0, y = 0, width = 0, height = 0;
  ~TextureEntry();
};

class TexturePage {
 public:
  struct RowRun {
    int32_t start = 0, length = kTexturePageSize;
  };
  struct Position {
    int32_t x = 0, y = 0;
  };

  // Null when the page bitmap cannot be made.
  static TexturePage* Create();
  // Destroys the entries, the bitmap and, through next, the rest of the list.
  ~TexturePage();
  // Every row free again, nothing handed out.
  void Reset();
  // Where a w x h texture fits, false when it does not.
  bool FindSpace(int32_t w, int32_t h, Position* at) const;
  // Copies the 8-bit bitmap in at the position (which FindSpace gave or the page is new) and
  // pushes its entry at the head of the page's list.
  TextureEntry* Place(const GFXBitmap& bitmap, Position at);
  // Pushes an entry over a rectangle whose pixels are already in the page (a loaded texture set).
  TextureEntry* AddView(int32_t x, int32_t y, int32_t w, int32_t h);
  // Drops one reference; at the last removes the entry. True when the entry is this page's.
  bool Release(TextureEntry* entry);
  // Unlinks and destroys the entry; an empty page is reset.
  void Remove(TextureEntry* entry);
  bool Holds(const TextureEntry* entry) const;
  // No texture takes space here any more (loaded pages keep the layout they were saved with).
  void Close();

  RowRun rows[kTexturePageSize];
  TextureEntry* entries = nullptr;
  GFXBitmap* bitmap = nullptr;  // owned
  int32_t used = 0;
  TexturePage* next = nullptr;

 private:
  TexturePage() = default;
};

// The entry for the name with one more reference; loads and places the texture when the name is
// new. A given bitmap is always taken (freed through FreeTextureSource once copied, or when the
// name is already known or the texture is refused). Null when the texture cannot be loaded, is
// not 8-bit, is wider or higher than a page, or the name is empty or longer than a name block
// holds; nothing is registered then.
TextureEntry* AcquireTexture(const char* name, GFXBitmap* bitmap);
// Null for a null bitmap; otherwise AcquireTexture and the reference given back.
TextureEntry* LookupTexture(const char* name, GFXBitmap* bitmap);
// Drops one reference; at the last removes the texture from its page and its name from the
// table. An entry without references (loaded from a texture file, or looked up) stays.
void ReleaseTexture(TextureEntry* entry);
void FreeUnusedTexturePages();
// Every page with its entries; the names go with them.
void DestroyAllTexturePages();

// Through the installed loader, else the file found through the search folder.
GFXBitmap* LoadTextureSource(const char* name);
void FreeTextureSource(GFXBitmap* bitmap);
// The display objects install the cache's texture loader while they load shapes; null clears.
void SetTextureSourceHooks(GFXBitmap* (*loader)(const char*), void (*releaser)(GFXBitmap*));

// The pages from the list head, and their count.
TexturePage* TexturePageList();
int32_t TexturePageCount();
// Puts pages (linked through next, first first) at the head of the list.
void PrependTexturePages(TexturePage* first, int32_t count);

// The registered entry of a name (no reference taken), or null.
TextureEntry* FindTextureEntry(const char* name);
// The name an entry is registered under, or null.
const char* TextureEntryName(const TextureEntry* entry);
// Registers a name for an entry as AcquireTexture does; false when the name cannot be held.
bool RegisterTextureName(const char* name, TextureEntry* entry);
// Names held in all blocks, and the number of blocks.
int32_t TextureNameCount();
int32_t TextureNameBlockCount();

// Pages, names and hooks gone (tests).
void ResetTexturePagesForTest();
