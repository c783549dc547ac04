// SDL colour cursors. They need SDL's video to be running; without it none can be made.
#include <SDL.h>

#include <map>

#include "platform/drivers.h"

namespace platform {
namespace {

class SdlCursorDriver : public CursorDriver {
 public:
  ~SdlCursorDriver() override { Release(); }

  CursorId Create(const CursorImage& image) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    // The surface borrows the image's pixels instead of copying them, so image must outlive it.
    // Rows are packed: 32 pixels take 128 bytes. RGBA32 names the byte order red, green, blue,
    // alpha on any machine.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return 0;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
    // The cursor has its own copy of the picture by now, so the surface can go whether or not the
    // creation succeeded.
    SDL_FreeSurface(surface);
    if (!cursor) return 0;
    cursors_[next_] = Entry{cursor, image.name};
    return next_++;
  }

  void Destroy(CursorId id) override {
    auto it = cursors_.find(id);
    if (it == cursors_.end()) return;
    // Show(0) finds no entry, because ids start at 1, and so hides the pointer before its cursor
    // is freed. It leaves the map alone, which keeps the iterator valid.
    if (id == shown_) Show(0);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(it->second.cursor);
    cursors_.erase(it);
  }

  void Show(CursorId id) override {
    auto it = cursors_.find(id);
    if (it == cursors_.end() || !SDL_WasInit(SDL_INIT_VIDEO)) {
      shown_ = 0;
      if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    shown_ = id;
    SDL_SetCursor(it->second.cursor);
    SDL_ShowCursor(SDL_ENABLE);
  }

  CursorId Shown() override { return shown_; }
  std::string ShownName() override {
    auto it = cursors_.find(shown_);
    return it == cursors_.end() ? std::string() : it->second.name;
  }

  // Before SDL stops: its cursors go with it.
  void Release() override {
    const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    // Makes SDL's own cursor current first, so none of those freed below is still in use.
    if (video) SDL_SetCursor(SDL_GetDefaultCursor());
    for (auto& [id, entry] : cursors_)
      if (video) SDL_FreeCursor(entry.cursor);
    // Without video the entries are dropped unfreed, as SDL has already taken its cursors down. A
    // second call, from the destructor, finds the map empty.
    cursors_.clear();
    shown_ = 0;
  }

 private:
  struct Entry {
    SDL_Cursor* cursor;
    std::string name;
  };
  std::map<CursorId, Entry> cursors_;
  CursorId next_ = 1;
  CursorId shown_ = 0;
};

}  // namespace

std::unique_ptr<CursorDriver> MakeSdlCursorDriver() { return std::make_unique<SdlCursorDriver>(); }

}  // namespace platform
