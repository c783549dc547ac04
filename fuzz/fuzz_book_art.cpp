// The page-turning book over page art from arbitrary bytes: art that cannot make a book gives no
// book; art that does is laid out, drawn on every kind of page, turned and closed without a
// read or write outside its surfaces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/resource_locator.h"
#include "datakit/book_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/screen.h"
#include "shellbase/shell_book.h"

namespace {

class FuzzScreen : public ScreenServices {
 public:
  FuzzScreen() : back(GFXMemSurface::CreateWithBitmap(640, 480, 8)) { LockSurface(back); }
  GFXSurface* BackSurface() override { return back; }
  GFXMemSurface* back;
};

const BookListEntry kRows[3] = {{"one", 1}, {"two", -9}, {"three", 400}};

int32_t Renderer(RMBook* book, int32_t page, int32_t side) {
  book->DrawPageText(side, "A line of text that wraps", {0, 0, 60, 30}, -1, nullptr);
  book->DrawPageArt(side, 5, {3, 4});
  if (page == 1) book->AddList(side, 3, {2, 2}, kRows, nullptr, 0);
  return 1;
}

// Made once: the buttons the book loads beside the page art, the screen it draws on. Kept for
// the whole run (never destroyed, so the folder can be removed at exit).
const std::string& Folder() {
  static const std::string* folder = [] {
    char name[] = "/tmp/vorel_fuzz_book_XXXXXX";
    auto* made = new std::string(mkdtemp(name) != nullptr ? name : "/tmp/vorel_fuzz_book");
    std::filesystem::create_directories(*made);
    std::unique_ptr<GFXPalette> palette(datakit::MakeBlotterPalette());
    std::unique_ptr<GFXBitmapArray> buttons(palette ? datakit::MakeBookButtons(*palette) : nullptr);
    if (buttons) GFXBitmapArray::SaveFile(buttons.get(), (*made + "/book.pba").c_str(), 0);
    SetExtraSearchDir(made->c_str());
    SetScreenServices(new FuzzScreen);
    return made;
  }();
  static const bool removeAtExit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
  }) == 0;
  (void)removeAtExit;
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = Folder() + "/fuzz.pba";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const int32_t pages = size > 0 ? static_cast<int32_t>(data[0] % 9) : 2;
  std::unique_ptr<RMBook> book = RMBook::Create("fuzz.pba", pages, Renderer, nullptr, nullptr);
  if (!book) return 0;
  book->AddTab('A', 4, 1);
  book->AddTab('B', 400, pages);
  for (int32_t action : {0, 1, 3, 9}) book->AddButton(action);
  for (int32_t a : {-3, -2, -1, 0, 1, pages, pages + 1, pages + 2}) book->Render(a, a + 1, a & 1);
  // Turns drawn part way: each turn starts, draws a few steps and is left for the next.
  book->Open(1);
  book->NextSpread();
  for (int i = 0; i < 3; ++i) UpdateBook(book);
  if (book) book->Close();
  for (int i = 0; i < 3 && book; ++i) UpdateBook(book);
  return 0;
}
