// The triangle renderer over SDL's renderers: the window's renderer drawing into a target
// texture, or SDL's software renderer over a surface in memory.
#include "platform/gpu_renderer_sdl.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/video.h"

namespace platform {
namespace {

Uint32 SdlFormat(GpuTextureFormat format) {
  return format == GpuTextureFormat::Argb1555 ? SDL_PIXELFORMAT_ARGB1555 : SDL_PIXELFORMAT_ARGB4444;
}

// Each row is found by its own pitch, so source and destination may be padded differently; only
// rowBytes are copied and padding stays as it was.
void CopyRows(void* to, int toPitch, const void* from, int fromPitch, int rowBytes, int rows) {
  for (int y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(to) + static_cast<size_t>(y) * toPitch,
                static_cast<const uint8_t*>(from) + static_cast<size_t>(y) * fromPitch, static_cast<size_t>(rowBytes));
}

// Draws along one of two paths, told apart by target_: when set, it is a texture on the window's
// borrowed renderer; when null on an open renderer, drawing goes to surface_ through a software
// renderer owned here. Open picks the path, the drawing calls work within a Bound, and Present
// reads the result back. Before Open and after Close renderer_ is null and the drawing calls do
// nothing.
class SdlGpuRenderer : public GpuRendererDriver {
 public:
  explicit SdlGpuRenderer(bool useWindow) : useWindow_(useWindow) {}
  ~SdlGpuRenderer() override { Close(); }

