/*
 * Loads one map's ground with its season's material lists, derives view distance, haze and detail
 * ranges from preferences and viewer height, and drives the ground's part of each frame. LoadMap
 * first lets UnloadTerrain decide whether the present terrain can stay, then fills the list slots
 * that the scene owns and the terrain merely refers to. In a frame, RenderTerrain sets the camera,
 * refreshes the settings when needed and builds the tiles; objects are inserted next, and
 * DrawTerrainTiles comes last. The shading state links the two halves: ApplyShading changes both
 * the materials and the row-end factor from which the next settings are computed.
 */
#include "render3d/terrain/terrain_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "gfx/texture_bitmap.h"
#include "gfx/texture_page.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_ray.h"
#include "render3d/terrain/terrain_seams.h"
#include "services/class_item.h"
#include "services/pref_index.h"
#include "services/pref_table.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/resource_stream.h"
#include "services/state_reset.h"
#include "platform/trace.h"

int32_t SeasonOfDate(int32_t month, int32_t day) {
  if (month < 1 || month > 12) return -1;
  // Month and day become one ordered number, so 19 March is 319 and 21 December is 1221. Both miss
  // the two ranges below and fall through to 2, which is how that season spans the turn of the
  // year. The day itself is not range-checked.
  const int32_t md = month * 100 + day;
  if (md >= 320 && md <= 919) return 0;
  if (md >= 920 && md <= 1220) return 1;
  return 2;
}

char SeasonLetter(int32_t season) { return season >= 0 && season <= 2 ? "sfw"[season] : 's'; }

std::string SeasonListKey(const std::string& name, int32_t season) {
  const char letter = SeasonLetter(season);
  if (!name.empty()) {
    // The cast keeps a negative char out of toupper, which is defined only for unsigned char
    // values and EOF. With season 2, "vorel.dml" becomes "wvorel.dml", and "svorel.dml" gives the
    // same key.
    const int c = std::toupper(static_cast<unsigned char>(name[0]));
    if (c == 'S' || c == 'W' || c == 'F') return letter + name.substr(1);
  }
  return letter + name;
}

float SettingsAltitude(float viewerHeight) { return std::max(0.0f, viewerHeight * 0.000005f); }

bool SettingsForceFlat(const TerrainSettingsInput& in) {
  return SettingsAltitude(in.viewerHeight) >= 0.75f || in.reducedDetail;
}

bool ComputeTerrainSettings(const TerrainSettingsInput& in, TerrainSettings* out) {
  const int32_t s = in.baseShift;
  // Both failure returns come before the first write to out, so a caller's settings survive a
  // false result.
  if (s < 0 || s > 30) return false;
  float v = static_cast<float>(in.visualRange) * 0.01f, d = static_cast<float>(in.terrainDetail) * 0.01f;
  // Reduced detail caps the two preferences at a quarter and leaves lower values alone.
  if (in.reducedDetail) v = std::min(v, 0.25f), d = std::min(d, 0.25f);
  // The preferences scale only part of the reach: a visual range of 0 still leaves 65 % of it, and
  // a terrain detail of 0 leaves 55 %.
  const float vf = v * 0.35f + 0.65f, df = d * 0.45f + 0.55f;
  const float a = SettingsAltitude(in.viewerHeight);
  // 0.35 x 52800 x 8 world units: the reach of full visual range at sea level.
  int32_t b = 147840 >> s;
  // From here b counts steps of 1 << s, so each distance shifted back is a whole number of steps.
  // With s = 8, full preferences and height 0, b is 577 and the view distance is 577 << 8 =
  // 147712.
  b = static_cast<int32_t>(static_cast<float>(b) * vf);
  b = static_cast<int32_t>((a + 1.0f) * static_cast<float>(b));
  // Widened before the shift, so that a distance too large for 32 bits is seen by the test below
  // and not wrapped.
  const int64_t view = int64_t{b} << s;
  if (view > INT32_MAX) return false;
  out->viewDistance = static_cast<int32_t>(view);
  const float f = static_cast<float>(b) * df;
  // At least ten steps, however low the detail. In the example above, 57 steps give 14592.
  out->tileLimit = std::max(10, static_cast<int32_t>(f * 0.1f)) << s;
  out->rowEnd = static_cast<int32_t>(static_cast<float>(out->viewDistance) * in.rowEndFactor);
  // Height lengthens the view but draws the detail bands in. At 150,000 units a is 0.75, so the
  // bands get 0.25 x 1.75, about 0.44 of their reach at height 0. The floor of 0.01 keeps the
  // factor positive from 200,000 units up.
  const float o = std::max(1.0f - a, 0.01f);
  const int32_t A = static_cast<int32_t>(o * f);
  out->detail[0] = static_cast<int32_t>(0.2f * static_cast<float>(A)) << s;
  out->detail[1] = static_cast<int32_t>(0.5f * static_cast<float>(A)) << s;
  out->detail[2] = static_cast<int32_t>(0.7f * static_cast<float>(A)) << s;
  // Wind levels other than 3, 4 and 5 leave the haze at 70 % to 100 % of the view distance. At
  // level 5 it runs from 17.5 % to 50 %, so 147712 gives 25849 to 73856.
  float k1 = 1.0f, k2 = 1.0f;
  if (in.windLevel == 3) k1 = 0.75f, k2 = 0.9f;
  if (in.windLevel == 4) k1 = 0.5f, k2 = 0.75f;
  if (in.windLevel == 5) k1 = 0.25f, k2 = 0.5f;
  out->hazeStart = static_cast<int32_t>(k1 * 0.7f * static_cast<float>(out->viewDistance));
  out->hazeEnd = static_cast<int32_t>(k2 * 1.0f * static_cast<float>(out->viewDistance));
  return true;
}

