// "scene3d render": a shape file drawn headless by the software rasterizer into a PNG, under a
// sun and a sky of its own, so the same inputs always give the same bytes.
#include "scene3d/render_command.h"
#include "scene3d/object_commands.h"
#include "scene3d/plane_commands.h"
#include "scene3d/terrain_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_polygon.h"
#include "platform/png_image.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "scene3d/scene3d.h"

namespace scene3d {

namespace {

// Sixteen ramps of sixteen shades: ramp 0 the sky, the others the period paints at full light
// in their brightest entry, so a material's colour finds its own ramp.
constexpr uint8_t kRamps[16][3] = {
    {176, 196, 212}, {214, 200, 160}, {170, 156, 118}, {120, 78, 40}, {118, 112, 72}, {196, 184, 150},
    {40, 36, 32},    {226, 222, 206}, {150, 62, 44},   {84, 88, 96},  {62, 96, 44},   {92, 70, 48},
    {70, 72, 76},    {168, 34, 30},   {40, 52, 120},   {214, 180, 92},
};
constexpr int32_t kShadeBits = 5;
// Entry 15 is ramp 0 at its last shade, where the scale is 16/16, so the background is the full
// 176, 196, 212 of the first ramp.
constexpr uint8_t kSky = 15;

void MakePalette(GFXPalette& p) {
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t ramp = i >> 4, shade = i & 15;
    for (int c = 0; c < 3; ++c) {
      // The shade counts from 1 to 16 sixteenths, so the first entry of a ramp is dark but keeps
      // its hue: for ramp 1, red 214 gives 13 at shade 0, 107 at shade 7 and 214 at shade 15.
      const int32_t v = kRamps[ramp][c] * (shade + 1) / 16;
      (c == 0 ? p.entries[i].red : c == 1 ? p.entries[i].green : p.entries[i].blue) = static_cast<uint8_t>(v);
    }
  }
  p.AllocShadeTable(kShadeBits, 0);
  const int32_t levels = 1 << kShadeBits;
  for (int32_t level = 0; level < levels; ++level)
    for (int32_t c = 0; c < 256; ++c) {
      // Light moves a colour down its own ramp: the high four bits stay and the low four are
      // scaled by level / 31. Colour 0x2C at level 15 becomes 12 * 15 / 31 = 5, hence 0x25; level
      // 31 leaves a colour unchanged and level 0 gives the ramp's darkest entry.
      const int32_t shade = (c & 15) * level / (levels - 1);
      p.shadeTable[level * 256 + c] = static_cast<uint8_t>((c & 0xF0) | shade);
    }
}

// Reads six comma-separated floats by moving p past each number and its comma. It returns false
// for a missing or non-finite number, a wrong separator or text after the sixth, and by then out
// may be partly overwritten.
bool ParseSix(const std::string& text, float out[6]) {
  const char* p = text.c_str();
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    out[i] = std::strtof(p, &end);
    if (end == p || !std::isfinite(out[i])) return false;
    p = end;
    if (i < 5) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return *p == '\0';
}

// The display objects' list beside a shape: the same name with 9 for the 8 of "CCTT8L00.dts".
std::string SiblingList(const std::string& shapePath) {
  std::filesystem::path path(shapePath);
  std::string stem = path.stem().string();
  // The fifth character is read only after the length test has shown there is one; a name of
  // another form gives an empty path, which the caller takes as no sibling.
  if (stem.size() != 8 || stem[4] != '8') return {};
  stem[4] = '9';
  return (path.parent_path() / (stem + ".dml")).string();
}

}  // namespace

bool RenderShapePicture(const RenderRequest& request, std::string* error) {
  RegisterShapeClasses();
  GFXPalette palette;
  MakePalette(palette);
  std::unique_ptr<QVShape> shape(LoadShapeFile(request.shapePath.c_str(), &palette));
  if (!shape) {
    *error = "cannot read " + request.shapePath;
    return false;
  }
  // An explicit list wins, then an existing sibling file, then the list the shape brought with it.
  // A named or found file that fails to load is an error and does not fall back.
  std::string listPath = request.listPath;
  if (listPath.empty()) {
    const std::string sibling = SiblingList(request.shapePath);
    if (!sibling.empty() && std::filesystem::is_regular_file(sibling)) listPath = sibling;
  }
  std::unique_ptr<QVMaterialList> list;
  if (!listPath.empty()) {
    list.reset(LoadMaterialListFile(listPath.c_str(), &palette, true));
    if (!list) {
      *error = "cannot read " + listPath;
      return false;
    }
  }
  if (!list && !shape->materialList) {
    *error = "no material list for " + request.shapePath;
    return false;
  }

  std::unique_ptr<GFXMemSurface> surface(GFXMemSurface::CreateWithBitmap(request.width, request.height, 8));
  if (!surface) {
    *error = "cannot make a picture of that size";
    return false;
  }
  GFXBitmap* bitmap = GFXMemSurface::GetBitmap(surface.get());
  for (int32_t y = 0; y < request.height; ++y)
    for (int32_t x = 0; x < request.width; ++x) bitmap->Row(y)[x] = kSky;
  // The surface borrows the palette, which is declared first among these locals and so is
  // destroyed after the surface, the shape and the list.
  surface->palette = &palette;

  RenderContext rc(surface.get());
  rc.SetShift(4);
  rc.flags = kPolySubPixel;
  rc.Activate();
  // Scaling the window's height by the picture's aspect keeps pixels square: at 640x480 it spans 2
  // by 1.5 units, 320 pixels per unit both ways.
  const float aspect = float(request.height) / float(request.width);
  QVPerspectiveCamera camera(ViewportRect{0, 0, request.width, request.height}, WindowRect{-1, aspect, 1, -aspect}, 1.0f,
                             1.5f, 1);
  camera.context = QVContext(Vector3{request.camera[0], request.camera[1], request.camera[2]},
                             Vector3{request.camera[3], request.camera[4], request.camera[5]});
  camera.Update(CurrentContextTarget());

  // A sun high over the left shoulder and a sky's worth of ambient light.
  LightSet lights;
  QVLight sun;
  LightThePicture(lights, sun);

  QVShapeInstance instance;
  instance.shape = shape.get();
  // Null when no list file was loaded; the check above has then made sure that the shape holds a
  // list of its own.
  instance.materialList = list.get();
  instance.currentFrames.assign(size_t(shape->fnSequences), 0);
  instance.frameCounts.assign(size_t(shape->fnSequences), 1);
  instance.pose = QVContext(Vector3{request.pose[0], request.pose[1], request.pose[2]},
                            Vector3{request.pose[3], request.pose[4], request.pose[5]});
  instance.loadsOwnPose = 1;
  instance.Render(kClipUntested);
  // The lights, the context and the camera are locals, so they are detached here, before they go
  // out of scope.
  lights.Deactivate();
  RestoreViewportClip();
  rc.Deactivate();
  SetCurrentCamera(nullptr);
  if (list) list->UnbindAll();

  platform::RgbImage image;
  image.width = request.width;
  image.height = request.height;
  image.rgb.resize(size_t(request.width) * size_t(request.height) * 3);
  for (int32_t y = 0; y < request.height; ++y)
    for (int32_t x = 0; x < request.width; ++x) {
      const GFXPaletteEntry& e = palette.entries[bitmap->Row(y)[x]];
      uint8_t* out = &image.rgb[(size_t(y) * size_t(request.width) + size_t(x)) * 3];
      out[0] = e.red, out[1] = e.green, out[2] = e.blue;
    }
  return platform::WritePng(request.outPath, image, error);
}

