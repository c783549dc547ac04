/*
 * Renders aircraft from outside (--plane) or a cockpit from inside (--cockpit), prints the state
 * of each frame and, with --out, saves the picture as a PNG. Both commands gather shared options
 * in CommonOptions, and OpenScene then uses them to set up a Scene: data folder, object table,
 * palette, surface, context, camera and lights. The planes are driven directly, while the cockpit
 * asks for its view through CockpitSeams, answered from one static CockpitView. Scene::Open may
 * change the work folder, so user paths are made absolute beforehand and CwdScope restores it.
 * Planes and cockpit must be gone before Scene::Close; the picture can still be written after it.
 */
#include "scene3d/plane_commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "gfx/texture_bitmap.h"
#include "platform/png_image.h"
#include "platform/trace.h"
#include "render3d/math/camera.h"
#include "render3d/face/player_aircraft.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/object_seams.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_object.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/shape_instance.h"
#include "scene3d/render_command.h"
#include "scene3d/scene3d.h"
#include "services/class_item.h"
#include "services/resource_locator.h"
#include "services/volume_stream.h"
#include "world/obj_dat.h"

namespace scene3d {
namespace {

namespace fs = std::filesystem;

// One parsed --plane. `damage` keeps the part and value pairs in the order given, and an empty
// `paint` means that no scheme is loaded.
struct PlaneSpec {
  uint32_t type = 0, squadron = 0;
  Vector3 position, angles;
  std::vector<std::pair<int32_t, float>> damage;
  float prop = 0;
  std::string paint;
};

// TYPE:SQUADRON@x,y,z,ax,ay,az[,damage=P:V]...[,prop=S][,paint=F.cfg]
bool ParsePlane(const std::string& text, PlaneSpec* spec, std::string* why) {
  const size_t at = text.find('@');
  // The comma operator stores the reason and then yields false, so each refusal fits in one
  // return. The other refusals here and in Scene::Open use the same form.
  if (at == std::string::npos) return *why = "no @ before the pose", false;
  const std::vector<std::string> ids = Split(text.substr(0, at), ':');
  if (ids.size() != 2 || !Byte(ids[0], &spec->type) || !Byte(ids[1], &spec->squadron))
    return *why = "TYPE:SQUADRON wants two numbers of 0-255", false;
  const std::vector<std::string> fields = Split(text.substr(at + 1), ',');
  // Six is the least, not the exact count: whatever follows the pose is an optional field, read by
  // the loop below.
  if (fields.size() < 6) return *why = "the pose wants x,y,z,ax,ay,az", false;
  float v[6];
  for (size_t i = 0; i < 6; ++i)
    if (!Number(fields[i], &v[i])) return *why = "the pose wants x,y,z,ax,ay,az", false;
  spec->position = {v[0], v[1], v[2]};
  spec->angles = {v[3], v[4], v[5]};
  // Optional fields may come in any order. Repeated damage fields add up in the list, while a
  // repeated prop or paint replaces the earlier one.
  for (size_t i = 6; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (f.rfind("damage=", 0) == 0) {
      const std::vector<std::string> pv = Split(f.substr(7), ':');
      float part = 0, value = 0;
      // The part is read as a float, so it has to be tested for being whole before the cast:
      // "damage=3:0.5" stores {3, 0.5}, and "damage=3.5:1" is refused.
      if (pv.size() != 2 || !Number(pv[0], &part) || part < 0 || part > 26 || part != std::floor(part) ||
          !Number(pv[1], &value) || value < 0)
        return *why = "damage wants PART:VALUE, a part of 0-26 and a value of 0 or more", false;
      spec->damage.push_back({static_cast<int32_t>(part), value});
    } else if (f.rfind("prop=", 0) == 0) {
      if (!Number(f.substr(5), &spec->prop)) return *why = "prop wants an engine speed", false;
    } else if (f.rfind("paint=", 0) == 0 && f.size() > 6) {
      // A bare "paint=" does not reach this line; it falls through to the unknown field error.
      spec->paint = f.substr(6);
    } else {
      return *why = "unknown field " + f, false;
    }
  }
  return true;
}

// The data set's palette: the clear-weather set beside the data, or packed in vo.vol there.
GFXPalette* LoadPalette(const fs::path& folder) {
  // The caller takes ownership. Null is an error only when a picture is wanted, which Scene::Open
  // decides.
  if (GFXPalette* p = GFXPalette::LoadFile((folder / "00000001.spl").string().c_str())) return p;
  VolumeRStream volume;
  if (volume.OpenVolume((folder / "vo.vol").string()) && volume.OpenEntryByName("00000001.spl"))
    return GFXPalette::Load(volume, 0);
  return nullptr;
}

// Tries the plain table first, then the one packed in vo.vol. The volume is also tried when the
// plain file opens but does not load.
bool LoadTable(const fs::path& folder) {
  FileRStream table;
  if (table.Open((folder / "OBJDAT.DAT").string()) && LoadObjDat(&table)) return true;
  VolumeRStream volume;
  return volume.OpenVolume((folder / "vo.vol").string()) && volume.OpenEntryByName("OBJDAT.DAT") && LoadObjDat(&volume);
}

// Back to the folder the command started in, whatever way it ends.
struct CwdScope {
  // Taken when the scope is constructed, so the object has to exist before Scene::Open moves to
  // another folder.
  fs::path before = fs::current_path();
  ~CwdScope() {
    std::error_code ec;
    // The error_code form does not throw when the folder is gone, and a destructor must not throw.
    fs::current_path(before, ec);
    SetExtraSearchDir("");
  }
};


// The picture, the camera at the origin looking along +y, a sun and the data found as the game
// finds it: the folder's parent is the work folder when the folder is its "data", else the
// folder is searched first.
struct Scene {
  // Member order matters: the context is built on the surface, so it is declared later and
  // destroyed earlier.
  std::unique_ptr<GFXPalette> palette;
  std::unique_ptr<GFXMemSurface> surface;
  std::unique_ptr<RenderContext> rc;
  std::unique_ptr<QVPerspectiveCamera> camera;
  LightSet lights;
  QVLight sun;
  int32_t width = 640, height = 480;

