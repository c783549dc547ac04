#include "render3d/face/render_face.h"

namespace {
// Wiring, set once before the program runs (or by a test's fixture), so no test reset clears it.
RenderFace g_face;
}  // namespace

const RenderFace& GetRenderFace() { return g_face; }
void SetRenderFace(const RenderFace& face) { g_face = face; }
