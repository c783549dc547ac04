// Hardware-style drawing for the 16-bit full-screen configuration: one target of 16-bit 5-6-5
// pixels, textures in 16-bit 1-5-5-5 or 4-4-4-4 formats, batches of textured, coloured triangles,
// and a way to show the target.
//   SDL: the window's own renderer (accelerated when the system has it), drawing into a target
//        texture; without a window renderer it works as the headless one does.
//   Headless: SDL's software renderer over a surface in memory (no window, no display).
// Present hands the target to the picture the platform shows (video.h), which the video driver
// puts in the window and snapshots are written from.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rect.h"

namespace platform {

enum class GpuTextureFormat : uint8_t { Argb1555, Argb4444 };
enum class GpuBlend : uint8_t { None, Alpha };

using GpuTextureId = int32_t;
constexpr GpuTextureId kNoGpuTexture = -1;

// Position in target pixels, texture coordinates 0..1 over the texture, a colour the texels are
// multiplied by.
struct GpuVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

class GpuRendererDriver {
 public:
  virtual ~GpuRendererDriver() = default;
  // Makes a target of width x height (again when open: the old target and textures go). False
  // with one line in *error when no renderer can be had.
  virtual bool Open(int width, int height, std::string* error) = 0;
  // Destroys the target and every texture.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The renderer's name and whether it draws in hardware.
  virtual std::string Name() const = 0;
  virtual bool Accelerated() const = 0;

  virtual bool SupportsTextureFormat(GpuTextureFormat format) = 0;
  // kNoGpuTexture when the renderer cannot make it (out of texture memory).
  virtual GpuTextureId CreateTexture(GpuTextureFormat format, int width, int height) = 0;
  // The whole texture from rows of 16-bit texels.
  virtual bool UpdateTexture(GpuTextureId texture, const uint16_t* texels, int pitchBytes) = 0;
  virtual void DestroyTexture(GpuTextureId texture) = 0;
  virtual int TextureCount() const = 0;

  // Limits drawing to the inclusive rectangle (null: the whole target).
  virtual void SetClip(const ScreenRect* rect) = 0;
  // Triangles by index triples; kNoGpuTexture draws them in their vertex colours.
  virtual bool DrawTriangles(GpuTextureId texture, GpuBlend blend, const GpuVertex* vertices, int vertexCount,
                             const int* indices, int indexCount) = 0;
  // Fills the inclusive rectangle (within the clip) with a colour.
  virtual void Fill(const ScreenRect& rect, uint8_t red, uint8_t green, uint8_t blue) = 0;
  // The whole target from or into rows of 5-6-5 pixels.
  virtual bool WriteTarget(const uint16_t* pixels, int pitchBytes) = 0;
  virtual bool ReadTarget(uint16_t* pixels, int pitchBytes) = 0;
  // Shows the target.
  virtual void Present() = 0;
  // How many triangle batches were drawn since Open (tests watch the batching).
  virtual int DrawCalls() const = 0;
};

// The active driver (never null).
GpuRendererDriver& GpuRenderer();
// Closes the renderer (the shared test reset calls it).
void ResetGpuRendererForTest();

std::unique_ptr<GpuRendererDriver> MakeSdlGpuRendererDriver();
std::unique_ptr<GpuRendererDriver> MakeHeadlessGpuRendererDriver();

}  // namespace platform