  // Sets up everything a frame needs, using the width and height already stored in the scene. On
  // false, *error holds the reason.
  bool Open(const fs::path& folder, bool wantPicture, std::string* error) {
    std::string lowered = folder.filename().string();
    // The unsigned char parameter matters, since tolower is undefined for negative values, which a
    // plain char may hold. Lowering makes "DATA" and "Data" count as "data".
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered == "data")
      fs::current_path(folder.parent_path());
    else
      SetExtraSearchDir(folder.string().c_str());
    InitClassRegistry();
    RegisterShapeClasses();
    InstallBitmapResourceTypes();
    if (LoadTable(folder))
      ComputeObjDatRanges();
    else
      std::fprintf(stderr, "scene3d: no object table in %s: everything draws its finest level\n", folder.string().c_str());
    ObjectSeams seams;
    seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) { return GetObjDatRangeWorld(c, t, column); };
    seams.dotColor = [](uint32_t c, uint32_t t) { return GetObjDatDotColor(c, t); };
    seams.shadowKind = [](uint32_t c, uint32_t t) { return GetObjDatShadow(c, t); };
    SetObjectSeams(seams);
    palette.reset(LoadPalette(folder));
    // A missing palette stops the command only when there is a file to write; plain printing goes
    // on with the default one made below.
    if (!palette && wantPicture) return *error = "no palette 00000001.spl in " + folder.string(), false;
    // Without a picture to draw any palette will do.
    if (!palette) palette = std::make_unique<GFXPalette>();
    // Made even without --out, because the camera takes its target from the context built on this
    // surface.
    surface.reset(GFXMemSurface::CreateWithBitmap(width, height, 8));
    if (!surface) return *error = "cannot make a picture of that size", false;
    GFXBitmap* bitmap = GFXMemSurface::GetBitmap(surface.get());
    // The bytes 176, 196 and 212, packed from the lowest up, make 0xD4C4B0. What is stored is the
    // index of the nearest palette entry, as the surface has 8 bits a pixel.
    const uint8_t sky = static_cast<uint8_t>(palette->FindNearestColor(176 | 196 << 8 | 212 << 16));
    for (int32_t y = 0; y < height; ++y) std::fill(bitmap->Row(y), bitmap->Row(y) + width, sky);
    surface->SetPalette(palette.get(), 0, 256, 0);
    rc = std::make_unique<RenderContext>(surface.get());
    rc->SetShift(4);
    rc->flags = kPolySubPixel;
    // The camera update and the lights below come after this, since CurrentContextTarget answers
    // for the active context.
    rc->Activate();
    const float aspect = float(height) / float(width);
    // Viewport edges are inclusive, so 640x480 ends at 639 and 479. Its window is 0.75 high for a
    // half width of 1, which keeps pixels square.
    camera = std::make_unique<QVPerspectiveCamera>(ViewportRect{0, 0, width - 1, height - 1},
                                                   WindowRect{-1, aspect, 1, -aspect}, 1.0f, 1.5f, 1);
    camera->Update(CurrentContextTarget());
    LightThePicture(lights, sun);
    return true;
  }

