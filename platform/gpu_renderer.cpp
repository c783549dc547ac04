/*
 * Forwards to the active driver's renderer, looked up anew each call.
 */
#include "platform/gpu_renderer.h"

#include "platform/drivers.h"

namespace platform {

GpuRendererDriver& GpuRenderer() { return *ActiveDrivers().gpu; }

void ResetGpuRendererForTest() { GpuRenderer().Close(); }

}  // namespace platform
