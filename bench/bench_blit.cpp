// Full-screen 640x480 clears and blits, in bytes per second beside memset and memcpy of the
// same bytes, and sprite blits beside SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "ratio_report.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
// One byte per pixel at 8 bits, so a full screen is 307,200 bytes.
constexpr int64_t kBytes = int64_t{kW} * kH;

// A locked 8-bit screen, noise art of the same size and a palette with a blend table. The surface
// keeps a raw pointer to the palette member, so a Screen has to stay where it was built. The lock
// taken in the constructor is held until the destructor, so the timed loops draw without locking.
struct Screen {
  std::unique_ptr<GFXMemSurface> surface{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::unique_ptr<GFXBitmap> art{GFXBitmap::Create(kW, kH, 8)};
  GFXPalette palette;
  Screen() {
    LockSurface(surface.get());
    uint32_t v = 12345;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        // The top three bits are all zero one time in eight, which picks colour 0; otherwise bits
        // from 16 up choose a colour from 1 to 200, so an opaque pixel is never 0 by accident.
        v = v * 1103515245u + 12345u;
        // About one pixel in eight is colour 0 (see-through in transparent art).
        art->pixels[y * art->stride + x] = (v >> 29) == 0 ? 0 : uint8_t(1 + ((v >> 16) % 200));
      }
    palette.AllocTranslucencyTables(0, 256, 3);
    // Each entry is the mean of the two colour indices that make up its position: entry 0x0A14
    // pairs 10 with 20 and holds 15. The blend has no visual meaning but gives the blit a full
    // table to look up.
    for (int i = 0; i < 65536; ++i) palette.translucencyTables[i] = uint8_t(((i >> 8) + (i & 255)) / 2);
    palette.SetTranslucencyLevel(1);
    surface->palette = &palette;
  }
  ~Screen() { UnlockSurface(surface.get()); }
};

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> dst(kBytes);
  for (auto _ : state) {
    std::memset(dst.data(), 7, dst.size());
    // Tells the compiler that memory may be read here, so the writes cannot be dropped although
    // nothing looks at dst.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memset);

void BM_Clear(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    DirectDrawTable.clear(s.surface.get(), 7);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Clear);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 3), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy);

