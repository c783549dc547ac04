// The 16-bit full-screen surfaces drawn by the triangle renderer (platform/gpu_renderer.h): a
// flip chain of two 5-6-5 surfaces, their drawing table, the batch of triangles that stands in
// for the execute buffer, and the cache of textures made from bitmaps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "platform/gpu_renderer.h"

struct ScreenMemory;

// The 5-6-5 pixels of the 16-bit surfaces.
constexpr GFXPixelFormat kFormat565{5, 11, 6, 5, 5, 0};

class GFXD3DSurface : public GFXSurface {
 public:
  // A ring of `count` surfaces at the current mode (16 bits per pixel): member 0 shows, the
  // others are back buffers. Needs OpenDirect3D. 1 with the array filled, else 0 with it cleared.
  static int32_t CreateFlipChain(GFXD3DSurface** surfaces, int32_t count);
  // The class-wide table (the Direct3D one at start); returns the previous one.
  static const DrawTable* SetDrawTable(const DrawTable* table);

  ~GFXD3DSurface() override;
  void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) override;
  void Lock() override;
  void Unlock() override;
  void GetDC() override { deviceContext = nullptr; }
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override;
  bool GetPixelFormat(GFXPixelFormat* format) override;
  void Flip() override;
  void Present(const ScreenRect* rect) override;
  void Update() override { FlipWithPendingCopy(); }
  void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) override;

  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t textureIndex = -1;
  ScreenMemory* memory = nullptr;  // one chain member's 5-6-5 pixels; moves round the ring on Flip

 private:
  GFXD3DSurface() { kind = kSurfaceDirect3D; }
  void ShowFront();
};

// The Direct3D drawing table: clear (0), rectangle fill (3), textured polygons (11), scene begin
// and end (20, 21); the other entries draw nothing.
extern DrawTable Direct3DDrawTable;

// The device: the renderer at width x height and the chosen texture format (1-5-5-5 when the
// renderer takes it, else 4-4-4-4). 1, or 0 when there is no renderer or neither format.
int32_t OpenDirect3D(int32_t width, int32_t height);
// Drops the batch, frees every cached texture and closes the renderer.
void CloseDirect3D();
bool Direct3DOpen();
platform::GpuTextureFormat Direct3DTextureFormat();
// What the device was found to be: the renderer's name and whether it draws in hardware.
struct Direct3DDevice {
  std::string name;         // up to 30 characters
  std::string description;  // up to 50 characters
  bool hardware = false;
};
const Direct3DDevice& Direct3DDeviceInfo();

// The batch that stands in for the execute buffer: room for 2,048 vertices and 32,000 bytes of
// instructions, flushed before a polygon when fewer than 10 vertex slots or 100 instruction
// bytes remain, or when the polygon would not fit.
constexpr int32_t kExecuteVertices = 2048;
constexpr int32_t kExecuteInstructionBytes = 32000;
constexpr int32_t kExecuteMinVertices = 10;
constexpr int32_t kExecuteMinInstructionBytes = 100;
// Draws what the batch holds.
void FlushExecuteBuffer();
// Vertices and instruction bytes the batch holds now.
int32_t ExecuteBufferVertices();
int32_t ExecuteBufferInstructionBytes();

// The texture cache. Its texture memory (bytes of 16-bit texels) defaults to 4 MiB; a texture
// that does not fit, or that the renderer refuses, frees the least recently used one first.
constexpr int64_t kDefaultTextureMemory = 4 << 20;
void SetTextureMemory(int64_t bytes);
int64_t TextureMemoryUsed();
// The renderer's texture for a bitmap, made on first use from the bitmap's pixels (8-bit through
// the palette's texture table); marks it used. kNoGpuTexture when it cannot be made.
platform::GpuTextureId UseTexture(const GFXBitmap* bitmap, GFXPalette* palette);
// The bitmaps that have a texture now, least recently used first.
std::vector<const GFXBitmap*> CachedTextures();
void FreeTextureCache();
// Writes the bitmaps seen since the last call (up to 49) to "sheets.act" in the work folder,
// then forgets them. False when the file cannot be written.
bool WriteActiveSheets();

// Fills the palette's texture table with the 16-bit texel of every entry in the format
// (entry 0 see-through, the others opaque).
void BuildTextureTable(GFXPalette* palette, platform::GpuTextureFormat format);

void ResetDirect3DForTest();