  // Ends the drawing; the objects must be gone before.
  void Close() {
    // A null context means that Open did not get that far or Close has already run. The destructor
    // can therefore call Close again after the commands have done so.
    if (!rc) return;
    lights.Deactivate();
    RestoreViewportClip();
    rc->Deactivate();
    SetCurrentCamera(nullptr);
    FreeObjDat();
    // Only the context is dropped, and its null pointer marks the scene as closed. Surface and
    // palette stay, and WritePicture needs nothing more.
    rc.reset();
  }
  ~Scene() { Close(); }

  bool WritePicture(const std::string& path, std::string* error) const {
    platform::RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    GFXBitmap* bitmap = GFXMemSurface::GetBitmap(surface.get());
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // Turns the stored palette index into its three colour bytes.
        const GFXPaletteEntry& e = palette->entries[bitmap->Row(y)[x]];
        // Three bytes a pixel, row after row: at width 640, x 0 and y 2 start at byte 1280 * 3 =
        // 3840.
        uint8_t* out = &image.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        out[0] = e.red, out[1] = e.green, out[2] = e.blue;
      }
    return platform::WritePng(path, image, error);
  }
};

// The options both commands share; false when the option is none of them.
struct CommonOptions {
  // These defaults hold for whatever the command line leaves out: one frame, a tenth of a second a
  // step, the folder "data" and no picture.
  int frames = 1;
  float step = 0.1f;
  std::string folder = "data", out;
  int32_t width = 640, height = 480;
  // 0 taken, 1 not one of these, 2 refused (the reason printed).
  int Take(const std::string& name, const std::string& value) {
    float v = 0;
    if (name == "--frames") {
      // Fail prints the reason, and the comma then makes 2 the result whatever Fail returns. The
      // caller can tell this from 1, an option it may still report as unknown.
      if (!Number(value, &v) || v < 1 || v > 100000 || v != std::floor(v)) return Fail("--frames wants a count of 1 or more"), 2;
      frames = static_cast<int>(v);
    } else if (name == "--step") {
      if (!Number(value, &v) || v < 0 || v > 3600) return Fail("--step wants seconds from 0 to 3600"), 2;
      step = v;
    } else if (name == "--data") {
      folder = value;
    } else if (name == "--out") {
      // Made absolute at once, because the file is written while the work folder may be a
      // different one.
      out = fs::absolute(value).string();
    } else if (name == "--size") {
      int w = 0, h = 0;
      char tail = 0;
      // A third converted item means text after the height, so "640x480a" is refused along with a
      // missing height.
      if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096)
        return Fail("--size wants WxH, each 16 to 4096"), 2;
      width = w, height = h;
    } else {
      return 1;
    }
    return 0;
  }
};

}  // namespace

