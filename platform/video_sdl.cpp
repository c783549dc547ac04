// The SDL2 video driver: the picture in a streaming texture, scaled to the window with its
// aspect kept.
#include <SDL.h>

#include "platform/drivers.h"
#include "platform/sdl_window.h"

namespace platform {
namespace {

// Draws the canvas through one renderer and one streaming texture of the picture's size.
// SetPictureSize makes both; while there is no texture, Target gives null and Show and Refresh do
// nothing. Changed rows reach the texture either through Lock and Unlock or by an upload inside
// Show, and converted_ tells Show which of the two happened. Show then presents the result through
// Refresh.
class SdlVideoDriver : public VideoDriver, public PictureTarget {
 public:
  ~SdlVideoDriver() override { Release(); }

  bool SetPictureSize(int width, int height, std::string* error) override {
    SDL_Window* window = SdlWindow();
    // Without a window this succeeds and makes nothing, so Target stays null.
    if (window == nullptr) return true;
    if (renderer_ == nullptr) {
      renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_ || !MakeTexture(width, height)) {
      *error = std::string("SDL cannot draw into the window: ") + SDL_GetError();
      // The error text is read first, since the SDL calls in Release could replace it.
      Release();
      return false;
    }
    return true;
  }

  void Release() override {
    if (texture_) SDL_DestroyTexture(texture_);
    // Destroying a renderer also frees its textures, so the texture has to go before it.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
  }

  PictureTarget* Target() override { return texture_ ? this : nullptr; }

  // The canvas converts the changed rows straight into the locked texture.
  uint32_t* Lock(const ScreenRect& rect, int32_t* pitch) override {
    converted_ = false;
    // Right and bottom are inclusive: in a texture 640 wide, 639 is the last valid right edge.
    if (!texture_ || rect.Empty() || rect.left < 0 || rect.top < 0 || rect.right >= texWidth_ ||
        rect.bottom >= texHeight_)
      return nullptr;
    SDL_Rect r{rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1};
    void* pixels = nullptr;
    int bytes = 0;
    if (SDL_LockTexture(texture_, &r, &pixels, &bytes) != 0 || pixels == nullptr || bytes % 4 != 0) return nullptr;
    *pitch = bytes / 4;
    // Set only after a successful lock; otherwise Show uploads the rows itself.
    converted_ = true;
    return static_cast<uint32_t*>(pixels);
  }

  void Unlock() override { SDL_UnlockTexture(texture_); }

  void Show(const ClientCanvas& picture, const ScreenRect* changed) override {
    if (!texture_ || picture.width() != texWidth_ || picture.height() != texHeight_) return;
    if (converted_ && changed != nullptr) {
      converted_ = false;  // the texture holds the rows already
    } else if (changed == nullptr) {
      SDL_UpdateTexture(texture_, nullptr, picture.pixels(), picture.width() * 4);
    } else if (!changed->Empty()) {
      // Only the rows and columns that were drawn go to the texture.
      SDL_Rect r{changed->left, changed->top, changed->right - changed->left + 1, changed->bottom - changed->top + 1};
      // With a canvas 640 wide, x 10 and y 2 start at pixel 2 * 640 + 10 = 1290.
      const uint32_t* first = picture.pixels() + static_cast<size_t>(r.y) * picture.width() + r.x;
      SDL_UpdateTexture(texture_, &r, first, picture.width() * 4);
    }
    Refresh();
  }

  void Refresh() override {
    if (!texture_) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  bool MakeTexture(int width, int height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture_) return false;
    texWidth_ = width;
    texHeight_ = height;
    // Makes SDL scale with the aspect kept and report the mouse in picture pixels.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    return true;
  }

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texWidth_ = 0, texHeight_ = 0;
  bool converted_ = false;
};

}  // namespace

std::unique_ptr<VideoDriver> MakeSdlVideoDriver() { return std::make_unique<SdlVideoDriver>(); }

}  // namespace platform
