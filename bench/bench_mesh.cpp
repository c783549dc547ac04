// The biplane's nearest level, textured and smooth-lit, at 640x480 from 16 poses around it:
// drawn by the mesh renderer and, in the same run, as the same triangles through Mesa's
// software OpenGL (llvmpipe, one thread: transform, lighting, culling, clipping, texturing);
// and the mesh's vertex pass (facing, lighting and projecting what the visible faces use, into
// a surface that draws nothing) beside a plain loop that transforms, lights and projects every
// vertex.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "datakit/period_meshes.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/texture_page.h"
#include "ratio_report.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"

namespace {

// Sets up one aircraft mesh, one camera and 16 poses, and has four benchmarks work through those
// poses. World owns everything they share and makes its render context and lights the active ones;
// W builds it on first use. The OpenGL side gets the mesh flattened by GlMesh and the
// object-to-camera transforms computed by the same camera. The vertex pass swaps the surface's
// draw table for one that draws nothing and puts the old one back. One iteration of any benchmark
// covers all 16 poses.
constexpr int32_t kW = 640, kH = 480, kPoses = 16;
constexpr float kAspect = 0.75f, kDistance = 1.5f;

// The one texture pattern, used for both renderers: 16-texel squares with a ramp across them. At u
// = 20, v = 40 the squares are 1 and 2, their XOR is 3, and the texel is 32 + 15 + 4 = 51. Values
// run from 32 to 122.
uint8_t TexelOf(int u, int v) { return static_cast<uint8_t>(32 + ((u >> 4) ^ (v >> 4)) * 5 + (u & 15)); }

// Members refer to each other by plain pointer: mesh points into shape, texture into page, and the
// surface into palette. The object must stay where it was built, which the static in W ensures.
struct World {
  std::unique_ptr<QVShape> shape;
  QVMesh* mesh = nullptr;  // the airframe, the largest part
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::unique_ptr<GFXBitmap> page{GFXBitmap::Create(256, 256, 8)};
  GFXPalette palette;
  TextureEntry texture;
  std::unique_ptr<QVMaterialList> list;
  std::unique_ptr<RenderContext> rc;
  QVPerspectiveCamera camera{ViewportRect{0, 0, kW, kH}, WindowRect{-1, kAspect, 1, -kAspect}, 1.0f, kDistance, 1};
  LightSet lights;
  QVLight sun;
  Transform3 poses[kPoses];

  World() {
    RegisterShapeClasses();
    shape = datakit::BuildPeriodShape(datakit::PeriodMeshes()[0], 0);
    // Keeps the part with the most faces; parts that are not a QVMesh are passed over, and the
    // first wins a tie. The benchmarks use mesh without a null test, so the shape needs at least
    // one such part.
    for (int32_t i = 0; i < shape->fnParts; ++i)
      if (auto* m = dynamic_cast<QVMesh*>(shape->parts[i]); m && (!mesh || m->FaceCount() > mesh->FaceCount())) mesh = m;
    palette.AllocShadeTable(5, 0);
    // 32 shade rows of 256 colours, where row 0 is all 0 and row 31 returns the colour itself.
    // Index 4196 is row 16, colour 100, and holds 100 * 16 / 31 = 51.
    for (int i = 0; i < (1 << 13); ++i) palette.shadeTable[i] = static_cast<uint8_t>((i & 255) * (i >> 8) / 31);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) page->pixels[v * page->stride + u] = TexelOf(u, v);
    surface->palette = &palette;
    texture.pageBitmap = page.get();
    texture.uExtent = texture.vExtent = 1;
    // Every colour of the level becomes the one texture, smooth-lit.
    const int32_t count = datakit::BuildPeriodMaterials(datakit::PeriodMeshes()[0], 0)->materialsPerRow;
    // One row with as many materials as the level's own list, so material numbers that fit that
    // list fit this one too.
    list = std::make_unique<QVMaterialList>(count, 1);
    for (QVMaterial* m : list->materials) {
      m->type = QVMaterial::kTexture;
      m->shading = QVMaterial::kSmooth;
      m->texture = &texture;
      // Called last, after type, shading and texture have their final values.
      m->UpdateRasterMode();
    }
    rc = std::make_unique<RenderContext>(surface.get());
    rc->materialList = list.get();
    rc->Activate();
    // The camera stands 320 units back on the y axis with zero angles, and the poses turn the
    // aircraft about the origin, so the distance is the same in all of them.
    camera.context = QVContext(Vector3{0, -40 * 8, 0}, Vector3{0, 0, 0});  // world units
    camera.Update();
    lights.ambient = {0.4f, 0.4f, 0.4f};
    sun.type = QVLight::kDirectional;
    sun.colour = {0.6f, 0.6f, 0.6f};
    // A vector of length 1: 0.2304 + 0.36 + 0.4096 = 1. The ambient 0.4 and the sun's 0.6 also add
    // up to 1, which is full light.
    sun.worldDirection = Vector3{0.48f, 0.6f, -0.64f};
    lights.AddLight(&sun);
    lights.Activate();
    // Around the aircraft at 40 feet: eight headings level, eight climbing and banked.
    for (int32_t i = 0; i < kPoses; ++i) {
      // 0.785 is about 45 degrees, so eight steps make a full turn and poses 8 to 15 repeat the
      // first eight headings with the climb and bank added. Pose 10 heads the same way as pose 2.
      TransformFromEuler(Vector3{i < 8 ? 0.0f : 0.35f, i < 8 ? 0.0f : 0.5f, 0.785f * float(i)}, poses[i]);
      poses[i].translation = {0, 0, 0};
    }
  }
};