bool WantsPlanes(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--plane") != args.end();
}

// The scene over the options' data folder, at their size; false with *error when it cannot be had.
bool OpenScene(const CommonOptions& o, Scene& scene, std::string* error) {
  // Resolved against the starting folder, before Open can change it.
  const fs::path folder = fs::absolute(o.folder);
  if (!fs::is_directory(folder)) return *error = "no data folder " + folder.string(), false;
  // Has to come before Open, which sizes the surface and the camera from these.
  scene.width = o.width, scene.height = o.height;
  return scene.Open(folder, !o.out.empty(), error);
}

// Renders every --plane in one scene. Arguments are parsed in full first, so a usage error is
// reported before the scene or the work folder is touched.
int RenderPlanesCommand(const std::vector<std::string>& args) {
  std::vector<PlaneSpec> specs;
  CommonOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return Fail(args[i] + " needs a value");
    const std::string& name = args[i];
    const std::string& value = args[++i];
    if (name == "--plane") {
      PlaneSpec s;
      std::string why;
      if (!ParsePlane(value, &s, &why)) return Fail("--plane " + value + ": " + why);
      specs.push_back(s);
      continue;
    }
    const int taken = o.Take(name, value);
    // Take has already printed the reason, so a second message would be wrong here.
    if (taken == 2) return 2;
    if (taken == 1) return Fail("unknown option " + name);
  }
  if (specs.empty()) return Fail("render wants at least one --plane");
  for (PlaneSpec& s : specs)
    if (!s.paint.empty()) s.paint = fs::absolute(s.paint).string();

  if (const char* topics = std::getenv("VOREL_TRACE")) platform::SetTraceTopics(topics);
  // By now the output and paint paths are absolute, so a change of folder cannot affect them.
  // Being declared before the scene, this is destroyed after it.
  CwdScope cwd;
  Scene scene;
  std::string error;
  if (!OpenScene(o, scene, &error)) return Fail(error);

  std::vector<std::unique_ptr<TDPlaneObject>> planes;
  std::vector<std::unique_ptr<PaintScheme>> schemes;
  for (const PlaneSpec& s : specs) {
    std::unique_ptr<TDPlaneObject> plane(new TDPlaneObject(3, static_cast<int32_t>(s.type), static_cast<int32_t>(s.squadron)));
    if (!plane) return Fail("no room for another plane");
    // Stays null for a plane without a paint field, and LoadShapes is then called without a
    // scheme.
    const PaintScheme* scheme = nullptr;
    if (!s.paint.empty()) {
      // The scheme's bitmaps are found beside it.
      SetExtraSearchDir(fs::path(s.paint).parent_path().string().c_str());
      auto loaded = std::make_unique<PaintScheme>();
      if (!loaded->Load(s.paint)) return Fail("cannot read the paint scheme " + s.paint);
      scheme = loaded.get();
      // Moving the unique_ptr does not move the PaintScheme itself, so `scheme` still points to
      // it, and the vector keeps it alive through the frames.
      schemes.push_back(std::move(loaded));
    }
    plane->LoadShapes(0, scheme);
    plane->SetPosition(s.position);
    plane->angles = s.angles;
    // Applied in the order given, so a part named twice is set twice.
    for (auto [part, value] : s.damage) plane->SetPartDamage(part, value);
    plane->SetPropSpeed(s.prop);
    planes.push_back(std::move(plane));
  }
  for (int f = 0; f < o.frames; ++f) {
    // Drawing is left to the last frame; the earlier ones only print and animate.
    const bool draw = !o.out.empty() && f == o.frames - 1;
    std::vector<TDPlaneObject*> drawn;
    for (auto& p : planes) {
      // Called for every plane in every frame, drawn or not, since the printed depth and level are
      // read after it. Lines follow the command line's order.
      const int32_t visible = p->PrepareDraw();
      std::printf("frame %d plane %08x depth %.1f level %d visible %d prop %d-%d frame %d shadow %u\n", f, p->id,
                  static_cast<double>(p->cameraPos.y), p->level, visible, p->propFirst, p->propLast, p->propFrame,
                  p->shadowCuts);
      if (visible && draw) drawn.push_back(p.get());
    }
    // Far ones first.
    std::sort(drawn.begin(), drawn.end(), [](TDPlaneObject* a, TDPlaneObject* b) { return a->cameraPos.y > b->cameraPos.y; });
    // Painting from far to near lets the nearer planes cover the others.
    for (TDPlaneObject* p : drawn) p->RenderCurrent(kObjectRenderCode);
    // Comes after the printing and drawing, so frame 0 shows the planes as they were set up and
    // the picture matches the last printed line.
    for (auto& p : planes) p->Animate(o.step);
  }
  // The planes have to be gone before Close deactivates the context and frees the object table.
  planes.clear();
  scene.Close();
  // Close keeps the surface and palette, so the picture is still there to write.
  if (!o.out.empty() && !scene.WritePicture(o.out, &error)) return Fail(error);
  return 0;
}

