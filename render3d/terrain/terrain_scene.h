// The one terrain of the running flight: the map's volume and its world material lists for the
// season, kept while the map, the texture-detail preference and the season stay; the view
// distance, haze and detail ranges derived from the preferences and the viewer's height; the
// shading of every world material; and the ground kinds of GRNDINFO.DAT.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "render3d/math/vector3.h"
#include "render3d/terrain/ground_info.h"
#include "render3d/terrain/terrain_render_context.h"
#include "render3d/terrain/terrain_renderer.h"
#include "render3d/terrain/terrain_data.h"

class GFXPalette;
class QVMaterialList;

// 0 from 20 March to 19 September, 1 from 20 September to 20 December, 2 from 21 December to
// 19 March. -1 for a month outside 1-12.
int32_t SeasonOfDate(int32_t month, int32_t day);
// "sfw"[season]; 's' for a season outside 0-2.
char SeasonLetter(int32_t season);
// A name whose first letter is S, W or F (any case) gets the season letter in its place; any
// other name gets it in front.
std::string SeasonListKey(const std::string& name, int32_t season);

// What the view settings are derived from.
struct TerrainSettingsInput {
  int32_t baseShift = 0;
  int32_t terrainDetail = 100;  // percent
  int32_t visualRange = 100;    // percent
  bool reducedDetail = false;   // the combat-detail preference is set and its countdown runs
  float viewerHeight = 0.0f;
  int32_t windLevel = 0;
  float rowEndFactor = 0.975f;  // as the shading mode leaves it
};

struct TerrainSettings {
  int32_t viewDistance = 1000000;
  int32_t tileLimit = 0;
  int32_t rowEnd = 0;
  int32_t detail[3] = {};
  int32_t hazeStart = 0, hazeEnd = 0;
};

// max(0, height x 0.000005): the height's share of the settings.
float SettingsAltitude(float viewerHeight);
// Flat shading is forced at an altitude share of 0.75 (150,000 units) or while detail is reduced.
bool SettingsForceFlat(const TerrainSettingsInput& in);
// The distances; false for a base shift outside 0-30 (nothing is applied then).
bool ComputeTerrainSettings(const TerrainSettingsInput& in, TerrainSettings* out);

// The settings into the context, in the order the drawing expects: shift, heights, level
// limits, the three detail bands, the five band heights, levels 0 to 3, the view distance, the
// tile limit, the haze range and three material rows up to the row end.
void GiveSettingsToContext(TerrainRenderContext& context, const TerrainData& terrain, const TerrainSettings& s);

// A load's progress report: the lists' materials bound so far as a share of a span from a
// base. The report answers false when the load is abandoned.
using ProgressReport = bool (*)(int32_t progress);
struct ListProgress {
  int32_t base = 0, span = 0;
  ProgressReport report = nullptr;
};
// Binds every material of the list; with a span and a report, reports base + span x bound /
// count after each. False, with every material bound here unbound again, when a report abandons
// the load.
bool BindAllWithProgress(QVMaterialList& list, const GFXPalette* palette, const ListProgress& progress);

constexpr int32_t kNoMap = 6;
constexpr int32_t kMultiplayerMap = 4;
constexpr int32_t kWorldListSlots = 10;
constexpr int32_t kWorldListNameMax = 14;
constexpr int32_t kReducedDetailMs = 30000;

class TerrainScene {
 public:
  // Opens the map's volume into the terrain; 1 on success.
  using VolumeOpener = int (*)(TerrainData& terrain, int32_t map);
  // Reads and binds the list a key names; null when it cannot. A loader that binds through
  // BindAllWithProgress with ListLoadProgress() reports the multiplayer load's progress. The
  // scene's own loader binds the colours against the terrain seams' palette.
  using ListLoader = QVMaterialList* (*)(const char* key);

  TerrainScene();
  ~TerrainScene();

  // Clears the lists and reads the ground-info table. Returns 1.
  int InitTerrain();
  // 1 when terrain data is present afterwards.
  int LoadTerrain();
  // The multiplayer program's load: always map 4, the world list "vorel.dml" over 84 % of the
  // span from the base and the second world list "coast.dml" over the next 14 %, reported
  // through the installed report; the block lists without progress.
  int LoadTerrainNet(int32_t progressBase, int32_t progressSpan);
  void SetProgressReport(ProgressReport report) { report_ = report; }
  // What the list being loaded reports to (no span outside the multiplayer load).
  const ListProgress& ListLoadProgress() const { return progress_; }
  // 1 when the old terrain was released (or none was loaded), 0 when it is kept.
  int UnloadTerrain(bool force);
  void ShutdownTerrain();
  TerrainData* GetTerrainData() const { return terrain_.get(); }

