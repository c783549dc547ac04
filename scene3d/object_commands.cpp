/*
 * Places display objects before a camera, steps them through a number of frames, prints what each
 * one shows and, with --out, writes the last frame as a PNG. RenderObjectsCommand parses each
 * --object into an ObjectSpec, connects the object table to the objects through ObjectSeams, then
 * makes, queues, prepares and animates them. Picture holds the surface, render context and lights,
 * and is started only when a file is wanted. Much of the state is global: class registry, resource
 * cache, seams, draw queue, current camera and search folder. Order therefore matters: classes are
 * registered before shapes load, and objects are deleted before the table is freed.
 */
#include "scene3d/object_commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_polygon.h"
#include "gfx/texture_bitmap.h"
#include "platform/png_image.h"
#include "render3d/math/camera.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "scene3d/render_command.h"
#include "scene3d/scene3d.h"
#include "services/class_item.h"
#include "services/file_stream.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/volume_stream.h"
#include "world/obj_dat.h"
#include "platform/trace.h"

namespace scene3d {
namespace {

// One parsed --object. A damage of -1 means none was given, which differs from a given damage of
// 0: RenderObjectsCommand passes on values from 0 up.
struct ObjectSpec {
  uint32_t entityClass = 0, type = 0, variant = 0;
  Vector3 position, angles;
  float damage = -1;
};

// C:T:V@x,y,z,ax,ay,az[,damage=d]; the numbers of class, type and variant may be hexadecimal.
bool ParseSpec(const std::string& text, ObjectSpec* spec) {
  size_t at = text.find('@');
  if (at == std::string::npos) return false;
  std::vector<std::string> ids = Split(text.substr(0, at), ':');
  std::vector<std::string> pose = Split(text.substr(at + 1), ',');
  // Exactly three ids are wanted, so a missing variant is an error and does not become 0. On false
  // the spec may be partly filled; the caller drops it.
  if (ids.size() != 3 || !Byte(ids[0], &spec->entityClass) || !Byte(ids[1], &spec->type) ||
      !Byte(ids[2], &spec->variant))
    return false;
  if (pose.size() != 6 && pose.size() != 7) return false;
  float v[6];
  for (int i = 0; i < 6; ++i)
    if (!Number(pose[static_cast<size_t>(i)], &v[i])) return false;
  spec->position = {v[0], v[1], v[2]};
  spec->angles = {v[3], v[4], v[5]};
  // A seventh field has to be the damage, a fraction from 0 to 1. For "damage=0.5", substr(7)
  // leaves "0.5".
  if (pose.size() == 7) {
    if (pose[6].rfind("damage=", 0) != 0 || !Number(pose[6].substr(7), &spec->damage) || spec->damage < 0 ||
        spec->damage > 1)
      return false;
  }
  return true;
}

// The shapes every level may ask for, read from the folder into the cache under their names.
void PreloadShapes(const std::string& folder, uint32_t c, uint32_t t) {
  // Tries levels 0 to 4. A level without a file is passed over silently, since a type need not
  // have all five.
  for (int32_t level = 0; level < 5; ++level) {
    char name[16];
    ShapeFileName(c, t, level, name);
    // A second object of the same class and type finds its shapes here and does not read the files
    // again.
    if (FindCachedResource(name, 0)) continue;
    QVShape* shape = LoadShapeFile((folder + "/" + name).c_str(), nullptr);
    if (!shape) continue;
    // After a successful insert the shape must not be deleted here, as the cache has it; only a
    // refused one still belongs to this function.
    if (InsertCachedResource(ResourceType::kShape, name, static_cast<ClassItem*>(shape)))
      ReleaseCachedResource(name);  // the objects hold their own references
    else
      delete shape;
  }
}

// Picks the C++ class by entity class. Classes 4 and 11 use the type alone and ignore the variant;
// a class not listed becomes an artifact. The caller owns the result and deletes it.
TDBaseObject* MakeObject(const ObjectSpec& s) {
  int32_t c = static_cast<int32_t>(s.entityClass), t = static_cast<int32_t>(s.type), v = static_cast<int32_t>(s.variant);
  switch (s.entityClass) {
    case 4: return new TDInfantryObject(t);
    case 11: return new TDProjectileObject(t, 2, 15);
    case 10: case 12: case 13: case 18: return new TDCycleObject(1, c, t, v);
    default: return new TDArtifactObject(c, t, v);
  }
}

// The first frame number of the first item, for the printed line. It is -1 when the object has no
// items, a count of 1 or less, or no current frames.
int32_t ShownFrame(TDBaseObject* o) {
  TDShapeItem* item = o->items && o->count > 1 ? o->items[0] : nullptr;
  return item && !item->currentFrames.empty() ? item->currentFrames[0] : -1;
}

// The data set's palette: the clear-weather set beside the data, or packed in vo.vol there.
GFXPalette* LoadPalette(const std::filesystem::path& folder) {
  // The caller owns the returned palette. Null means that neither the plain file nor the volume
  // gave one.
  if (GFXPalette* p = GFXPalette::LoadFile((folder / "00000001.spl").string().c_str())) return p;
  VolumeRStream volume;
  if (volume.OpenVolume((folder / "vo.vol").string()) && volume.OpenEntryByName("00000001.spl"))
    return GFXPalette::Load(volume, 0);
  return nullptr;
}

// The picture the objects draw into: a pale sky, a context, the camera's target and a sun.
class Picture {
 public:
  // Undoes Start in reverse order: lights, clip, then context. Without a context Start did not get
  // far enough to activate anything, so there is nothing to undo.
  ~Picture() {
    if (!rc_) return;
    lights_.Deactivate();
    RestoreViewportClip();
    rc_->Deactivate();
  }
  bool Start(GFXPalette* palette, int32_t width, int32_t height, QVPerspectiveCamera* camera) {
    // Borrowed, not owned: Write looks colours up in it, so the palette has to outlive the
    // picture.
    palette_ = palette;
    surface_.reset(GFXMemSurface::CreateWithBitmap(width, height, 8));
    if (!surface_) return false;
    GFXBitmap* bitmap = GFXMemSurface::GetBitmap(surface_.get());
    // Three bytes packed from the lowest up, giving 0xD4C4B0. The surface has 8 bits a pixel, so
    // the sky is stored as the index of the nearest palette entry.
    sky_ = static_cast<uint8_t>(palette->FindNearestColor(176 | 196 << 8 | 212 << 16));
    for (int32_t y = 0; y < height; ++y) std::fill(bitmap->Row(y), bitmap->Row(y) + width, sky_);
    surface_->SetPalette(palette, 0, 256, 0);
    rc_ = std::make_unique<RenderContext>(surface_.get());
    rc_->SetShift(4);
    rc_->flags = kPolySubPixel;
    rc_->Activate();
    // Has to follow Activate, because the target comes from the context that is current at this
    // moment.
    camera->Update(CurrentContextTarget());
    LightThePicture(lights_, sun_);
    return true;
  }
  bool Write(const std::string& path, std::string* error) const {
    GFXBitmap* bitmap = GFXMemSurface::GetBitmap(surface_.get());
    platform::RgbImage image;
    image.width = bitmap->width;
    image.height = bitmap->height;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) {
        // The surface holds palette indices, so each pixel is looked up to get its red, green and
        // blue.
        const GFXPaletteEntry& e = palette_->entries[bitmap->Row(y)[x]];
        // Rows are packed without padding, three bytes a pixel: at width 640, x 2 and y 1 start at
        // byte (640 + 2) * 3 = 1926.
        uint8_t* out = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        out[0] = e.red, out[1] = e.green, out[2] = e.blue;
      }
    return platform::WritePng(path, image, error);
  }