// ---- the cockpit ------------------------------------------------------------------------------

namespace {

// What the cockpit seams read and record. The mode, look angles and frame time are answers given
// to the cockpit; the palette mode and id are noted from its requests.
struct CockpitView {
  int32_t mode = 0;
  Vector3 look;
  float frameSeconds = 0.1f;
  int32_t paletteMode = 0;
  uint32_t paletteId = 0;
};
// The seam lambdas capture nothing, so they need state they can reach by a plain call.
CockpitView& ViewState() {
  static CockpitView v;
  return v;
}

}  // namespace

bool WantsCockpit(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--cockpit") != args.end();
}

// Draws one cockpit along with the aircraft it belongs to. Unlike RenderPlanesCommand, it draws in
// every frame, not just the last.
int RenderCockpitCommand(const std::vector<std::string>& args) {
  CommonOptions o;
  uint32_t type = 0, squadron = 0;
  bool haveCockpit = false;
  int32_t view = 0;
  float yaw = 0, speed = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return Fail(args[i] + " needs a value");
    const std::string& name = args[i];
    const std::string& value = args[++i];
    float v = 0;
    if (name == "--cockpit") {
      const std::vector<std::string> ids = Split(value, ':');
      if (ids.size() != 2 || !Byte(ids[0], &type) || !Byte(ids[1], &squadron))
        return Fail("--cockpit wants TYPE:SQUADRON, two numbers of 0-255, not " + value);
      // A flag is needed because 0:0 is a valid pair and the defaults could not be told from it.
      haveCockpit = true;
    } else if (name == "--view") {
      if (!Number(value, &v) || v < 0 || v > 21 || v != std::floor(v)) return Fail("--view wants a view mode of 0-21");
      view = static_cast<int32_t>(v);
    } else if (name == "--look") {
      if (!Number(value, &yaw)) return Fail("--look wants the look yaw in radians");
    } else if (name == "--prop") {
      if (!Number(value, &speed)) return Fail("--prop wants an engine speed");
    } else {
      const int taken = o.Take(name, value);
      if (taken == 2) return 2;
      if (taken == 1) return Fail("unknown option " + name);
    }
  }
  if (!haveCockpit) return Fail("render --cockpit wants TYPE:SQUADRON");
  if (const char* topics = std::getenv("VOREL_TRACE")) platform::SetTraceTopics(topics);
  CwdScope cwd;
  Scene scene;
  std::string error;
  if (!OpenScene(o, scene, &error)) return Fail(error);

  // The state is static and would otherwise keep the values of an earlier call.
  ViewState() = CockpitView{};
  // The yaw is the third angle; the first two stay 0.
  ViewState().look = {0, 0, yaw};
  ViewState().frameSeconds = o.step;
  CockpitSeams seams;
  seams.viewMode = [] { return ViewState().mode; };
  seams.lookAngles = [] { return ViewState().look; };
  seams.frameSeconds = [] { return ViewState().frameSeconds; };
  seams.loadPalette = [](uint32_t id) { ViewState().paletteId = id; };
  seams.setPaletteMode = [](int32_t mode, int32_t) { ViewState().paletteMode = mode; };
  // Installed before the aircraft and the cockpit are made, so a question asked during loading
  // already gets its answer.
  SetCockpitSeams(seams);

  // The player's aircraft, whose propeller the cockpit shows.
  ObjectDisplayFactory factory;
  std::unique_ptr<PlaneDisplay> plane(factory.MakePlane(3, static_cast<int32_t>(type), static_cast<int32_t>(squadron)));
  if (!plane) return Fail("no room for the plane");
  plane->LoadShapes(0);
  // Hands out a plain pointer while `plane` keeps ownership, so it has to be cleared before the
  // plane is deleted.
  SetPlayerAircraftDisplay(plane.get());
  std::unique_ptr<TDCockpitObject> cockpit(new TDCockpitObject(static_cast<int32_t>(type), static_cast<int32_t>(squadron)));
  if (!cockpit) return Fail("no room for the cockpit");
  cockpit->LoadShapes(1);
  SetCockpitMirror(cockpit.get());
  plane->SetPropSpeed(speed);
  // Set only after the loading, which therefore runs with view mode 0; the first Prepare below
  // sees the chosen one.
  ViewState().mode = view;
  // Indexed by the propeller's lastShown, so the order of the words must match its values 0 to 3.
  static const char* const kShown[] = {"nothing", "disc", "rim", "blades"};
  for (int f = 0; f < o.frames; ++f) {
    cockpit->Prepare(0);
    // Back layers go first so that the front ones cover them. The surface is not cleared between
    // frames, and each frame paints over the last.
    cockpit->DrawBackLayers(0);
    cockpit->DrawFrontLayers(0);
    // A cockpit without a propeller prints "none" and -1, which also avoids reading through the
    // null pointer.
    std::printf("frame %d cockpit %08x view %d active %d palette %d cpdata %d group %d draws %d prop %s %d\n", f, cockpit->id,
                cockpit->viewMode, cockpit->active, cockpit->paletteMode, cockpit->cockpitId, cockpit->nationGroup,
                cockpit->cockpitDraws, cockpit->prop ? kShown[cockpit->prop->lastShown] : "none",
                cockpit->prop ? cockpit->prop->frame : -1);
    // It is the aircraft that moves on, after the printing, so frame 0 shows the starting state.
    plane->AdvanceAnimation(o.step);
  }
  // The palette id is the one last asked for through loadPalette, or 0 if there was no such call.
  // The texture count runs from 0 to 2.
  std::printf("cockpit %08x palette id %08x textures %d gunsight %d\n", cockpit->id, ViewState().paletteId,
              (cockpit->tex.surface ? 1 : 0) + (cockpit->tex2.surface ? 1 : 0),
              cockpit->gunsight ? static_cast<int>(cockpit->gunsight->lines.size()) : 0);
  // Both global pointers are cleared before their objects are deleted, so nothing can follow them
  // to freed memory.
  SetCockpitMirror(nullptr);
  SetPlayerAircraftDisplay(nullptr);
  cockpit.reset();
  plane.reset();
  // Default seams replace the lambdas only once the cockpit, which may use them, is gone.
  SetCockpitSeams(CockpitSeams{});
  scene.Close();
  if (!o.out.empty() && !scene.WritePicture(o.out, &error)) return Fail(error);
  return 0;
}

}  // namespace scene3d
