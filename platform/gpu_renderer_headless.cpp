// The headless triangle renderer: SDL's software renderer over a surface in memory. It needs no
// window and no display, so the 16-bit configuration draws the same pixels in tests.
#include "platform/gpu_renderer_sdl.h"

namespace platform {

std::unique_ptr<GpuRendererDriver> MakeHeadlessGpuRendererDriver() { return MakeSdlTriangleRenderer(false); }

}  // namespace platform