  bool Open(int width, int height, std::string* error) override {
    // Closing first drops the old renderer, surface and clip, so the null tests below judge this
    // attempt alone and the first clear covers the whole target.
    Close();
    // Within this limit the sizes stay in int: 8192 x 8192 is 67108864 pixels, and a row is at
    // most 16384 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
      *error = "the drawing target must be 1 to 8192 pixels wide and high";
      return false;
    }
    SDL_Renderer* windowRenderer = useWindow_ && SdlWindow() ? SDL_GetRenderer(SdlWindow()) : nullptr;
    if (windowRenderer != nullptr && SDL_RenderTargetSupported(windowRenderer)) {
      target_ = SDL_CreateTexture(windowRenderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_TARGET, width, height);
      // A texture can be made and still be refused as a target, so binding it once is the real
      // test. The window is bound again at once, because the video driver uses the same renderer.
      if (target_ != nullptr && SDL_SetRenderTarget(windowRenderer, target_) == 0) {
        SDL_SetRenderTarget(windowRenderer, nullptr);
        renderer_ = windowRenderer;
        ownsRenderer_ = false;
      } else if (target_ != nullptr) {
        SDL_DestroyTexture(target_);
        target_ = nullptr;
      }
    }
    // Reached without a window renderer or when its target failed. The surface has the same 5-6-5
    // layout, so callers' rows need no conversion on either path.
    if (renderer_ == nullptr) {
      surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565);
      renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
      ownsRenderer_ = true;
    }
    // surface_ may exist although its renderer failed; Close frees it. The message is taken before
    // that, while SDL still holds the one for this failure.
    if (renderer_ == nullptr) {
      *error = std::string("no renderer can draw the 16-bit picture: ") + SDL_GetError();
      Close();
      return false;
    }
    width_ = width;
    height_ = height;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      name_ = info.name ? info.name : "";
      accelerated_ = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    }
    // A new target texture has no defined contents, so the picture starts as opaque black. Bound
    // needs renderer_ and target_, which are set by now.
    Bound bound(this);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    return true;
  }

  void Close() override {
    // A window renderer that went away (the window closed) took its textures with it.
    const bool alive = renderer_ != nullptr && (ownsRenderer_ || (SdlWindow() && SDL_GetRenderer(SdlWindow()) == renderer_));
    // Nothing of a vanished window renderer may be touched; its handles are then only forgotten.
    // Otherwise textures go before their renderer, since destroying a renderer also frees its
    // textures.
    if (alive) {
      for (auto& [id, t] : textures_) SDL_DestroyTexture(t);
      if (target_) SDL_DestroyTexture(target_);
      if (ownsRenderer_) SDL_DestroyRenderer(renderer_);
    }
    textures_.clear();
    target_ = nullptr;
    renderer_ = nullptr;
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    width_ = height_ = 0;
    drawCalls_ = 0;
    clipped_ = false;
    name_.clear();
    accelerated_ = false;
    rows_ = {};
    rgb_ = {};
  }

  bool IsOpen() const override { return renderer_ != nullptr; }
  std::string Name() const override { return name_; }
  bool Accelerated() const override { return accelerated_; }

  bool SupportsTextureFormat(GpuTextureFormat format) override {
    if (!renderer_) return false;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SdlFormat(format), SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (!t) return false;
    SDL_DestroyTexture(t);
    return true;
  }

  // Callers get an id rather than the SDL pointer, so an unknown or destroyed texture is caught by
  // the lookup in textures_.
  GpuTextureId CreateTexture(GpuTextureFormat format, int width, int height) override {
    if (!renderer_ || width <= 0 || height <= 0) return kNoGpuTexture;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SdlFormat(format), SDL_TEXTUREACCESS_STATIC, width, height);
    if (!t) return kNoGpuTexture;
    const GpuTextureId id = nextId_++;
    if (nextId_ < 0) nextId_ = 1;
    textures_[id] = t;
    return id;
  }

  bool UpdateTexture(GpuTextureId texture, const uint16_t* texels, int pitchBytes) override {
    SDL_Texture* t = Find(texture);
    return t && SDL_UpdateTexture(t, nullptr, texels, pitchBytes) == 0;
  }

  void DestroyTexture(GpuTextureId texture) override {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second);
    textures_.erase(it);
  }

  int TextureCount() const override { return static_cast<int>(textures_.size()); }

  void SetClip(const ScreenRect* rect) override {
    if (!renderer_) return;
    clipped_ = false;
    if (rect == nullptr || rect->Empty()) return;
    // Both edges belong to the rectangle, hence the + 1: left 10 and right 19 give a width of 10.
    // It is only stored here; Bound applies it when something is drawn.
    clip_ = SDL_Rect{rect->left, rect->top, rect->right - rect->left + 1, rect->bottom - rect->top + 1};
    clipped_ = true;
  }

  bool DrawTriangles(GpuTextureId texture, GpuBlend blend, const GpuVertex* vertices, int vertexCount,
                     const int* indices, int indexCount) override {
    if (!renderer_ || vertexCount <= 0 || indexCount <= 0) return false;
    SDL_Texture* t = texture == kNoGpuTexture ? nullptr : Find(texture);
    // An unknown id fails, so that a destroyed texture does not turn into triangles in plain
    // vertex colours.
    if (texture != kNoGpuTexture && t == nullptr) return false;
    verts_.resize(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
      const GpuVertex& v = vertices[i];
      verts_[i].position = SDL_FPoint{v.x, v.y};
      verts_[i].color = SDL_Color{v.r, v.g, v.b, v.a};
      verts_[i].tex_coord = SDL_FPoint{v.u, v.v};
    }
    const SDL_BlendMode mode = blend == GpuBlend::Alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    // SDL takes the mode from the texture for textured triangles and from the renderer for
    // untextured ones, so both are set.
    if (t) SDL_SetTextureBlendMode(t, mode);
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    ++drawCalls_;
    Bound bound(this);
    return SDL_RenderGeometry(renderer_, t, verts_.data(), vertexCount, indices, indexCount) == 0;
  }

  void Fill(const ScreenRect& rect, uint8_t red, uint8_t green, uint8_t blue) override {
    if (!renderer_ || rect.Empty()) return;
    SDL_Rect r{rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1};
    Bound bound(this);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, red, green, blue, 255);
    SDL_RenderFillRect(renderer_, &r);
  }

  bool WriteTarget(const uint16_t* pixels, int pitchBytes) override {
    if (!renderer_) return false;
    if (target_) return SDL_UpdateTexture(target_, nullptr, pixels, pitchBytes) == 0;
    SDL_RenderFlush(renderer_);  // queued drawing lands before the rows are replaced
    if (SDL_LockSurface(surface_) != 0) return false;
    CopyRows(surface_->pixels, surface_->pitch, pixels, pitchBytes, width_ * 2, height_);
    SDL_UnlockSurface(surface_);
    return true;
  }

  bool ReadTarget(uint16_t* pixels, int pitchBytes) override {
    if (!renderer_) return false;
    if (target_) {
      // SDL reads from the bound target; without this the window's pixels would come back.
      Bound bound(this);
      SDL_RenderSetClipRect(renderer_, nullptr);
      return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB565, pixels, pitchBytes) == 0;
    }
    SDL_RenderFlush(renderer_);  // queued drawing lands before the rows are read
    if (SDL_LockSurface(surface_) != 0) return false;
    CopyRows(pixels, pitchBytes, surface_->pixels, surface_->pitch, width_ * 2, height_);
    SDL_UnlockSurface(surface_);
    return true;
  }

  void Present() override {
    if (!renderer_) return;
    // The picture the platform shows receives the target, so the video driver shows it and
    // snapshots hold it, as for every other configuration. The buffers last from one showing to
    // the next: every flip presents.
    rows_.resize(static_cast<size_t>(width_) * height_);
    rgb_.resize(rows_.size());
    if (!ReadTarget(rows_.data(), width_ * 2)) return;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const uint32_t p = rows_[i];
      // The top bits of each channel are repeated below it, so that full intensity becomes 255
      // rather than 248 or 252. For 0x8410, red 16 gives 128 | 4 = 132, green 32 gives 128 | 2 =
      // 130, blue 16 gives 132, and the pixel is 0xff848284.
      const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      rgb_[i] = 0xff000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    PresentRgb(rgb_.data(), width_, height_, width_, 0, 0);
  }

  int DrawCalls() const override { return drawCalls_; }

 private:
  // The window renderer draws into the target only for the length of one call (the video driver
  // shares it); the clip goes with it.
  struct Bound {
    explicit Bound(SdlGpuRenderer* r) : self(r) {
      // The target comes first because switching targets replaces the clip; the other way round
      // the clip would be lost.
      if (self->target_) SDL_SetRenderTarget(self->renderer_, self->target_);
      SDL_RenderSetClipRect(self->renderer_, self->clipped_ ? &self->clip_ : nullptr);
    }
    ~Bound() {
      // Undone in reverse, so neither clip nor target is left on the renderer shared with the
      // window.
      SDL_RenderSetClipRect(self->renderer_, nullptr);
      if (self->target_) SDL_SetRenderTarget(self->renderer_, nullptr);
    }
    SdlGpuRenderer* self;
  };

  SDL_Texture* Find(GpuTextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second;
  }

  bool useWindow_;
  SDL_Renderer* renderer_ = nullptr;
  bool ownsRenderer_ = false;
  SDL_Texture* target_ = nullptr;  // window renderer: what is drawn into
  SDL_Surface* surface_ = nullptr;  // software renderer: what is drawn into
  std::map<GpuTextureId, SDL_Texture*> textures_;
  // Not reset by Close, so an id from before a reopen is not handed out again right away.
  GpuTextureId nextId_ = 1;
  int width_ = 0, height_ = 0;
  int drawCalls_ = 0;
  SDL_Rect clip_{};
  bool clipped_ = false;
  std::string name_;
  bool accelerated_ = false;
  std::vector<SDL_Vertex> verts_;
  std::vector<uint16_t> rows_;  // Present's copy of the target
  std::vector<uint32_t> rgb_;
};

}  // namespace

// The driver starts closed and asks for the window only in Open, so it can be made before the
// window is.
std::unique_ptr<GpuRendererDriver> MakeSdlTriangleRenderer(bool useWindow) {
  return std::make_unique<SdlGpuRenderer>(useWindow);
}

std::unique_ptr<GpuRendererDriver> MakeSdlGpuRendererDriver() { return MakeSdlTriangleRenderer(true); }

}  // namespace platform