  // The list of a name for the current season, loaded once per key. Null when the key is longer
  // than 14 characters, the ten slots are full or the list cannot be read.
  QVMaterialList* GetSeasonMaterialList(const std::string& name);
  // The same with a progress base and span for its binding: abandoned, the list is not kept.
  QVMaterialList* GetSeasonMaterialList(const std::string& name, int32_t progressBase, int32_t progressSpan);

  // 0-2 select the shading of every world material, 3 forces flat shading, 4 ends the forcing.
  void SetWorldShadingMode(int32_t mode);
  void StartReducedDetail();
  // Makes the render context on first use (with the terrain's shift, level limits and heights),
  // then begins its view from the current camera, when there is one.
  void SetTerrainCamera(const Vector3& position, const Vector3& angles);
  // The briefing preview's views: from a zero pose, haze 800000-900000, two rows 1500000-1600000;
  // the distant one also with the view distance 500000 and levels 0 to 4.
  void SetTerrainFarView();
  void SetTerrainDistantView();
  TerrainRenderContext* GetRenderContext() const { return context_.get(); }
  TerrainRenderer* GetRenderer() const { return renderer_.get(); }
  // A frame: the camera, the countdown and height steps, then this frame's tiles. With the
  // "terrain" trace topic one line tells what was collected.
  void RenderTerrain(const Vector3& position, const Vector3& angles, int32_t frameMs);
  void InsertIntoTerrainGrid(float x, float y, int32_t radius, const TerrainObject& object);
  // Draws the tiles collected by RenderTerrain and the objects inserted since.
  void DrawTerrainTiles();
  // The countdown and height steps of a frame: true when the settings were applied.
  bool UpdateSettingsForFrame(float viewerHeight, int32_t frameMs);
  // Recomputes the view settings for the context's viewer height and gives them to the context;
  // nothing without a context.
  void ApplyTerrainSettings();
  int32_t GetTerrainViewDistance() const { return terrain_ ? settings.viewDistance : 1000000; }
  // 0 without a context; 0xFFFF at or beyond the view distance; else the haze range's share.
  int32_t GetHazeLevel(float distance) const;

  void SetVolumeOpener(VolumeOpener opener) { opener_ = opener; }
  void SetListLoader(ListLoader loader) { loader_ = loader; }

  int32_t loadedMap = kNoMap;
  int32_t mapToLoad = 1;
  int32_t season = 0;
  int32_t loadedDetail = -1, loadedSeason = -1;
  int32_t windLevel = 0;
  QVMaterialList* worldLists[kWorldListSlots] = {};
  std::string worldNames[kWorldListSlots];
  int32_t worldCount = 0;
  int32_t shadingMode = 0;
  int32_t forced = 0;
  float rowEndFactor = 0.975f;
  int32_t lastSettingsHeight = -5100;
  int32_t reducedCountdown = 0;
  bool settingsApplied = false;
  int32_t settingsRuns = 0;  // how often the settings were applied (trace and tests)
  TerrainSettings settings;
  GroundInfoTable groundInfo;

 private:
  void ApplyShading(int32_t mode);
  void ReleaseLists();
  // LoadTerrain with the world lists' progress (span 0 for none) and, for the multiplayer load,
  // the second world list.
  int LoadMap(int32_t base, int32_t span, bool withCoast);

  std::unique_ptr<TerrainData> terrain_;
  std::unique_ptr<TerrainRenderContext> context_;
  std::unique_ptr<TerrainGrid> grid_;
  std::unique_ptr<TerrainRenderer> renderer_;
  VolumeOpener opener_;
  ListLoader loader_;
  ProgressReport report_ = nullptr;
  ListProgress progress_;
};

// The program's scene; reset between tests.
TerrainScene& GetTerrainScene();

// The ground as ground shadows meet it, over the scene's terrain: a ray's first hit (false with no
// terrain or no hit), and the unit ground normal at a point (straight up with no terrain).
bool TraceSceneGround(const Vector3& from, const Vector3& to, Vector3* hit);
Vector3 SceneGroundNormal(int32_t x, int32_t y);