// Also replaces what SetTerrainFarView and SetTerrainDistantView set by hand, such as the haze,
// the ramp and levels 0 to 4.
void GiveSettingsToContext(TerrainRenderContext& c, const TerrainData& t, const TerrainSettings& s) {
  c.levelShift = t.baseShift;
  c.lowestGround = t.lowest;
  c.highestGround = t.highest;
  c.minimumFirstLevel = t.levelLimit1;
  c.minimumLastLevel = t.levelLimit2;
  c.SetBandDistances(3, s.detail);
  static constexpr int32_t kBandHeights[5] = {5000, 10000, 20000, 40000, 80000};
  c.SetBandHeights(5, kBandHeights);
  c.SetLevelRange(0, 3);
  c.SetDetailDistance(s.viewDistance);
  c.tileLimit = s.tileLimit;
  c.SetHaze(s.hazeStart, s.hazeEnd);
  c.SetDetailRamp(3, 0, s.rowEnd);
}

namespace {

// "data\vorelN.ted" in the work folders, then the CD folders, as the locator contains them.
int OpenMapVolume(TerrainData& terrain, int32_t map) {
  char name[32];
  std::snprintf(name, sizeof name, "data\\vorel%d.ted", map);
  // A file that is found in the work folders but does not open does not end the search; the CD
  // folders are still tried.
  for (const auto* folders : {&GetWorkFolders(), &GetCdFolders()}) {
    std::string host;
    if (SearchFolderList(*folders, name, &host) && OpenTerrainVolume(terrain, host)) return 1;
  }
  return 0;
}

QVMaterialList* ReadAndBindList(const char* key) {
  RegisterShapeClasses();
  ResourceStream stream;
  if (!stream.Open(key)) return nullptr;
  ClassItem* item = LoadClassItem(stream, nullptr);
  // The tag test is what makes the static_cast below valid. An item of another class is deleted
  // here, since nobody else owns it.
  if (!item || item->GetClassTag() != kMaterialListTag) {
    delete item;
    return nullptr;
  }
  auto* list = static_cast<QVMaterialList*>(item);
  // The flight's palette: no context is current while a flight loads, and without one the
  // colour materials would all bind colour 0 and the ground's colour rows draw black.
  if (!BindAllWithProgress(*list, TerrainListPalette(), GetTerrainScene().ListLoadProgress())) {
    delete list;
    return nullptr;
  }
  return list;
}

// The list's textures come through the texture loader, which finds them as every other
// resource is found (and reduces them as the preference asks); the hooks are removed after.
QVMaterialList* LoadListResource(const char* key) {
  SetTextureSourceHooks(&LoadTextureBitmap, &FreeTextureBitmap);
  // The reading has several early returns. Kept in its own function, it lets the hooks be removed
  // on every one of them.
  QVMaterialList* list = ReadAndBindList(key);
  SetTextureSourceHooks(nullptr, nullptr);
  return list;
}

TerrainScene* g_scene = nullptr;

// Deletes the scene with its installed opener, loader and report, so the next GetTerrainScene call
// starts from defaults. References obtained earlier are then dangling.
void ResetTerrainSceneForTest() {
  delete g_scene;
  g_scene = nullptr;
}
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetTerrainSceneForTest);

}  // namespace