void Blit(benchmark::State& state, uint32_t attribute, int32_t flip) {
  Screen s;
  // The low three flag bits select how the art is drawn, so they are cleared before the wanted one
  // is set: the callers below pass 0 for opaque, 1 for transparent and 4 for translucent.
  s.art->flags = (s.art->flags & ~7u) | attribute;
  const IntPoint origin{0, 0};
  for (auto _ : state) {
    DirectDrawTable.bitmap(s.surface.get(), s.art.get(), &origin, flip);
    benchmark::ClobberMemory();
  }
  // Counts the whole screen for each kind of blit, including pixels a transparent one skips, so
  // the rates compare directly with memcpy.
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_BlitOpaque(benchmark::State& state) { Blit(state, 0, 0); }
BENCHMARK(BM_BlitOpaque);
void BM_BlitOpaqueMirrored(benchmark::State& state) { Blit(state, 0, 1); }
BENCHMARK(BM_BlitOpaqueMirrored);
void BM_BlitTransparent(benchmark::State& state) { Blit(state, 1, 0); }
BENCHMARK(BM_BlitTransparent);
void BM_BlitTranslucent(benchmark::State& state) { Blit(state, 4, 0); }
BENCHMARK(BM_BlitTranslucent);

void BM_StretchOpaque320To640(benchmark::State& state) {
  Screen s;
  std::unique_ptr<GFXBitmap> half(GFXBitmap::Create(kW / 2, kH / 2, 8));
  std::memset(half->pixels, 5, size_t(half->stride) * half->height);
  const IntPoint origin{0, 0}, size{kW, kH};
  for (auto _ : state) {
    DirectDrawTable.stretchBitmap(s.surface.get(), half.get(), &origin, &size, 0);
    benchmark::ClobberMemory();
  }
  // The bytes are those written, 307,200 a pass, not the 76,800 read from the 320x240 source.
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StretchOpaque320To640);

// Sprites beside SDL's own blits of the same pixels: INDEX8 surfaces, plain, colour-keyed and
// colour-keyed with RLE. Cases: 32x32, 64x64, 256x256, a 640x480 frame, and 64x64 clipped to
// 32x32 at the screen's corner.
struct SpriteCase {
  int32_t w, h, x, y;
};
// The benchmark argument is an index into this table, so its order and length must agree with the
// DenseRange(0, 4) registrations and with the loop and legend in main. In the last case a 64x64
// sprite at -32, -32 shows only its lower right quarter.
constexpr SpriteCase kSprites[] = {{32, 32, 100, 100}, {64, 64, 100, 100}, {256, 256, 100, 100},
                                   {640, 480, 0, 0},   {64, 64, -32, -32}};

enum class Art { kOpaque, kSolidHoles, kScattered, kOutline };

// Solid: a disc with a ring cut out, transparent around it (what aircraft and cockpit art looks
// like); scattered: about one pixel in eight transparent; outline: a thin ring and dots of
// lettering on a transparent ground (what menu buttons and their labels look like), runs too short
// to keep, so the blit blends each row's opaque extent.
uint8_t SpritePixel(Art art, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t* v) {
  *v = *v * 1103515245u + 12345u;
  // The generator has already stepped before the art kind is looked at, so a given pixel position
  // gets the same colour in each kind and only the holes differ.
  const uint8_t c = uint8_t(1 + ((*v >> 16) % 200));
  if (art == Art::kOpaque) return c;
  if (art == Art::kScattered) return (*v >> 29) == 0 ? 0 : c;
  // Coordinates are doubled to put the centre between pixels without fractions: for w = 32, x = 0
  // gives -31 and x = 31 gives 31. In these units a disc as wide as the sprite has squared radius
  // w * w.
  const int64_t dx = 2 * x - w + 1, dy = 2 * y - h + 1, r2 = dx * dx + dy * dy, R2 = int64_t{w} * w;
  if (art == Art::kOutline) {
    // Eight doubled units are four pixels, the thickness of the ring: for w = 32 it keeps squared
    // distances above 576 and up to 1024, which is 12 to 16 pixels from the centre.
    const int64_t inner = (int64_t{w} - 8) * (w - 8);
    const bool ring = r2 <= R2 && r2 > inner;
    // Rows come in groups of five with three blank between them, limited to the middle sixth of
    // the height and middle half of the width. Inside, two pixels in seven are set and never side
    // by side: in row 0 the pattern picks x = 0, 3, 7, 10.
    const bool letter = y % 8 < 5 && std::abs(dy) < h / 6 && std::abs(dx) < w / 2 && (x * 5 + y * 3) % 7 < 2;
    return ring || letter ? c : 0;
  }
  // The disc loses the ring between a quarter and a half of its squared radius. For w = 32, 100 is
  // kept, 400 is a hole, 700 is kept and 1100 lies outside the disc.
  return (r2 <= R2 && (r2 < R2 / 4 || r2 > R2 / 2)) ? c : 0;
}

// One locked screen with one sprite and its position, built anew for each benchmark run. SdlSprite
// builds one as well, just to copy its pixels, so both libraries draw identical art.
struct SpriteScene {
  std::unique_ptr<GFXMemSurface> screen{GFXMemSurface::CreateWithBitmap(kW, kH, 8)};
  std::unique_ptr<GFXBitmap> sprite;
  IntPoint at;
  SpriteScene(const SpriteCase& c, Art art) : sprite(GFXBitmap::Create(c.w, c.h, 8)), at{c.x, c.y} {
    LockSurface(screen.get());
    std::memset(screen->pixels, 3, size_t(screen->stride) * kH);
    uint32_t v = 777;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) sprite->pixels[y * sprite->stride + x] = SpritePixel(art, c.w, c.h, x, y, &v);
    // The flag and the runs are set after the pixel loop, so they belong to the finished art.
    // Opaque art gets neither.
    if (art != Art::kOpaque) {
      sprite->flags = (sprite->flags & ~7u) | GFXBitmap::kTransparent;
      sprite->BuildOpaqueRuns();  // what loading a transparent bitmap does
    }
  }
  ~SpriteScene() { UnlockSurface(screen.get()); }
};

void OurSprite(benchmark::State& state, Art art) {
  const SpriteCase& c = kSprites[state.range(0)];
  SpriteScene s(c, art);
  for (auto _ : state) {
    DirectDrawTable.bitmap(s.screen.get(), s.sprite.get(), &s.at, 0);
    benchmark::ClobberMemory();
  }
  // Items are the sprite's pixels, counting transparent and clipped ones: the clipped case counts
  // 4096 although 1024 land on the screen. SdlSprite counts the same way, so the ratios stay fair.
  state.SetItemsProcessed(state.iterations() * c.w * c.h);
}

enum class SdlKey { kNone, kColorKey, kRle };

