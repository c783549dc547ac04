// The SDL triangle renderer both drivers are made of (internal to platform/).
#pragma once
#include <memory>

#include "platform/gpu_renderer.h"

namespace platform {
// With `useWindow`, the window's renderer when there is one; else SDL's software renderer over
// a surface in memory.
std::unique_ptr<GpuRendererDriver> MakeSdlTriangleRenderer(bool useWindow);
}  // namespace platform