namespace {

// The first matching mode takes the whole command line, so with both --plane and --terrain the
// planes are drawn and the terrain code isn't reached.
int RenderMain(const std::vector<std::string>& args) {
  // Display objects have their own options; everything else draws one shape.
  if (WantsObjects(args)) return RenderObjectsCommand(args);
  if (WantsPlanes(args)) return RenderPlanesCommand(args);
  if (WantsCockpit(args)) return RenderCockpitCommand(args);
  if (WantsTerrain(args)) return RenderTerrainCommand(args);
  RenderRequest r;
  bool havePose = false, haveCamera = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--shape" && hasValue) {
      r.shapePath = args[++i];
    } else if (a == "--materials" && hasValue) {
      r.listPath = args[++i];
    } else if (a == "--out" && hasValue) {
      r.outPath = args[++i];
    } else if (a == "--pose" && hasValue) {
      if (!ParseSix(args[++i], r.pose)) return Fail("--pose wants x,y,z,ax,ay,az");
      havePose = true;
    } else if (a == "--camera" && hasValue) {
      if (!ParseSix(args[++i], r.camera)) return Fail("--camera wants x,y,z,ax,ay,az");
      haveCamera = true;
    } else if (a == "--size" && hasValue) {
      int w = 0, h = 0;
      char tail = 0;
      // The %c catches trailing text: "640x480" converts two fields and passes, "640x480p"
      // converts three and is refused.
      if (std::sscanf(args[++i].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096)
        return Fail("--size wants WxH, each 16 to 4096");
      r.width = w, r.height = h;
    } else {
      return Fail("usage: render --shape FILE.dts --pose x,y,z,ax,ay,az --camera x,y,z,ax,ay,az [--size WxH] "
                  "[--materials FILE.dml] --out F.png");
    }
  }
  // The two flags are needed because a pose or camera of six zeros is valid and looks the same as
  // one that was not given.
  if (r.shapePath.empty() || r.outPath.empty() || !havePose || !haveCamera)
    return Fail("render needs --shape, --pose, --camera and --out");
  std::string error;
  if (!RenderShapePicture(r, &error)) return Fail(error);
  return 0;
}

}  // namespace

// Defines a static Registrar, whose constructor adds the command to the table while static objects
// are being set up.
SCENE3D_COMMAND("render",
                "render --shape F.dts --pose x,y,z,ax,ay,az --camera x,y,z,ax,ay,az [--size 640x480] --out F.png\n"
                "         | render --terrain FILE.ted --date YYYY-MM-DD --camera x,y,z,ax,ay,az --out OUT.png\n"
                "         | render --object C:T:V@x,y,z,ax,ay,az[,damage=d] ... [--frames N --step S] [--data DIR]\n"
                "           [--out F.png] [--size WxH]\n"
                "         | render --plane TYPE:SQUADRON@x,y,z,ax,ay,az[,damage=P:V][,prop=S][,paint=F.cfg] ...\n"
                "           [--frames N --step S] [--data DIR] [--out F.png] [--size WxH]\n"
                "         | render --cockpit TYPE:SQUADRON --view N [--look YAW] [--prop SPEED] [--frames N --step S]\n"
                "           [--data DIR] [--out F.png] [--size WxH]",
                RenderMain);

void LightThePicture(LightSet& lights, QVLight& sun) {
  lights.SetAmbient({0.36f, 0.36f, 0.38f});
  sun.type = QVLight::kDirectional;
  sun.colour = {0.62f, 0.60f, 0.55f};
  const Vector3 direction{0.45f, 0.55f, -0.70f};
  // The direction is scaled to unit length: its squared length is 0.2025 + 0.3025 + 0.49 = 0.995,
  // so the factor is about 1.0025.
  sun.worldDirection = direction * (1.0f / std::sqrt(Dot(direction, direction)));
  lights.AddLight(&sun);
  lights.Activate();
}

}  // namespace scene3d