TerrainScene::TerrainScene() : opener_(&OpenMapVolume), loader_(&LoadListResource) {}

TerrainScene::~TerrainScene() { UnloadTerrain(true); }

TerrainScene& GetTerrainScene() {
  if (!g_scene) g_scene = new TerrainScene();
  return *g_scene;
}

bool TraceSceneGround(const Vector3& from, const Vector3& to, Vector3* hit) {
  TerrainData* terrain = GetTerrainScene().GetTerrainData();
  if (!terrain) return false;
  TerrainRay ray;
  ray.Init(terrain);
  if (!ray.Trace(from, to, -1)) return false;
  *hit = ray.hitPoint;
  return true;
}

Vector3 SceneGroundNormal(int32_t x, int32_t y) {
  TerrainData* terrain = GetTerrainScene().GetTerrainData();
  if (!terrain) return Vector3{0, 0, 1};
  const Vector3 n = QueryGround(terrain, x, y).normal;
  const float length = n.Length();
  // A zero-length normal cannot be scaled to unit length, so it becomes straight up too.
  return length > 0 ? n * (1.0f / length) : Vector3{0, 0, 1};
}

int TerrainScene::InitTerrain() {
  ReleaseLists();
  terrain_.reset();
  groundInfo.Load();
  return 1;
}

// Unbinds each list before deleting it. Pointers handed out by GetSeasonMaterialList are dangling
// afterwards.
void TerrainScene::ReleaseLists() {
  for (int32_t i = 0; i < worldCount; ++i) {
    if (worldLists[i]) worldLists[i]->UnbindAll();
    delete worldLists[i];
    worldLists[i] = nullptr;
    worldNames[i].clear();
  }
  worldCount = 0;
}

bool BindAllWithProgress(QVMaterialList& list, const GFXPalette* palette, const ListProgress& p) {
  const size_t count = list.materials.size();
  for (size_t i = 0; i < count; ++i) {
    list.materials[i]->Bind(palette);
    if (p.span == 0 || !p.report) continue;
    // The product is taken in 64 bits before the division. Base 100, span 84 and four materials
    // report 121, 142, 163 and 184.
    const int32_t at = static_cast<int32_t>(p.base + int64_t{p.span} * static_cast<int64_t>(i + 1) / static_cast<int64_t>(count));
    if (!p.report(at)) {
      // Nothing of an abandoned list stays bound: its textures would never be released.
      for (size_t j = 0; j <= i; ++j) list.materials[j]->Unbind();
      return false;
    }
  }
  return true;
}

QVMaterialList* TerrainScene::GetSeasonMaterialList(const std::string& name, int32_t base, int32_t span) {
  // The loader receives only a key, so the progress travels through this member, which
  // ReadAndBindList reads back through ListLoadProgress. It is cleared after the load so that
  // later lists report nothing. A list already held returns without any report.
  progress_ = ListProgress{base, span, report_};
  QVMaterialList* list = GetSeasonMaterialList(name);
  progress_ = ListProgress{};
  return list;
}

// The slots are searched by season key, ignoring case, so one name in two seasons takes two slots.
// The scene keeps ownership of the result. A failed load takes no slot, and the next request tries
// again.
QVMaterialList* TerrainScene::GetSeasonMaterialList(const std::string& name) {
  const std::string key = SeasonListKey(name, season);
  for (int32_t i = 0; i < worldCount; ++i)
    if (strcasecmp(worldNames[i].c_str(), key.c_str()) == 0) return worldLists[i];
  // The name table has ten slots of fifteen characters: more is refused, never written past.
  if (key.size() > static_cast<size_t>(kWorldListNameMax) || worldCount >= kWorldListSlots) return nullptr;
  QVMaterialList* list = loader_ ? loader_(key.c_str()) : nullptr;
  if (!list) return nullptr;
  worldLists[worldCount] = list;
  worldNames[worldCount] = key;
  ++worldCount;
  return list;
}