World& W() {
  static World w;
  return w;
}

// The mesh's triangles (quadrilaterals split at V0-V2) in object space, for OpenGL.
struct GlMesh {
  // Flat arrays with one entry per triangle corner. The mesh numbers positions and texture
  // coordinates separately, but an OpenGL vertex has a single index for all its attributes, so
  // shared vertices are written out again for each corner.
  std::vector<float> pos, normal, tex;
  GlMesh(const QVMesh& m) {
    for (const MeshFace& f : m.faces) {
      // Both halves go round in the same direction as the quadrilateral, which back-face culling
      // depends on. For a triangle the second row is filled in but not used.
      const int32_t tris[2][3] = {{f.v[0], f.v[1], f.v[2]}, {f.v[0], f.v[2], f.v[3]}};
      const int32_t uv[2][3] = {{f.t[0], f.t[1], f.t[2]}, {f.t[0], f.t[2], f.t[3]}};
      for (int k = 0; k < (f.IsTriangle() ? 1 : 2); ++k)
        for (int j = 0; j < 3; ++j) {
          const MeshVertex& v = m.vertices[size_t(tris[k][j])];
          pos.insert(pos.end(), {v.position.x, v.position.y, v.position.z});
          normal.insert(normal.end(), {v.normal.x, v.normal.y, v.normal.z});
          tex.insert(tex.end(), {m.texCoords[size_t(uv[k][j])].u, m.texCoords[size_t(uv[k][j])].v});
        }
    }
  }
};

void BM_OursMesh(benchmark::State& state) {
  World& w = W();
  GFXBitmap* bitmap = GFXMemSurface::GetBitmap(w.surface.get());
  for (auto _ : state) {
    for (const Transform3& pose : w.poses) {
      // Clearing is part of the timed work here, as glClear is on the OpenGL side.
      std::memset(bitmap->pixels, 15, size_t(bitmap->stride) * kH);
      w.camera.SetObjectTransform(pose);
      w.mesh->Render(kClipUntested);
    }
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = w.mesh->FaceCount();
}

// An off-screen context that draws into its own buffer. If it cannot be created or made current,
// ok stays false and the benchmark is skipped.
struct Mesa {
  OSMesaContext ctx = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t{kW} * kH * 4);
  GLuint texture = 0;
  bool ok = false;
  Mesa() {
    // Mesa reads these variables when it loads its driver, so they must be set before the context
    // is created.
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    ctx = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kW, kH)) return;
    glViewport(0, 0, kW, kH);
    // The window's half width of 1 at distance 1.5 becomes 0.667 at the near plane, and the half
    // height 0.5, which is the 4:3 shape of the viewport. At 320 units the view reaches about 213
    // to either side.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The camera's window at its projection distance, the near plane at 1.
    glFrustum(-1 / kDistance, 1 / kDistance, -kAspect / kDistance, kAspect / kDistance, 1, 10000);
    // The context was created with no depth buffer, so triangles simply cover earlier ones in the
    // mesh's face order.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glEnable(GL_CULL_FACE);
    // OpenGL takes counter-clockwise faces as front by default, whereas this mesh's front faces
    // appear clockwise. LoadModelView only rotates the axes, with no mirroring, so it does not
    // change the winding.
    glFrontFace(GL_CW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glShadeModel(GL_SMOOTH);
    const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) {
        const uint8_t t = TexelOf(u, v);
        uint8_t* p = &rgba[(v * 256 + u) * 4];
        // The same pattern spread over three channels; green wraps in its byte. A texel of 100
        // becomes 100, 44 (300 - 256) and 155.
        p[0] = t, p[1] = static_cast<uint8_t>(t * 3), p[2] = static_cast<uint8_t>(255 - t), p[3] = 255;
      }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The default minifying filter expects mipmaps. Only level 0 is loaded, so without this line
    // the texture would be incomplete and the mesh drawn untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    ok = true;
  }
  // The buffer is a member and is freed after this body, so the context is gone before the memory
  // it draws into.
  ~Mesa() {
    if (ctx) OSMesaDestroyContext(ctx);
  }
};

