// The flight's palette: a palette set chosen by id, per-mission colour overlays merged into it,
// and the displayed palette recomputed from light levels and tints (time of day, sun glare,
// wounds, blackout). One manager is held by the simulation world.
#pragma once
#include <cstdint>

#include "gfx/gfx_palette.h"

class PaletteManager {
 public:
  // Blend modes: where BlendEntry reads and writes.
  static constexpr int32_t kBaseFromReference = 0;
  static constexpr int32_t kOutputFromBase = 1;
  static constexpr int32_t kOutputInPlace = 2;

  PaletteManager();
  ~PaletteManager();
  PaletteManager(const PaletteManager&) = delete;
  PaletteManager& operator=(const PaletteManager&) = delete;
  // Moving hands the palettes over (the world is reset by assigning a fresh one).
  PaletteManager& operator=(PaletteManager&& other) noexcept;

  // Palette set "%08x.spl" as reference and output; 0 unloads. A set that cannot be read leaves
  // the manager unloaded.
  void LoadSimPalette(int32_t id);
  // Entries first..last of "%08x.pal" into the overlay, merged at the next LoadSimPalette.
  void LoadOverlayEntries(int32_t id, int32_t first, int32_t last);
  void LoadPaintEntries(int32_t id) { LoadOverlayEntries(id, 48, 63); }
  void ClearOverlayRange(int32_t first, int32_t last);

  // Each setter marks the manager dirty only when the value differs from the last one this
  // manager was given (the first call always does, unless it repeats the default -1.0).
  void SetMainLevel(float level);
  void SetSkyLevel(float level);
  void SetTopRangeLevel(float level);
  void SetSunLight(float level);
  void SetSunGlare(float level);
  void SetBlackout(float level);
  void SetWoundTint(float level);
  void SetSunTint(float level);

  void ResetEffects();
  // Recomputes the output and hands it to the screen, when dirty and loaded.
  void Update();
  void CaptureBase();

  // Packed entries: red bits 0-7, green 8-15, blue 16-23, flags 24-31. Indices outside 0-255,
  // or a palette not loaded, read 0 and write nothing.
  uint32_t GetReferenceEntry(int32_t index) const;
  void SetReferenceEntry(int32_t index, uint32_t entry);
  uint32_t GetBaseEntry(int32_t index) const;
  int32_t SetBaseEntry(int32_t index, uint32_t entry);

  void BlendEntry(int32_t index, uint32_t colour, float factor, int32_t mode);
  // The factor clamped to 0..1, then BlendEntry for first..last.
  void BlendRange(int32_t first, int32_t last, uint32_t colour, float factor, int32_t mode);

  GFXPalette* OutputPalette() const { return output_; }
  GFXPalette* ReferencePalette() const { return reference_; }
  bool IsLoaded() const { return loaded_ != 0; }
  bool IsDirty() const { return dirty_ != 0; }
  float MainLevel() const { return mainLevel_; }
  float SkyLevel() const { return skyLevel_; }
  float TopRangeLevel() const { return topRangeLevel_; }
  float Blackout() const { return blackout_; }
  float WoundTint() const { return woundTint_; }
  const GFXPaletteEntry& OverlayEntry(int32_t index) const { return overlay_[index & 255]; }

 private:
  // The last value given to one setter.
  struct Remembered {
    float value = -1.0f;
  };
  void Set(float* field, Remembered* last, float value);
  void ReleasePalettes();
  void CopyBaseToOutput(int32_t first, int32_t last);

  GFXPaletteEntry base_[256];
  GFXPaletteEntry overlay_[256];
  GFXPalette* output_ = nullptr;
  GFXPalette* reference_ = nullptr;
  float sunTint_ = 0.0f;
  float woundTint_ = 0.0f;
  float sunLight_ = 0.0f;
  float blackout_ = 0.0f;
  float mainLevel_ = 1.0f;
  float skyLevel_ = 1.0f;
  float topRangeLevel_ = -1.0f;
  float sunGlare_ = 0.0f;
  int32_t dirty_ = 0;
  int32_t loaded_ = 0;
  Remembered lastSunTint_, lastWoundTint_, lastSunLight_, lastBlackout_, lastMainLevel_, lastSkyLevel_,
      lastTopRangeLevel_, lastSunGlare_;
};