void SdlSprite(benchmark::State& state, Art art, SdlKey key) {
  const SpriteCase& c = kSprites[state.range(0)];
  SpriteScene s(c, art);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 8, SDL_PIXELFORMAT_INDEX8);
  if (screen == nullptr || sprite == nullptr) {
    state.SkipWithError("SDL cannot make the surfaces");
    return;
  }
  // One palette on both sides, so SDL copies indices without mapping them.
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 255};
  SDL_SetPaletteColors(screen->format->palette, colours, 0, 256);
  SDL_SetPaletteColors(sprite->format->palette, colours, 0, 256);
  std::memset(screen->pixels, 3, size_t(screen->pitch) * kH);
  // Copied row by row because SDL's pitch and our stride may pad rows differently. It is done
  // before RLE is turned on, since SDL wants an RLE surface locked before its pixels are touched.
  for (int32_t y = 0; y < c.h; ++y)
    std::memcpy(static_cast<uint8_t*>(sprite->pixels) + y * sprite->pitch, s.sprite->pixels + y * s.sprite->stride,
                size_t(c.w));
  // Index 0 is the key because SpritePixel uses 0 for its holes.
  if (key != SdlKey::kNone) SDL_SetColorKey(sprite, SDL_TRUE, 0);
  if (key == SdlKey::kRle) SDL_SetSurfaceRLE(sprite, 1);
  SDL_Rect at{c.x, c.y, c.w, c.h};
  for (auto _ : state) {
    // Without a new copy each pass, the clipped case would come back from its first blit with x
    // and y at 0, and later passes would draw the whole 64x64 sprite.
    SDL_Rect d = at;  // SDL clips the rectangle it is given
    SDL_BlitSurface(sprite, nullptr, screen, &d);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
  state.SetItemsProcessed(state.iterations() * c.w * c.h);
}

void BM_SpriteOpaque(benchmark::State& state) { OurSprite(state, Art::kOpaque); }
void BM_SdlSpriteOpaque(benchmark::State& state) { SdlSprite(state, Art::kOpaque, SdlKey::kNone); }
void BM_SpriteSolidHoles(benchmark::State& state) { OurSprite(state, Art::kSolidHoles); }
void BM_SdlSpriteSolidHolesKey(benchmark::State& state) { SdlSprite(state, Art::kSolidHoles, SdlKey::kColorKey); }
void BM_SdlSpriteSolidHolesRle(benchmark::State& state) { SdlSprite(state, Art::kSolidHoles, SdlKey::kRle); }
void BM_SpriteScattered(benchmark::State& state) { OurSprite(state, Art::kScattered); }
void BM_SdlSpriteScatteredKey(benchmark::State& state) { SdlSprite(state, Art::kScattered, SdlKey::kColorKey); }
void BM_SdlSpriteScatteredRle(benchmark::State& state) { SdlSprite(state, Art::kScattered, SdlKey::kRle); }
void BM_SpriteOutline(benchmark::State& state) { OurSprite(state, Art::kOutline); }
void BM_SdlSpriteOutlineRle(benchmark::State& state) { SdlSprite(state, Art::kOutline, SdlKey::kRle); }
BENCHMARK(BM_SpriteOpaque)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteOpaque)->DenseRange(0, 4);
BENCHMARK(BM_SpriteSolidHoles)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteSolidHolesKey)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteSolidHolesRle)->DenseRange(0, 4);
BENCHMARK(BM_SpriteScattered)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteScatteredKey)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteScatteredRle)->DenseRange(0, 4);
BENCHMARK(BM_SpriteOutline)->DenseRange(0, 4);
BENCHMARK(BM_SdlSpriteOutlineRle)->DenseRange(0, 4);

}  // namespace

// Each pair names our benchmark first and SDL's second, with the "/0" to "/4" suffix that the
// registered arguments add to the name. Solid and scattered art is set against both of SDL's
// colour-key paths, outline art against RLE alone because no plain-key benchmark is registered for
// it.
int main(int argc, char** argv) {
  std::vector<bench::RatioPair> pairs;
  for (int i = 0; i < 5; ++i) {
    const std::string a = "/" + std::to_string(i);
    pairs.push_back({"BM_SpriteOpaque" + a, "BM_SdlSpriteOpaque" + a});
    pairs.push_back({"BM_SpriteSolidHoles" + a, "BM_SdlSpriteSolidHolesRle" + a});
    pairs.push_back({"BM_SpriteSolidHoles" + a, "BM_SdlSpriteSolidHolesKey" + a});
    pairs.push_back({"BM_SpriteScattered" + a, "BM_SdlSpriteScatteredRle" + a});
    pairs.push_back({"BM_SpriteScattered" + a, "BM_SdlSpriteScatteredKey" + a});
    pairs.push_back({"BM_SpriteOutline" + a, "BM_SdlSpriteOutlineRle" + a});
  }
  std::printf("cases /0 32x32, /1 64x64, /2 256x256, /3 640x480, /4 64x64 clipped to 32x32\n");
  return bench::RunWithRatios(argc, argv, pairs);
}