 private:
  GFXPalette* palette_ = nullptr;
  std::unique_ptr<GFXMemSurface> surface_;
  std::unique_ptr<RenderContext> rc_;
  LightSet lights_;
  QVLight sun_;
  uint8_t sky_ = 0;
};

}  // namespace

bool WantsObjects(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--object") return true;
  return false;
}

// Returns 0, or the result of Fail for bad options or missing data. Options are all checked before
// anything global is touched, so a usage error has no side effects.
int RenderObjectsCommand(const std::vector<std::string>& args) {
  std::vector<ObjectSpec> specs;
  int frames = 1;
  float step = 0.1f;
  std::string folder = "data", outPath;
  int32_t width = 640, height = 480;
  for (size_t i = 0; i < args.size(); ++i) {
    // Every option takes a value, so a name standing last is refused here, and the ++i below
    // cannot run past the end.
    if (i + 1 >= args.size()) return Fail(args[i] + " needs a value");
    const std::string& name = args[i];
    const std::string& value = args[++i];
    float v = 0;
    if (name == "--object") {
      ObjectSpec s;
      if (!ParseSpec(value, &s)) return Fail("--object wants C:T:V@x,y,z,ax,ay,az[,damage=d], not " + value);
      specs.push_back(s);
    } else if (name == "--frames") {
      // The number is parsed as a float, so the floor test is what refuses 2.5. The upper limit
      // also keeps the cast to int in range.
      if (!Number(value, &v) || v < 1 || v > 100000 || v != std::floor(v)) return Fail("--frames wants a count of 1 or more");
      frames = static_cast<int>(v);
    } else if (name == "--step") {
      if (!Number(value, &v) || v < 0 || v > 3600) return Fail("--step wants seconds from 0 to 3600");
      step = v;
    } else if (name == "--data") {
      folder = value;
    } else if (name == "--out") {
      outPath = std::filesystem::absolute(value).string();
    } else if (name == "--size") {
      int w = 0, h = 0;
      char extra = 0;
      // The trailing %c catches leftovers: "640x480" converts two items, "640x480a" three, and
      // only two are accepted.
      if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096)
        return Fail("--size wants WxH, each 16 to 4096");
      width = w, height = h;
    } else {
      return Fail("unknown option " + name);
    }
  }
  if (specs.empty()) return Fail("render wants at least one --object");

  // The program frame is not here to read the trace topics.
  if (const char* topics = std::getenv("VOREL_TRACE")) platform::SetTraceTopics(topics);
  InitClassRegistry();
  RegisterShapeClasses();
  FileRStream table;
  VolumeRStream volume;
  // A plain table, or the one packed in the folder's vo.vol as the data set ships it.
  if ((table.Open(folder + "/OBJDAT.DAT") && LoadObjDat(&table)) ||
      (volume.OpenVolume(folder + "/vo.vol") && volume.OpenEntryByName("OBJDAT.DAT") && LoadObjDat(&volume)))
    ComputeObjDatRanges();
  else
    std::fprintf(stderr, "scene3d: no object table in %s: every object draws its finest level\n", folder.c_str());
  // Routes the objects' questions about ranges, dot colours and shadows to the object table loaded
  // above.
  ObjectSeams seams;
  seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) { return GetObjDatRangeWorld(c, t, column); };
  seams.dotColor = [](uint32_t c, uint32_t t) { return GetObjDatDotColor(c, t); };
  seams.shadowKind = [](uint32_t c, uint32_t t) { return GetObjDatShadow(c, t); };
  SetObjectSeams(seams);

  // For 640x480 this is 0.75, so the window runs from -1 to 1 across and 0.75 to -0.75 down, and
  // pixels come out square.
  const float aspect = float(height) / float(width);
  // The viewport's edges are inclusive, hence width - 1 and height - 1.
  QVPerspectiveCamera camera{ViewportRect{0, 0, width - 1, height - 1}, WindowRect{-1, aspect, 1, -aspect}, 1, 1, 0};
  camera.Update();
  // A picture wants the palette and the material lists, which the game finds in the folder.
  std::unique_ptr<GFXPalette> palette;
  // Declared after the palette so that it is destroyed first; it keeps a plain pointer to it.
  Picture picture;
  // Clears the search folder on whichever return ends the command, the error returns after this
  // point included.
  struct SearchScope {
    ~SearchScope() { SetExtraSearchDir(""); }
  } search;
  // Without --out the command only prints, so it needs neither a palette nor a render context.
  if (!outPath.empty()) {
    const std::filesystem::path absolute = std::filesystem::absolute(folder);
    palette.reset(LoadPalette(absolute));
    if (!palette) return Fail("no palette 00000001.spl in " + absolute.string());
    SetExtraSearchDir(absolute.string().c_str());
    InstallBitmapResourceTypes();
    if (!picture.Start(palette.get(), width, height, &camera)) return Fail("cannot make a picture of that size");
  }
  std::vector<TDBaseObject*> objects;
  for (const ObjectSpec& s : specs) {
    // Has to come before LoadShapes below, so that the shapes are in the cache under their names
    // by the time the object asks for them.
    PreloadShapes(folder, s.entityClass, s.type);
    TDBaseObject* o = MakeObject(s);
    if (!o) return Fail("no room for another object");
    o->LoadShapes(0);
    o->SetPosition(s.position);
    o->angles = s.angles;
    // Damage given for an object that is not an artifact has no effect and raises no error.
    if (auto* artifact = dynamic_cast<TDArtifactObject*>(o); artifact && s.damage >= 0) artifact->SetDamage(s.damage);
    if (auto* cycle = dynamic_cast<TDCycleObject*>(o); cycle && cycle->playersInUse > 0) {
      // With --step 0 the player still gets 0.1 here, while Animate below is given the real 0.
      cycle->players[0].Start(SequencePlayer::kOnceForward, step > 0 ? step : 0.1f, 0, -1);
      cycle->players[0].Play();
    }
    objects.push_back(o);
  }
  for (int f = 0; f < frames; ++f) {
    // Only the last frame is drawn: with --frames 5 that is f == 4. The earlier ones just move the
    // animation on.
    const bool draw = !outPath.empty() && f == frames - 1;
    std::vector<TDBaseObject*> drawn;
    for (TDBaseObject* o : objects) o->QueueForDraw();
    // Walks the global queue and not `objects`, so lines come out in queue order, which may differ
    // from the command line.
    for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next) {
      int32_t visible = o->PrepareDraw();
      if (visible && draw) drawn.push_back(o);
      TDShapeItem* item = o->GetCurrentItem();
      // An object without a current item prints an empty rectangle.
      ViewportRect r = item ? item->rect : ViewportRect{};
      std::printf("frame %d object %08x depth %.1f level %d frame %d visible %d rect %d,%d,%d,%d\n", f, o->id,
                  static_cast<double>(o->cameraPos.y), o->level, ShownFrame(o), visible, r.left, r.top, r.right,
                  r.bottom);
    }
    // Far ones first.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](TDBaseObject* a, TDBaseObject* b) { return a->cameraPos.y > b->cameraPos.y; });
    // Nearer objects paint over farther ones, which is why the order matters. The stable sort
    // leaves objects of equal depth in queue order.
    for (TDBaseObject* o : drawn) o->RenderCurrent(kObjectRenderCode);
    // Every frame queues all the objects again, so the queue is emptied first. It also must not
    // hold links to objects that are deleted after the loop.
    TDBaseObject::ClearDrawQueue();
    // Runs after the printing, so frame 0 reports the objects as they were placed.
    for (TDBaseObject* o : objects) o->Animate(step);
  }
  // The objects go before the table their seams read from, and while the picture's context is
  // still active.
  for (TDBaseObject* o : objects) delete o;
  // The camera is a local variable, so no global pointer to it may remain once the function
  // returns.
  SetCurrentCamera(nullptr);
  FreeObjDat();
  if (outPath.empty()) return 0;
  std::string error;
  if (!picture.Write(outPath, &error)) return Fail(error);
  return 0;
}

}  // namespace scene3d
