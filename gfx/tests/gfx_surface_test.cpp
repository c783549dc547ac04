/*
 * Checks how memory surfaces and rectangles cut from them lock, share pixels, take palettes and
 * blit, together with the screen state that all surfaces share. The tests build small 8-bit
 * surfaces, read pixels only between LockSurface and UnlockSurface, and delete the surfaces
 * themselves. The class-wide draw table, the display mode and the scanline buffer outlive a single
 * test, so a test that changes one puts it back or frees it before it ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gfx/color_span_list.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/static_colors.h"

namespace {


TEST(GFXSurface, MemorySurfaceLocksThroughTheCount) {
  GFXMemSurface* s = GFXMemSurface::CreateWithBitmap(256, 256, 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSurfaceMemory);
  EXPECT_EQ(s->isPrimary, 0);
  EXPECT_EQ(s->flags, kSurfaceClip);
  // Clip edges are inclusive: 256 columns end at 255.
  EXPECT_EQ(s->clip.right, 255);
  EXPECT_EQ(s->clip.bottom, 255);
  EXPECT_EQ(GFXMemSurface::GetBitmap(s)->stride, 256);
  EXPECT_EQ(s->pixels, nullptr);
  LockSurface(s);
  LockSurface(s);
  EXPECT_EQ(s->pixels, GFXMemSurface::GetBitmap(s)->pixels);
  EXPECT_EQ(s->stride, 256);
  // Locks nest. The first unlock leaves the pointer valid, and only the one that brings the count
  // to zero clears pixels and stride.
  UnlockSurface(s);
  EXPECT_NE(s->pixels, nullptr);
  UnlockSurface(s);
  EXPECT_EQ(s->pixels, nullptr);
  EXPECT_EQ(s->stride, 0);
  delete s;

  GFXMemSurface* odd = GFXMemSurface::CreateWithBitmap(10, 5, 8);
  ASSERT_NE(odd, nullptr);
  // A row of 10 bytes is padded to 12, so rows must be stepped by stride and not by width.
  EXPECT_EQ(GFXMemSurface::GetBitmap(odd)->stride, 12);
  delete odd;
  EXPECT_EQ(GFXMemSurface::CreateWithBitmap(0, 5, 8), nullptr);
}

TEST(GFXSurface, MemorySurfaceOverCallerBitmapAndSetBitmap) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(8, 4, 8));
  std::unique_ptr<GFXBitmap> other(GFXBitmap::Create(16, 16, 8));
  GFXMemSurface* s = GFXMemSurface::Create(b.get());
  ASSERT_NE(s, nullptr);
  // The unique_ptrs keep ownership, so both bitmaps have to outlive the surface.
  EXPECT_EQ(s->ownsBitmap, 0);
  GFXMemSurface::SetBitmap(s, other.get());
  EXPECT_EQ(GFXMemSurface::GetBitmap(s), other.get());
  EXPECT_EQ(s->width, 8);  // size and clip keep their values
  EXPECT_EQ(s->clip.right, 7);
  delete s;  // does not delete either bitmap (ASan would report it)
  EXPECT_EQ(b->width, 8);
}

TEST(GFXSurface, SubSurfaceMapsToTheParentAndHoldsItsLock) {
  GFXMemSurface* parent = GFXMemSurface::CreateWithBitmap(740, 580, 8);
  GFXSubSurface* sub = nullptr;
  // Right and bottom are exclusive here: 690 - 50 gives a width of 640, while the resulting clip
  // ends at 639.
  const ScreenRect r{50, 50, 690, 530};
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent, &r), 1);
  EXPECT_EQ(sub->width, 640);
  EXPECT_EQ(sub->height, 480);
  EXPECT_EQ(sub->kind, kSurfaceSub);
  EXPECT_EQ(sub->clip.right, 639);
  EXPECT_EQ(sub->clip.bottom, 479);
  EXPECT_EQ(sub->GetDrawTable(), parent->GetDrawTable());
  LockSurface(sub);
  LockSurface(sub);
  // However often the sub-surface is locked, it holds one lock on its parent, released by its own
  // last unlock.
  EXPECT_EQ(parent->lockCount, 1);
  // With a parent stride of 740 the offset is 50 * 740 + 50 = 37050 bytes.
  EXPECT_EQ(sub->pixels, parent->pixels + 50 * parent->stride + 50);
  EXPECT_EQ(sub->stride, parent->stride);
  UnlockSurface(sub);
  EXPECT_EQ(parent->lockCount, 1);
  UnlockSurface(sub);
  EXPECT_EQ(parent->lockCount, 0);
  EXPECT_EQ(parent->pixels, nullptr);
  EXPECT_EQ(sub->GetPixelFormat(nullptr), false);
  delete sub;
  delete parent;
}

TEST(GFXSurface, PaletteAdoptOrCopyRange) {
  GFXMemSurface* s = GFXMemSurface::CreateWithBitmap(4, 4, 8);
  GFXPalette own, other;
  for (int i = 0; i < 256; ++i) other.entries[i] = GFXPaletteEntry{uint8_t(i), 1, 2, 0};
  // This call makes the surface point at the caller's palette; the partial ranges below are copied
  // into that same palette, so `own` itself changes.
  s->SetPalette(&own, 0, 256, 0);
  EXPECT_EQ(s->palette, &own);
  s->SetPalette(&other, 16, 16, 0);
  EXPECT_EQ(s->palette, &own);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(own.entries[i].red, (i >= 16 && i < 32) ? i : 0) << i;
  // 250 + 50 would run to 300, so just entries 250 to 255 are written.
  s->SetPalette(&other, 250, 50, 0);  // clamped to the last entry
  EXPECT_EQ(own.entries[255].red, 255);
  delete s;
}

TEST(GFXSurface, RingPrimaryAndClassTables) {
  GFXMemSurface* a = GFXMemSurface::CreateWithBitmap(4, 4, 8);
  GFXMemSurface* b = GFXMemSurface::CreateWithBitmap(4, 4, 8);
  EXPECT_EQ(GFXSurface::FindRingPrimary(a), nullptr);  // a memory surface alone
  a->next = b;
  b->next = a;
  a->ringSize = b->ringSize = 2;
  a->isPrimary = 1;
  EXPECT_EQ(GFXSurface::FindRingPrimary(b), a);
  // The links still lead to `a`, but a ring size of zero ends the search before they are followed.
  b->ringSize = 0;
  EXPECT_EQ(GFXSurface::FindRingPrimary(b), nullptr);

  // The class-wide table changes surfaces that already exist.
  EXPECT_EQ(a->GetDrawTable(), &DirectDrawTable);
  // The setter returns the table it replaces, which lets a caller restore it.
  EXPECT_EQ(GFXMemSurface::SetDrawTable(&MaskedDrawTable), &DirectDrawTable);
  EXPECT_EQ(a->GetDrawTable(), &MaskedDrawTable);
  ResetScreenBufferForTest();
  EXPECT_EQ(b->GetDrawTable(), &DirectDrawTable);
  delete a;
  delete b;
}

TEST(GFXSurface, ScanlineBufferAllocation) {
  ASSERT_EQ(AllocScanlineBuffer(960), 1);
  const ScanlineBuffer& b = ScreenBuffer().scanlines;
  EXPECT_EQ(b.capacity, 960);
  EXPECT_EQ(b.spareCount, 960);
  // All 960 records start out spare, and the next one to hand out is the last index.
  EXPECT_EQ(b.nextSpare, 959);
  EXPECT_EQ(b.firstRecord, kNoRecord);
  EXPECT_NE(b.records, nullptr);
  FreeScanlineBuffer();
  EXPECT_EQ(ScreenBuffer().scanlines.records, nullptr);
  FreeScanlineBuffer();  // absent: nothing happens
  EXPECT_EQ(AllocScanlineBuffer(-1), 0);
  EXPECT_EQ(ScreenBuffer().scanlines.records, nullptr);
}

TEST(GFXSurface, MemorySurfaceBlitCopiesFromAnotherSurfaceUnmasked) {
  GFXMemSurface* src = GFXMemSurface::CreateWithBitmap(8, 8, 8);
  GFXMemSurface* dst = GFXMemSurface::CreateWithBitmap(8, 8, 8);
  LockSurface(src);
  // Each source pixel holds 8 * y + x, so a copied value tells where it came from: (2, 3) holds
  // 26.
  for (int i = 0; i < 64; ++i) src->pixels[(i / 8) * src->stride + i % 8] = uint8_t(i);
  UnlockSurface(src);
  LockSurface(dst);
  ClearSurface(dst, 0);
  ColorSpanList empty(8, 4);  // no runs at all: a masked draw would show nothing
  dst->spanList = &empty;
  dst->flags |= kSurfaceMasked;
  // Blit includes the right and bottom edges, unlike the sub-surface rectangle: this copies 3 by 2
  // pixels, so source (4, 4) lands on (3, 2) and column 4 stays 0.
  const ScreenRect r{2, 3, 4, 4};
  const IntPoint p{1, 1};
  dst->Blit(src, &r, &p);
  EXPECT_EQ(dst->flags & kSurfaceMasked, kSurfaceMasked);  // restored after the call
  EXPECT_EQ(src->lockCount, 0);
  EXPECT_EQ(dst->pixels[1 * dst->stride + 1], 3 * 8 + 2);
  EXPECT_EQ(dst->pixels[2 * dst->stride + 3], 4 * 8 + 4);
  EXPECT_EQ(dst->pixels[2 * dst->stride + 4], 0);

  // A sub-surface's blit lands at its offset in the parent.
  GFXSubSurface* sub = nullptr;
  const ScreenRect sr{3, 2, 8, 8};
  ASSERT_EQ(GFXSubSurface::Create(&sub, dst, &sr), 1);
  dst->flags &= ~kSurfaceMasked;
  const IntPoint origin{0, 0};
  sub->Blit(src, &r, &origin);
  // This pixel held 36 after the first blit; 26 shows that the sub-surface's origin maps to (3,
  // 2).
  EXPECT_EQ(dst->pixels[2 * dst->stride + 3], 3 * 8 + 2);
  delete sub;
  UnlockSurface(dst);
  delete src;
  delete dst;
}

TEST(GFXSurface, StaticColoursOnlyInEightBitModes) {
  GFXPalette p;
  for (auto& e : p.entries) e = GFXPaletteEntry{1, 2, 3, 4};
  ScreenBuffer().modeBitsPerPixel = 16;
  ApplyStaticColorsForDisplay(&p);
  EXPECT_EQ(p.entries[0].red, 1);
  ScreenBuffer().modeBitsPerPixel = 8;
  ApplyStaticColorsForDisplay(&p);
  for (int i = 0; i < 256; ++i) {
    const bool fixed = i < 10 || i >= 246;
    // The table's 20 colours fill both ends of the palette: 246 takes colour 10 and 255 takes
    // colour 19. Flags keep the caller's value.
    const RGBEntry want = fixed ? kStaticColors[i < 10 ? i : i - 236] : RGBEntry{1, 2, 3};
    EXPECT_EQ(p.entries[i].red, want.r) << i;
    EXPECT_EQ(p.entries[i].green, want.g) << i;
    EXPECT_EQ(p.entries[i].blue, want.b) << i;
    EXPECT_EQ(p.entries[i].flags, 4) << i;
  }
  ResetScreenBufferForTest();
}

}  // namespace
