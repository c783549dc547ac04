/*
 * Keeps three sets of colours: a reference palette as loaded, a base with overlays merged in, and
 * the output the screen shows. Loading fills them, the setters record light levels and tints and
 * mark the manager dirty, and Update rebuilds the output from the base, then layers the tints over
 * it. Tint colours are themselves read from reference entries. Because the screen holds on to the
 * output palette, it is detached before the palettes are freed on reload or assignment.
 */
#include "gfx/palette_manager.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "services/resource_stream.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"

namespace {

uint32_t Pack(const GFXPaletteEntry& e) {
  return static_cast<uint32_t>(e.red) | static_cast<uint32_t>(e.green) << 8 | static_cast<uint32_t>(e.blue) << 16 |
         static_cast<uint32_t>(e.flags) << 24;
}

GFXPaletteEntry Unpack(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

bool InRange(int32_t index) { return index >= 0 && index < GFXPalette::kEntryCount; }

// source + (target - source) x factor, truncated toward zero; kept to a byte when an unclamped
// factor would leave it.
uint8_t BlendComponent(uint8_t source, uint32_t target, float factor) {
  // Source 100, target 200 and factor 0.25 give 125; factor 2 would give 300 and is held at 255.
  // The negated test below also turns NaN into 0.
  const float v = static_cast<float>(source) + (static_cast<float>(target) - static_cast<float>(source)) * factor;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// The id becomes eight hex digits, so 26 with "%08x.spl" opens "0000001a.spl". The caller owns the
// result, which is null when the resource does not open.
GFXPalette* LoadNamedPalette(const char* format, int32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<uint32_t>(id));
  ResourceStream s;
  if (s.Open(name) == 0) return nullptr;
  return GFXPalette::Load(s, 0);
}

}  // namespace

PaletteManager::PaletteManager() = default;

// At program exit the screen may be gone already: only the palettes are freed here.
PaletteManager::~PaletteManager() {
  delete output_;
  delete reference_;
}

// Own palettes go first, while the screen can still be taken off them. The remembered setter
// values move along with the levels, so after assigning a fresh manager the next setter calls
// count as changes again. The source ends up unloaded, which makes its Update do nothing.
PaletteManager& PaletteManager::operator=(PaletteManager&& other) noexcept {
  if (this == &other) return *this;
  ReleasePalettes();
  std::copy(std::begin(other.base_), std::end(other.base_), base_);
  std::copy(std::begin(other.overlay_), std::end(other.overlay_), overlay_);
  output_ = std::exchange(other.output_, nullptr);
  reference_ = std::exchange(other.reference_, nullptr);
  sunTint_ = other.sunTint_;
  woundTint_ = other.woundTint_;
  sunLight_ = other.sunLight_;
  blackout_ = other.blackout_;
  mainLevel_ = other.mainLevel_;
  skyLevel_ = other.skyLevel_;
  topRangeLevel_ = other.topRangeLevel_;
  sunGlare_ = other.sunGlare_;
  dirty_ = other.dirty_;
  loaded_ = std::exchange(other.loaded_, 0);
  lastSunTint_ = other.lastSunTint_;
  lastWoundTint_ = other.lastWoundTint_;
  lastSunLight_ = other.lastSunLight_;
  lastBlackout_ = other.lastBlackout_;
  lastMainLevel_ = other.lastMainLevel_;
  lastSkyLevel_ = other.lastSkyLevel_;
  lastTopRangeLevel_ = other.lastTopRangeLevel_;
  lastSunGlare_ = other.lastSunGlare_;
  return *this;
}

void PaletteManager::ReleasePalettes() {
  // The screen keeps the palette it was given; it must not outlive it.
  const GFXSurface* back = Screen().BackSurface();
  if (back != nullptr && back->palette != nullptr && (back->palette == output_ || back->palette == reference_))
    Screen().ResetPalette();
  delete output_;
  delete reference_;
  output_ = nullptr;
  reference_ = nullptr;
  loaded_ = 0;
}

void PaletteManager::LoadSimPalette(int32_t id) {
  ReleasePalettes();
  if (id == 0) return;
  reference_ = LoadNamedPalette("%08x.spl", id);
  // Read a second time so that the output is a separate object: overlays and tints change it while
  // the reference keeps the loaded colours.
  output_ = reference_ != nullptr ? LoadNamedPalette("%08x.spl", id) : nullptr;
  if (output_ == nullptr) {
    ReleasePalettes();
    return;
  }
  if (id != 5) {
    for (int i = 0; i < GFXPalette::kEntryCount; ++i) {
      const GFXPaletteEntry& o = overlay_[i];
      // A black overlay entry means no override, so an overlay cannot force an entry to pure
      // black. Set 5 takes no overlay at all.
      if (o.red != 0 || o.green != 0 || o.blue != 0) output_->entries[i] = o;
    }
  }
  // Runs before loaded_ is set, so the Update inside returns early and leaves the manager dirty.
  // The new palette reaches the screen at the next Update.
  CaptureBase();
  loaded_ = 1;
}

// The overlay outlives palette loads and keeps its old entries when the file cannot be read.
void PaletteManager::LoadOverlayEntries(int32_t id, int32_t first, int32_t last) {
  GFXPalette* p = LoadNamedPalette("%08x.pal", id);
  if (p == nullptr) return;
  if (first < 0) first = 0;
  if (last > 255) last = 255;
  for (int32_t i = first; i <= last; ++i) overlay_[i] = p->entries[i];
  delete p;
}

// Zero colours are enough to disable an entry, since the merge does not look at the flags.
void PaletteManager::ClearOverlayRange(int32_t first, int32_t last) {
  if (first < 0) first = 0;
  if (last > 255) last = 255;
  for (int32_t i = first; i <= last; ++i) {
    overlay_[i].red = 0;
    overlay_[i].green = 0;
    overlay_[i].blue = 0;
  }
}

void PaletteManager::Set(float* field, Remembered* last, float value) {
  if (value == last->value) return;
  last->value = value;
  *field = value;
  dirty_ = 1;
}

void PaletteManager::SetMainLevel(float v) { Set(&mainLevel_, &lastMainLevel_, v); }
void PaletteManager::SetSkyLevel(float v) { Set(&skyLevel_, &lastSkyLevel_, v); }
void PaletteManager::SetTopRangeLevel(float v) { Set(&topRangeLevel_, &lastTopRangeLevel_, v); }
void PaletteManager::SetSunLight(float v) { Set(&sunLight_, &lastSunLight_, v); }
void PaletteManager::SetSunGlare(float v) { Set(&sunGlare_, &lastSunGlare_, v); }
void PaletteManager::SetBlackout(float v) { Set(&blackout_, &lastBlackout_, v); }
void PaletteManager::SetWoundTint(float v) { Set(&woundTint_, &lastWoundTint_, v); }
void PaletteManager::SetSunTint(float v) { Set(&sunTint_, &lastSunTint_, v); }

void PaletteManager::ResetEffects() {
  SetMainLevel(1.0f);
  SetSkyLevel(1.0f);
  SetTopRangeLevel(-1.0f);
  SetSunTint(0.0f);
  SetWoundTint(0.0f);
  SetSunLight(0.0f);
  SetBlackout(0.0f);
  SetSunGlare(0.0f);
  // Forces a rebuild even when no setter saw a change, which also discards blends written straight
  // into the output.
  dirty_ = 1;
  Update();
}

// Takes the output as it stands: called while tints are applied, it makes the tinted colours the
// new base, and Update then tints them again.
void PaletteManager::CaptureBase() {
  if (output_ != nullptr)
    for (int i = 0; i < GFXPalette::kEntryCount; ++i) base_[i] = output_->entries[i];
  dirty_ = 1;
  Update();
}

uint32_t PaletteManager::GetReferenceEntry(int32_t index) const {
  return reference_ != nullptr && InRange(index) ? Pack(reference_->entries[index]) : 0;
}

// Does not mark the manager dirty. A changed entry 127, 150 or 227 alters the tints only at the
// next rebuild.
void PaletteManager::SetReferenceEntry(int32_t index, uint32_t entry) {
  if (reference_ != nullptr && InRange(index)) reference_->entries[index] = Unpack(entry);
}

uint32_t PaletteManager::GetBaseEntry(int32_t index) const { return InRange(index) ? Pack(base_[index]) : 0; }

// Returns the index even when it is out of range and nothing was written; the manager is not
// marked dirty.
int32_t PaletteManager::SetBaseEntry(int32_t index, uint32_t entry) {
  if (InRange(index)) base_[index] = Unpack(entry);
  return index;
}

// The factor is not clamped here, only the resulting bytes are. The destination keeps its own
// flags, and an unknown mode writes nothing.
void PaletteManager::BlendEntry(int32_t index, uint32_t colour, float factor, int32_t mode) {
  if (!InRange(index)) return;
  const GFXPaletteEntry* source = nullptr;
  GFXPaletteEntry* dest = nullptr;
  switch (mode) {
    case kBaseFromReference:
      if (reference_ == nullptr) return;
      source = &reference_->entries[index];
      dest = &base_[index];
      break;
    case kOutputFromBase:
      if (output_ == nullptr) return;
      source = &base_[index];
      dest = &output_->entries[index];
      break;
    case kOutputInPlace:
      if (output_ == nullptr) return;
      source = &output_->entries[index];
      dest = &output_->entries[index];
      break;
    default:
      return;
  }
  const GFXPaletteEntry s = *source;
  dest->red = BlendComponent(s.red, colour & 0xFF, factor);
  dest->green = BlendComponent(s.green, (colour >> 8) & 0xFF, factor);
  dest->blue = BlendComponent(s.blue, (colour >> 16) & 0xFF, factor);
}

// A factor of 0 still writes: from base to output it restores the plain base colour. A light level
// above 1 therefore shows the base unchanged, not brighter.
void PaletteManager::BlendRange(int32_t first, int32_t last, uint32_t colour, float factor, int32_t mode) {
  if (!(factor > 0.0f)) factor = 0.0f;  // NaN too
  if (factor > 1.0f) factor = 1.0f;
  for (int32_t i = first < 0 ? 0 : first; i <= last && i < GFXPalette::kEntryCount; ++i)
    BlendEntry(i, colour, factor, mode);
}

// Copies flags as well as colours and checks nothing; the caller must have an output and pass
// indices within 0-255.
void PaletteManager::CopyBaseToOutput(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) output_->entries[i] = base_[i];
}

