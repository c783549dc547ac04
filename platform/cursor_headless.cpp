// Headless cursors: the images are kept; showing one is recorded.
#include <map>

#include "platform/drivers.h"

namespace platform {
namespace {

class HeadlessCursorDriver : public CursorDriver {
 public:
  CursorId Create(const CursorImage& image) override {
    // Ids count up from 1 and are not reused, so 0 stays free to mean none.
    images_[next_] = image;
    return next_++;
  }
  void Destroy(CursorId cursor) override {
    // Hidden before the erase: otherwise shown_ would name a missing entry, and the lookups
    // through images_[shown_] would insert an empty image.
    if (cursor == shown_) Show(0);
    images_.erase(cursor);
  }
  void Show(CursorId cursor) override {
    if (!images_.count(cursor)) cursor = 0;
    if (cursor == shown_) return;
    shown_ = cursor;
  }
  CursorId Shown() override { return shown_; }
  std::string ShownName() override { return shown_ ? images_[shown_].name : std::string(); }
  // The pointer leads into the map, whose entries do not move; it holds until this cursor is
  // destroyed or all are released.
  const CursorImage* ShownImage() override { return shown_ ? &images_[shown_] : nullptr; }
  void Release() override {
    // next_ keeps counting, so an id from before the release matches no later cursor.
    shown_ = 0;
    images_.clear();
  }

 private:
  std::map<CursorId, CursorImage> images_;
  CursorId next_ = 1;
  CursorId shown_ = 0;
};

}  // namespace

std::unique_ptr<CursorDriver> MakeHeadlessCursorDriver() { return std::make_unique<HeadlessCursorDriver>(); }

}  // namespace platform
