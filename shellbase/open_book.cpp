#include "shellbase/open_book.h"

#include "services/state_reset.h"
#include "shellbase/shell_book.h"

namespace {
struct OpenBookSlot {
  std::unique_ptr<RMBook> book;
  OpenBookDiscarded discarded = nullptr;
};
OpenBookSlot& Slot() {
  static OpenBookSlot slot;
  return slot;
}
[[maybe_unused]] const bool g_reset = RegisterStateReset([] {
  Slot().book.reset();
  Slot().discarded = nullptr;
});
}  // namespace

RMBook* GetOpenBook() { return Slot().book.get(); }

void SetOpenBook(std::unique_ptr<RMBook> book, OpenBookDiscarded discarded) {
  DiscardOpenBook();
  Slot().book = std::move(book);
  Slot().discarded = Slot().book != nullptr ? discarded : nullptr;
}

void UpdateOpenBook() {
  OpenBookSlot& s = Slot();
  // When the book closed itself and its callback opened no other, the opener's hook goes too.
  if (UpdateBook(s.book) && s.book == nullptr) s.discarded = nullptr;
}

void DiscardOpenBook() {
  OpenBookSlot& s = Slot();
  if (s.book == nullptr) return;
  // Out of the slot before anything runs, so a hook that asks finds no book.
  std::unique_ptr<RMBook> going = std::move(s.book);
  const OpenBookDiscarded discarded = s.discarded;
  s.discarded = nullptr;
  going.reset();
  if (discarded != nullptr) discarded();
}