int TerrainScene::UnloadTerrain(bool force) {
  // Without force, the terrain is kept when no other map is wanted, or when map, texture
  // preference and season all match those of the last load.
  if (!force) {
    if (loadedMap == kNoMap) return 1;
    if (mapToLoad == kNoMap) return 0;
    if (mapToLoad == loadedMap && loadedDetail == GetPref(pref::kTextureReduction) && loadedSeason == season) return 0;
  }
  const int32_t keep = shadingMode;
  // Must run before ReleaseLists, because it walks the lists; it also puts rowEndFactor back to
  // 0.975.
  ApplyShading(0);
  shadingMode = keep;
  terrain_.reset();
  // The renderer holds a plain pointer to the grid, so it goes first.
  renderer_.reset();
  grid_.reset();
  context_.reset();
  ReleaseLists();
  loadedMap = kNoMap;
  settingsApplied = false;
  // Comes after ReleaseLists, whose unbinding is what lets go of the lists' textures.
  FreeUnusedTexturePages();
  return 1;
}

int TerrainScene::LoadTerrain() { return LoadMap(0, 0, false); }

int TerrainScene::LoadTerrainNet(int32_t base, int32_t span) {
  mapToLoad = kMultiplayerMap;
  return LoadMap(base, span, true);
}

int TerrainScene::LoadMap(int32_t base, int32_t span, bool withCoast) {
  // Terrain that is kept counts as success. After a failed open, loadedMap still names the map, so
  // the same request returns 0 here without another attempt.
  if (!UnloadTerrain(false)) return terrain_ ? 1 : 0;
  loadedDetail = GetPref(pref::kTextureReduction);
  loadedSeason = season;
  // The reduction of 2 applies only while this function loads; both exits below restore the
  // earlier value.
  const int32_t reduction = GetTextureReduction();
  SetTextureReduction(2);
  forced = 0;
  shadingMode = 0;
  loadedMap = mapToLoad;
  // Lies more than 5000 below any height above -100, so the first frame at such a height applies
  // the settings.
  lastSettingsHeight = -5100;
  // For base 0 and span 100 the world list reports up to 84 and the coast list up to 98; the last
  // 2 are not reported here.
  const int32_t worldSpan = static_cast<int32_t>(int64_t{span} * 84 / 100);
  QVMaterialList* world = GetSeasonMaterialList("vorel.dml", base, worldSpan);
  if (withCoast)
    GetSeasonMaterialList("coast.dml", static_cast<int32_t>(int64_t{base} + worldSpan),
                          static_cast<int32_t>(int64_t{span} * 14 / 100));
  terrain_ = std::make_unique<TerrainData>();
  if (!opener_ || !opener_(*terrain_, loadedMap)) {
    terrain_.reset();
    SetTextureReduction(reduction);
    return 0;
  }
  SetWorldMaterialList(*terrain_, world);
  for (const BlockTableEntry& e : terrain_->cache.entries) {
    if (!e.listName || e.listName->empty()) continue;
    // Block entries may carry a folder, while list keys are bare file names. The world list is
    // skipped because the whole terrain already has it; names shared by several blocks load once.
    const size_t slash = e.listName->find_last_of('\\');
    const std::string file = slash == std::string::npos ? *e.listName : e.listName->substr(slash + 1);
    if (strcasecmp(file.c_str(), "vorel.dml") == 0) continue;
    SetBlockMaterialList(*terrain_, e.blockId, GetSeasonMaterialList(file));
  }
  SetTextureReduction(reduction);
  return terrain_ ? 1 : 0;
}

void TerrainScene::ShutdownTerrain() {
  UnloadTerrain(true);
  groundInfo.Clear();
}

