// The book open over the shell screens: at most one for the whole program. Whatever opens a
// reference book puts it here; every menu room's Tick runs it a frame and Leave discards it.
#pragma once
#include <memory>

class RMBook;

// Run when the open book is discarded (not when it closes itself: its close callback does that
// owner's tidying then), so the opener can drop what it keeps beside the book.
using OpenBookDiscarded = void (*)();

// The open book, or null.
RMBook* GetOpenBook();
// Makes a book the open one; a book already open is discarded first.
void SetOpenBook(std::unique_ptr<RMBook> book, OpenBookDiscarded discarded = nullptr);
// One frame of the open book; nothing without one. A book that has closed itself is out of the
// slot before its close callback runs, so the callback may open another.
void UpdateOpenBook();
// Destroys the open book at once: no closing turn, no close callback. Nothing without one.
void DiscardOpenBook();