// Object to OpenGL eye space: our camera's x right, y forward, z up become x, -z, y.
void LoadModelView(const Transform3& objectToCamera) {
  const Rotation3& r = objectToCamera.rotation;
  const Vector3& t = objectToCamera.translation;
  // OpenGL reads the array by columns, so each group of four is a column holding the x row, the z
  // row and the negated y row. A point at (5, 320, 12) for our camera becomes (5, 12, -320), in
  // front of OpenGL's eye.
  const GLfloat m[16] = {r.r00, r.r20, -r.r10, 0, r.r01, r.r21, -r.r11, 0,
                         r.r02, r.r22, -r.r12, 0, t.x,   t.z,   -t.y,   1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
}

void BM_MesaMesh(benchmark::State& state) {
  World& w = W();
  // Static, because the library may call this function several times to settle the iteration
  // count; the context and the flattened mesh are made once.
  static Mesa g;
  if (!g.ok) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  static const GlMesh mesh(*w.mesh);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // OpenGL keeps these pointers and reads the arrays at draw time, so the vectors must stay alive
  // and unchanged while the loop runs.
  glVertexPointer(3, GL_FLOAT, 0, mesh.pos.data());
  glNormalPointer(GL_FLOAT, 0, mesh.normal.data());
  glTexCoordPointer(2, GL_FLOAT, 0, mesh.tex.data());
  const GLsizei n = static_cast<GLsizei>(mesh.pos.size() / 3);
  // The light travels in world space; with the modelview at the camera's view it is fixed.
  Transform3 objectToCamera[kPoses];
  // The camera works out the transforms before the timing starts, so the loop only loads ready
  // matrices.
  for (int32_t i = 0; i < kPoses; ++i) {
    w.camera.SetObjectTransform(w.poses[i]);
    objectToCamera[i] = w.camera.objectToCamera;
  }
  auto frame = [&] {
    for (const Transform3& t : objectToCamera) {
      glClear(GL_COLOR_BUFFER_BIT);
      LoadModelView(t);
      glDrawArrays(GL_TRIANGLES, 0, n);
    }
    // Drawing calls may only queue work. Waiting here puts the rendering of all 16 poses inside
    // the measured time.
    glFinish();
  };
  frame();  // warm the shader cache
  for (auto _ : state) frame();
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// The vertex pass: the whole draw into a surface whose polygon and line entries do nothing.
void NoPolygon(GFXSurface*, RasterPolygon*) {}
void NoLine(GFXSurface*, const IntPoint*, const IntPoint*, int32_t) {}

void BM_OursVertexPass(benchmark::State& state) {
  World& w = W();
  // A copy of the current table, so all entries but polygon and line keep working.
  DrawTable table = *w.surface->GetDrawTable();
  table.polygon = NoPolygon;
  table.line = NoLine;
  const DrawTable* previous = GFXMemSurface::SetDrawTable(&table);
  for (auto _ : state) {
    for (const Transform3& pose : w.poses) {
      w.camera.SetObjectTransform(pose);
      w.mesh->Render(kClipUntested);
    }
    benchmark::ClobberMemory();
  }
  // The replacement table is a local variable, so the old one has to be back before the function
  // returns; later benchmarks would otherwise draw nothing or follow a dead pointer.
  GFXMemSurface::SetDrawTable(previous);
  // Describes the last pose drawn, not an average over the 16. With 300 of 1000 vertices lit it
  // would show 0.3.
  state.counters["lit_of_all"] = double(LastMeshDraw().litVertices) / double(w.mesh->VertexCount());
}

// The reference for the vertex pass: it lights and projects every vertex, including those that
// only hidden faces use, with one call per vertex. The arrays are allocated before the timing.
void BM_PlainVertexLoop(benchmark::State& state) {
  World& w = W();
  std::vector<RasterVertex> screen(size_t(w.mesh->VertexCount()));
  std::vector<VertexLight> light(screen.size());
  for (auto _ : state) {
    for (const Transform3& pose : w.poses) {
      w.camera.SetObjectTransform(pose);
      // This is the light set that World activated, so both sides use the same lights. It is
      // prepared once per pose, after the new object transform is set.
      LightSet* set = LightSet::Active();
      set->PreparePart(w.mesh->fCenter, w.mesh->fRadius);
      for (size_t i = 0; i < screen.size(); ++i) {
        const MeshVertex& v = w.mesh->vertices[i];
        set->LightVertex(LightVertex{v.position, v.normal}, light[i]);
        ProjectedVertex p;
        w.camera.TransformProjectPoint(v.position, p);
        screen[i] = {p.x, p.y, p.depth, p.invDepth};
      }
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::DoNotOptimize(light.data());
    benchmark::ClobberMemory();
  }
}

// Wall time is measured because the OpenGL driver may rasterize on a thread of its own, which the
// calling thread's CPU time would leave out.
BENCHMARK(BM_OursMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursVertexPass)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainVertexLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark can load the driver, and replaces a value already in the environment.
  setenv("LP_NUM_THREADS", "1", 1);
  return bench::RunWithRatios(argc, argv,
                              {{"BM_OursMesh", "BM_MesaMesh"}, {"BM_OursVertexPass", "BM_PlainVertexLoop"}});
}