void PaletteManager::Update() {
  // While unloaded the dirty mark stays set, so levels set early are applied once a palette is
  // there.
  if (dirty_ == 0 || loaded_ == 0 || output_ == nullptr || reference_ == nullptr) return;
  dirty_ = 0;
  const uint32_t r127 = GetReferenceEntry(127), r150 = GetReferenceEntry(150), r227 = GetReferenceEntry(227);
  // This first stage rewrites all of 10-245 from the base, so the in-place tints below never pile
  // up from one update to the next. At main level 0.25 the factor is 0.75: a base value of 200
  // against a target of 0 becomes 50. Entries 16-22 and 239-241 ignore the light levels.
  BlendRange(10, 15, r127, 1.0f - mainLevel_, kOutputFromBase);
  CopyBaseToOutput(16, 22);
  BlendRange(23, 31, r127, 1.0f - mainLevel_, kOutputFromBase);
  BlendRange(32, 47, r127, 1.0f - skyLevel_, kOutputFromBase);
  BlendRange(48, 238, r127, 1.0f - mainLevel_, kOutputFromBase);
  CopyBaseToOutput(239, 241);
  // A negative level means no level of its own: 242 then follows the sky and 243-245 stay at base.
  if (topRangeLevel_ < 0.0f) {
    BlendRange(242, 242, r127, 1.0f - skyLevel_, kOutputFromBase);
    CopyBaseToOutput(243, 245);
  } else {
    BlendRange(242, 245, r127, 1.0f - topRangeLevel_, kOutputFromBase);
  }
  if (sunTint_ != 0.0f) {
    // Entries 17-22 are left out of this tint.
    BlendEntry(16, r150, sunTint_, kOutputInPlace);
    BlendRange(10, 15, r150, sunTint_, kOutputInPlace);
    BlendRange(23, 47, r150, sunTint_, kOutputInPlace);
    BlendRange(48, 63, r150, sunTint_, kOutputInPlace);
    BlendRange(64, 245, r150, sunTint_, kOutputInPlace);
  }
  if (sunLight_ != 0.0f) BlendRange(10, 245, r150, sunLight_, kOutputInPlace);
  if (sunGlare_ != 0.0f) {
    // Full red with green falling as the light does: main level 1 gives green 255, 0.25 gives 127.
    // Entry 16 is left out of the glare.
    const float root = std::sqrt(mainLevel_ > 0.0f ? mainLevel_ : 0.0f) * 255.0f;
    const uint32_t green = root >= 255.0f ? 255u : static_cast<uint32_t>(root);
    const uint32_t glare = 255u | green << 8;
    BlendRange(10, 15, glare, sunGlare_, kOutputInPlace);
    BlendRange(17, 245, glare, sunGlare_, kOutputInPlace);
  }
  if (woundTint_ != 0.0f) BlendRange(10, 245, r227, woundTint_, kOutputInPlace);
  // Comes last so that it covers every other effect: at 1 all of 10-245 take the colour of
  // reference entry 127.
  if (blackout_ != 0.0f) BlendRange(10, 245, r127, blackout_, kOutputInPlace);
  Screen().SetPalette(output_);
}
