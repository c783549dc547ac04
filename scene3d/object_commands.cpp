#include "scene3d/object_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "render3d/math/camera.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "scene3d/scene3d.h"
#include "services/class_item.h"
#include "services/file_stream.h"
#include "services/resource_cache.h"
#include "world/obj_dat.h"
#include "platform/trace.h"

namespace scene3d {
namespace {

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
  if (ids.size() != 3 || !Byte(ids[0], &spec->entityClass) || !Byte(ids[1], &spec->type) ||
      !Byte(ids[2], &spec->variant))
    return false;
  if (pose.size() != 6 && pose.size() != 7) return false;
  float v[6];
  for (int i = 0; i < 6; ++i)
    if (!Number(pose[static_cast<size_t>(i)], &v[i])) return false;
  spec->position = {v[0], v[1], v[2]};
  spec->angles = {v[3], v[4], v[5]};
  if (pose.size() == 7) {
    if (pose[6].rfind("damage=", 0) != 0 || !Number(pose[6].substr(7), &spec->damage) || spec->damage < 0 ||
        spec->damage > 1)
      return false;
  }
  return true;
}

// The shapes every level may ask for, read from the folder into the cache under their names.
void PreloadShapes(const std::string& folder, uint32_t c, uint32_t t) {
  for (int32_t level = 0; level < 5; ++level) {
    char name[16];
    ShapeFileName(c, t, level, name);
    if (FindCachedResource(name, 0)) continue;
    QVShape* shape = LoadShapeFile((folder + "/" + name).c_str(), nullptr);
    if (!shape) continue;
    if (InsertCachedResource(ResourceType::kShape, name, static_cast<ClassItem*>(shape)))
      ReleaseCachedResource(name);  // the objects hold their own references
    else
      delete shape;
  }
}

TDBaseObject* MakeObject(const ObjectSpec& s) {
  int32_t c = static_cast<int32_t>(s.entityClass), t = static_cast<int32_t>(s.type), v = static_cast<int32_t>(s.variant);
  switch (s.entityClass) {
    case 4: return new TDInfantryObject(t);
    case 11: return new TDProjectileObject(t, 2, 15);
    case 10: case 12: case 13: case 18: return new TDCycleObject(1, c, t, v);
    default: return new TDArtifactObject(c, t, v);
  }
}

int32_t ShownFrame(TDBaseObject* o) {
  TDShapeItem* item = o->items && o->count > 1 ? o->items[0] : nullptr;
  return item && !item->currentFrames.empty() ? item->currentFrames[0] : -1;
}

}  // namespace

bool WantsObjects(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--object") return true;
  return false;
}

int RenderObjectsCommand(const std::vector<std::string>& args) {
  std::vector<ObjectSpec> specs;
  int frames = 1;
  float step = 0.1f;
  std::string folder = "data";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return Fail(args[i] + " needs a value");
    const std::string& name = args[i];
    const std::string& value = args[++i];
    float v = 0;
    if (name == "--object") {
      ObjectSpec s;
      if (!ParseSpec(value, &s)) return Fail("--object wants C:T:V@x,y,z,ax,ay,az[,damage=d], not " + value);
      specs.push_back(s);
    } else if (name == "--frames") {
      if (!Number(value, &v) || v < 1 || v > 100000 || v != std::floor(v)) return Fail("--frames wants a count of 1 or more");
      frames = static_cast<int>(v);
    } else if (name == "--step") {
      if (!Number(value, &v) || v < 0 || v > 3600) return Fail("--step wants seconds from 0 to 3600");
      step = v;
    } else if (name == "--data") {
      folder = value;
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
  if (table.Open(folder + "/OBJDAT.DAT") && LoadObjDat(&table))
    ComputeObjDatRanges();
  else
    std::fprintf(stderr, "scene3d: no object table in %s: every object draws its finest level\n", folder.c_str());
  ObjectSeams seams;
  seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) { return GetObjDatRangeWorld(c, t, column); };
  seams.dotColor = [](uint32_t c, uint32_t t) { return GetObjDatDotColor(c, t); };
  seams.shadowKind = [](uint32_t c, uint32_t t) { return GetObjDatShadow(c, t); };
  SetObjectSeams(seams);

  QVPerspectiveCamera camera{ViewportRect{0, 0, 639, 479}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  camera.Update();
  std::vector<TDBaseObject*> objects;
  for (const ObjectSpec& s : specs) {
    PreloadShapes(folder, s.entityClass, s.type);
    TDBaseObject* o = MakeObject(s);
    if (!o) return Fail("no room for another object");
    o->LoadShapes(0);
    o->SetPosition(s.position);
    o->angles = s.angles;
    if (auto* artifact = dynamic_cast<TDArtifactObject*>(o); artifact && s.damage >= 0) artifact->SetDamage(s.damage);
    if (auto* cycle = dynamic_cast<TDCycleObject*>(o); cycle && cycle->playersInUse > 0) {
      cycle->players[0].Start(SequencePlayer::kOnceForward, step > 0 ? step : 0.1f, 0, -1);
      cycle->players[0].Play();
    }
    objects.push_back(o);
  }
  for (int f = 0; f < frames; ++f) {
    for (TDBaseObject* o : objects) o->QueueForDraw();
    for (TDBaseObject* o = TDBaseObject::DrawQueueHead(); o; o = o->next) {
      int32_t visible = o->PrepareDraw();
      TDShapeItem* item = o->GetCurrentItem();
      ViewportRect r = item ? item->rect : ViewportRect{};
      std::printf("frame %d object %08x depth %.1f level %d frame %d visible %d rect %d,%d,%d,%d\n", f, o->id,
                  static_cast<double>(o->cameraPos.y), o->level, ShownFrame(o), visible, r.left, r.top, r.right,
                  r.bottom);
    }
    TDBaseObject::ClearDrawQueue();
    for (TDBaseObject* o : objects) o->Animate(step);
  }
  for (TDBaseObject* o : objects) delete o;
  SetCurrentCamera(nullptr);
  FreeObjDat();
  return 0;
}

}  // namespace scene3d
