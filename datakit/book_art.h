// The shell's desk and book art: the blotter the book rooms sit on, its palette, the book's
// buttons and the page art of each reference book (cover, pages, text panels and thumb tab).
#pragma once
#include <filesystem>
#include <string>

class GFXBitmap;
class GFXBitmapArray;
class GFXPalette;

namespace datakit {

// The blotter rooms' palette: the game palette whose entries 41 (text), 63 and 65 (the book's
// text shadows) are inks that read on paper.
GFXPalette* MakeBlotterPalette();

// The 640x480 desk: a leather-cornered blotting pad on a walnut desk, with room for a column of
// buttons on the left.
GFXBitmap* DrawBlotter(const GFXPalette& palette);

// "book.pba": button faces, an image and its pressed image per action (ids 2n, 2n + 1):
// back, next, leave, done, replay, delete, next, next. All are the size of id 0.
GFXBitmapArray* MakeBookButtons(const GFXPalette& palette);

// Page art of a reference book: 0 the front cover with the title, 1 and 4 the left and right
// page, 2 and 3 their text panels, 5 a small ornament, 6 the thumb tab (its hinge on the left).
GFXBitmapArray* MakeBookPageArt(const GFXPalette& palette, const std::string& title, int binding);

// The page-art files the datakit writes, with the title on each cover.
struct BookArtFile {
  const char* file;
  const char* title;
};
const BookArtFile* BookArtFiles(int* count);

}  // namespace datakit