// Modes 0 and 2 both shade flat and differ in the row-end factor: a view distance of 147712 gives
// a row end of 144019 or 7385. The factor takes effect only when ApplyTerrainSettings next runs.
void TerrainScene::ApplyShading(int32_t mode) {
  rowEndFactor = 0.975f;
  int32_t value = QVMaterial::kFlat;
  if (mode == 1) value = QVMaterial::kSmooth;
  if (mode == 2) rowEndFactor = 0.05f;
  for (int32_t i = 0; i < worldCount; ++i) {
    QVMaterialList* list = worldLists[i];
    if (!list) continue;
    // Only the first two rows change shading; any further row keeps its own.
    for (int32_t row = 0; row < 2 && row < list->rows; ++row)
      for (int32_t j = 0; j < list->materialsPerRow; ++j) {
        QVMaterial* m = list->materials[static_cast<size_t>(row * list->materialsPerRow + j)];
        m->shading = value;
        m->UpdateRasterMode();
      }
    list->SetRow(std::min(2, list->rows - 1));
  }
}

// While flat shading is forced, shadingMode records the mode asked for but is not shown; mode 4
// then applies it. Repeating 3 or 4 does nothing, so ApplyTerrainSettings can send one of them on
// each run.
void TerrainScene::SetWorldShadingMode(int32_t mode) {
  if (mode == 3) {
    if (forced) return;
    forced = 1;
    ApplyShading(2);
  } else if (mode == 4) {
    if (!forced) return;
    forced = 0;
    ApplyShading(shadingMode);
  } else if (mode >= 0 && mode <= 2) {
    if (forced) {
      shadingMode = mode;
      ApplyShading(2);
    } else if (mode != shadingMode) {
      shadingMode = mode;
      ApplyShading(mode);
    }
  }
}

void TerrainScene::StartReducedDetail() {
  // A repeated call restarts the full 30 seconds. The settings follow at the next
  // UpdateSettingsForFrame.
  if (GetPref(pref::kCombatDetail)) reducedCountdown = kReducedDetailMs;
}

void TerrainScene::SetTerrainCamera(const Vector3& position, const Vector3& angles) {
  // UnloadTerrain drops the context when it releases a map, so this block runs again after such a
  // change and reads the shading preference anew.
  if (!context_) {
    context_ = std::make_unique<TerrainRenderContext>();
    grid_ = std::make_unique<TerrainGrid>(9000, 3000);
    renderer_ = std::make_unique<TerrainRenderer>(grid_.get());
    SetWorldShadingMode(GetPref(pref::kGroundShading));
    if (terrain_) {
      context_->levelShift = terrain_->baseShift;
      context_->minimumFirstLevel = terrain_->levelLimit1;
      context_->minimumLastLevel = terrain_->levelLimit2;
      context_->lowestGround = terrain_->lowest;
      context_->highestGround = terrain_->highest;
    }
    context_->SetDetailDistance(settings.viewDistance);
  }
  // Stored even when there is no camera, because ApplyTerrainSettings takes the viewer height from
  // here.
  context_->cameraPosition = position;
  QVCamera* camera = CurrentCamera();
  if (!camera) return;
  if (auto* p = dynamic_cast<QVPerspectiveCamera*>(camera))
    context_->BeginPerspectiveView(*p, position, angles);
  else if (auto* o = dynamic_cast<QVOrthogonalCamera*>(camera))
    context_->BeginOrthogonalView(*o, position);
}

void TerrainScene::SetTerrainFarView() {
  SetTerrainCamera({}, {});
  context_->SetHaze(800000, 900000);
  context_->SetDetailRamp(2, 1500000, 1600000);
}

void TerrainScene::SetTerrainDistantView() {
  SetTerrainCamera({}, {});
  TerrainRenderContext& c = *context_;
  c.SetDetailDistance(500000);
  c.SetLevelRange(0, 4);
  // The context may have been made before any terrain was loaded, and a first load does not drop
  // it, so the terrain's values are given again.
  if (terrain_) {
    c.levelShift = terrain_->baseShift;
    c.lowestGround = terrain_->lowest;
    c.highestGround = terrain_->highest;
    c.minimumFirstLevel = terrain_->levelLimit1;
    c.minimumLastLevel = terrain_->levelLimit2;
  }
  c.SetHaze(800000, 900000);
  c.SetDetailRamp(2, 1500000, 1600000);
}

bool TerrainScene::UpdateSettingsForFrame(float z, int32_t frameMs) {
  bool apply = false;
  if (reducedCountdown > 0) {
    reducedCountdown -= frameMs;
    // The countdown has just ended, so one more run takes the reduced detail back. Before that,
    // settings are recomputed only until flat shading is forced, not on every frame.
    if (reducedCountdown <= 0) {
      reducedCountdown = 0;
      apply = true;
    } else if (!forced) {
      apply = true;
    }
  }
  if (std::fabs(z - static_cast<float>(lastSettingsHeight)) > 5000.0f || apply) {
    // The two factors cancel to about 1, so this stores the height itself and not a step number.
    // Settings applied at 12000 stay until the viewer is above 17000 or below 7000, unless the
    // countdown asks sooner.
    lastSettingsHeight = static_cast<int32_t>(z * 0.0002f * 5000.0f);
    ApplyTerrainSettings();
    return true;
  }
  return false;
}

void TerrainScene::ApplyTerrainSettings() {
  if (!terrain_ || !context_) return;
  TerrainSettingsInput in;
  in.baseShift = terrain_->baseShift;
  in.terrainDetail = GetPref(pref::kTerrainDetail);
  in.visualRange = GetPref(pref::kVisualRange);
  in.reducedDetail = GetPref(pref::kCombatDetail) && reducedCountdown > 0;
  in.viewerHeight = context_->cameraPosition.z;
  in.windLevel = windLevel;
  if (in.baseShift < 0 || in.baseShift > 30) return;
  SetWorldShadingMode(SettingsForceFlat(in) ? 3 : 4);
  // Read only after SetWorldShadingMode, which may have just changed it through ApplyShading.
  in.rowEndFactor = rowEndFactor;
  TerrainSettings s;
  if (!ComputeTerrainSettings(in, &s)) return;
  settings = s;
  settingsApplied = true;
  ++settingsRuns;
  GiveSettingsToContext(*context_, *terrain_, s);
}

int32_t TerrainScene::GetHazeLevel(float distance) const {
  if (!context_) return 0;
  // Written as a negated comparison so that a NaN distance also gets full haze.
  if (!(distance < static_cast<float>(GetTerrainViewDistance()))) return 0xFFFF;
  const int64_t span = int64_t{context_->hazeFar} - context_->hazeNear;
  // An empty or reversed range becomes a hard edge at hazeNear, which also avoids dividing by
  // zero.
  if (span <= 0) return distance < static_cast<float>(context_->hazeNear) ? 0 : 0xFFFF;
  // With haze from 100000 to 140000, a distance of 110000 gives 16383.75, rounded to 16384.
  // Distances before hazeNear come out negative and are clamped to 0.
  const double h = std::nearbyint((double{distance} - context_->hazeNear) * 65535.0 / static_cast<double>(span));
  return static_cast<int32_t>(std::clamp(h, 0.0, 65535.0));
}

void TerrainScene::RenderTerrain(const Vector3& position, const Vector3& angles, int32_t frameMs) {
  QVCamera* camera = CurrentCamera();
  if (camera) camera->SetObjectTransform(Transform3{});
  // Comes before the settings update, which needs the context and the new camera height. Both
  // steps run even without terrain or camera, so the countdown goes on.
  SetTerrainCamera(position, angles);
  const bool applied = UpdateSettingsForFrame(position.z, frameMs);
  if (!terrain_ || !camera) return;
  // New settings move the bands: the view begins again with them, not a frame late.
  if (applied) SetTerrainCamera(position, angles);
  renderer_->BeginFrame(context_.get(), camera);
  renderer_->BuildTiles(*terrain_);
  if (platform::TraceEnabled("terrain")) {
    const TerrainRenderContext& c = *context_;
    platform::Trace("terrain tiles %d levels %d-%d view %d haze %d-%d tilelimit %d season %d",
                    static_cast<int>(renderer_->Tiles().size()), c.firstLevel, c.lastLevel, GetTerrainViewDistance(),
                    c.hazeNear, c.hazeFar, c.tileLimit, season);
  }
}

void TerrainScene::InsertIntoTerrainGrid(float x, float y, int32_t radius, const TerrainObject& object) {
  // Before the first SetTerrainCamera there is no renderer, and the object is dropped.
  if (renderer_) renderer_->InsertObject(x, y, static_cast<float>(radius), object);
}

void TerrainScene::DrawTerrainTiles() {
  if (!renderer_ || !terrain_) return;
  if (QVCamera* camera = CurrentCamera()) camera->SetObjectTransform(Transform3{});
  renderer_->Draw();
}
