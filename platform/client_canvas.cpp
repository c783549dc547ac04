#include "platform/client_canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/png_image.h"

namespace platform {

namespace {

// Two pixels per 64-bit store: the left one from the low table, zero-extended, or-ed with the
// right one from the high table, which holds each entry in the upper half. The indices come two
// at a time out of the low and high byte registers, so a pixel costs about three instructions,
// fewer than any form the compiler finds for it; hence the assembly. A block is 32 pixels in
// four words (rax, rbx, rcx, rdx) worked side by side as four independent chains; the high
// bytes go through esi and edi, which is all a high-byte move can write besides the words.
static_assert(offsetof(ColourTables, high) == 1024, "the kernel addresses the high table at +1024");
#define VOREL_PAIR(word, hi, lo, off)              \
  "movzbl %%" word "l, %%" lo "d\n\t"              \
  "movzbl %%" word "h, %%e" hi "\n\t"              \
  "movl (%[t],%%" lo ",4), %%" lo "d\n\t"          \
  "orq 1024(%[t],%%r" hi ",8), %%" lo "\n\t"       \
  "movq %%" lo ", " off "(%[d])\n\t"
#define VOREL_SHIFT "shrq $16, %%rax\n\tshrq $16, %%rbx\n\tshrq $16, %%rcx\n\tshrq $16, %%rdx\n\t"
#define VOREL_BLOCK32                                                                           \
  VOREL_PAIR("a", "si", "r8", "0") VOREL_PAIR("b", "di", "r9", "32")                            \
  VOREL_PAIR("c", "si", "r8", "64") VOREL_PAIR("d", "di", "r9", "96") VOREL_SHIFT               \
  VOREL_PAIR("a", "si", "r8", "8") VOREL_PAIR("b", "di", "r9", "40")                            \
  VOREL_PAIR("c", "si", "r8", "72") VOREL_PAIR("d", "di", "r9", "104") VOREL_SHIFT              \
  VOREL_PAIR("a", "si", "r8", "16") VOREL_PAIR("b", "di", "r9", "48")                           \
  VOREL_PAIR("c", "si", "r8", "80") VOREL_PAIR("d", "di", "r9", "112") VOREL_SHIFT              \
  VOREL_PAIR("a", "si", "r8", "24") VOREL_PAIR("b", "di", "r9", "56")                           \
  VOREL_PAIR("c", "si", "r8", "88") VOREL_PAIR("d", "di", "r9", "120")
#define VOREL_LOAD32 "movq (%[s]), %%rax\n\tmovq 8(%[s]), %%rbx\n\tmovq 16(%[s]), %%rcx\n\tmovq 24(%[s]), %%rdx\n\t"

// `blocks` (> 0) runs of 32 pixels; `keep` gets the indices when not null.
inline void ConvertBlocks(const uint8_t* s, uint32_t* d, int64_t blocks, const ColourTables* tables, uint8_t* keep) {
  uint64_t a, b, c, e;
  if (keep != nullptr) {
    __asm__ volatile(
        "1:\n\t" VOREL_LOAD32
        "movq %%rax, (%[k])\n\tmovq %%rbx, 8(%[k])\n\tmovq %%rcx, 16(%[k])\n\tmovq %%rdx, 24(%[k])\n\t"
        VOREL_BLOCK32
        "addq $32, %[s]\n\t"
        "addq $32, %[k]\n\t"
        "addq $128, %[d]\n\t"
        "decq %[n]\n\t"
        "jnz 1b\n\t"
        : [s] "+r"(s), [d] "+r"(d), [k] "+r"(keep), [n] "+r"(blocks), "=&a"(a), "=&b"(b), "=&c"(c), "=&d"(e)
        : [t] "r"(tables)
        : "rsi", "rdi", "r8", "r9", "memory", "cc");
  } else {
    __asm__ volatile(
        "1:\n\t" VOREL_LOAD32
        VOREL_BLOCK32
        "addq $32, %[s]\n\t"
        "addq $128, %[d]\n\t"
        "decq %[n]\n\t"
        "jnz 1b\n\t"
        : [s] "+r"(s), [d] "+r"(d), [n] "+r"(blocks), "=&a"(a), "=&b"(b), "=&c"(c), "=&d"(e)
        : [t] "r"(tables)
        : "rsi", "rdi", "r8", "r9", "memory", "cc");
  }
}
#undef VOREL_LOAD32
#undef VOREL_BLOCK32
#undef VOREL_SHIFT
#undef VOREL_PAIR

// One row through the colour tables; `keep` (if not null) gets the indices as they were
// converted.
inline void ConvertRow(const uint8_t* __restrict s, uint32_t* __restrict d, int32_t cols,
                       const ColourTables& tables, uint8_t* __restrict keep = nullptr) {
  const uint32_t* table = tables.low;
  int32_t x = 0;
  // One pixel first when that puts the 64-bit stores on 8-byte boundaries.
  if (cols > 0 && (reinterpret_cast<uintptr_t>(d) & 7) != 0) {
    if (keep != nullptr) keep[0] = s[0];
    d[0] = table[s[0]];
    x = 1;
  }
  const int64_t blocks = (cols - x) / 32;
  if (blocks > 0) {
    ConvertBlocks(s + x, d + x, blocks, &tables, keep != nullptr ? keep + x : nullptr);
    x += static_cast<int32_t>(blocks * 32);
  }
  for (; x < cols; ++x) {
    if (keep != nullptr) keep[x] = s[x];
    d[x] = table[s[x]];
  }
}

}  // namespace

void ClientCanvas::Resize(int32_t width, int32_t height) {
  width = std::max<int32_t>(width, 0);
  height = std::max<int32_t>(height, 0);
  if (pixels_ == nullptr || width != width_ || height != height_) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    pixels_.reset(new uint32_t[n]);
    shown_.reset(static_cast<uint8_t*>(std::calloc(n > 0 ? n : 1, 1)));
    if (shown_ == nullptr) throw std::bad_alloc();
    width_ = width;
    height_ = height;
  }
  Clear();
}

void ClientCanvas::Clear() {
  blank_ = true;
  shownValid_ = false;
  stale_ = false;
  drawn_ = kEmptyRect;
}

void ClientCanvas::Fill() const {
  if (!blank_) return;
  blank_ = false;
  std::fill_n(pixels_.get(), static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xff000000u);
}

bool ClientCanvas::UpdateTable(const uint8_t* palette) {
  if (tableBuilds_ > 0 && std::memcmp(palette, tableSource_, sizeof tableSource_) == 0) return false;
  std::memcpy(tableSource_, palette, sizeof tableSource_);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 4 * i;
    tables_.low[i] = 0xff000000u | uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
    tables_.high[i] = uint64_t{tables_.low[i]} << 32;
  }
  ++tableBuilds_;
  return true;
}

void ClientCanvas::Rebuild() const {
  Fill();
  stale_ = false;
  if (drawn_.Empty()) return;
  const int32_t cols = drawn_.right - drawn_.left + 1;
  for (int32_t y = drawn_.top; y <= drawn_.bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(drawn_.left);
    ConvertRow(shown_.get() + at, pixels_.get() + at, cols, tables_);
  }
}

ScreenRect ClientCanvas::Draw(const IndexedFrame& frame, int32_t originX, int32_t originY, const ScreenRect* rect,
                              PictureTarget* target) {
  ScreenRect out = kEmptyRect;
  if (frame.pixels == nullptr || frame.palette == nullptr || frame.width <= 0 || frame.height <= 0) return out;
  ScreenRect src{0, 0, frame.width - 1, frame.height - 1};
  if (rect != nullptr) {
    src.left = std::max(src.left, rect->left);
    src.top = std::max(src.top, rect->top);
    src.right = std::min(src.right, rect->right);
    src.bottom = std::min(src.bottom, rect->bottom);
  }
  // Destination of the source rectangle, clipped to the canvas (64-bit against huge origins).
  int64_t dl = int64_t{originX} + src.left, dt = int64_t{originY} + src.top;
  int64_t dr = int64_t{originX} + src.right, db = int64_t{originY} + src.bottom;
  dl = std::max<int64_t>(dl, 0);
  dt = std::max<int64_t>(dt, 0);
  dr = std::min<int64_t>(dr, width_ - 1);
  db = std::min<int64_t>(db, height_ - 1);
  if (src.Empty() || dr < dl || db < dt) return out;

  // New colours change rows outside the rectangle too: those cannot be skipped later.
  if (UpdateTable(frame.palette)) shownValid_ = false;
  const bool mayskip = shownValid_;
  const int32_t cols = static_cast<int32_t>(dr - dl + 1);
  const int32_t sx = static_cast<int32_t>(dl - originX);
  const size_t canvasWidth = static_cast<size_t>(width_);
  auto source = [&](int64_t y) {
    return frame.pixels + static_cast<std::ptrdiff_t>(y - originY) * frame.stride + sx;
  };
  auto shownRow = [&](int64_t y) {
    return shown_.get() + static_cast<size_t>(y) * canvasWidth + static_cast<size_t>(dl);
  };

  // The changed band: rows outside it hold what is shown already.
  int64_t first = dt, last = db;
  if (mayskip) {
    while (first <= db && std::memcmp(source(first), shownRow(first), static_cast<size_t>(cols)) == 0) ++first;
    if (first > db) return out;
    while (last > first && std::memcmp(source(last), shownRow(last), static_cast<size_t>(cols)) == 0) --last;
  }
  // Only a canvas shown whole can be compared against: a part of it may still be black.
  if (!shownValid_ && dl == 0 && dt == 0 && dr == width_ - 1 && db == height_ - 1) shownValid_ = true;

  out.left = static_cast<int32_t>(dl);
  out.top = static_cast<int32_t>(first);
  out.right = static_cast<int32_t>(dr);
  out.bottom = static_cast<int32_t>(last);
  if (drawn_.Empty()) {
    drawn_ = out;
  } else {
    drawn_.left = std::min(drawn_.left, out.left);
    drawn_.top = std::min(drawn_.top, out.top);
    drawn_.right = std::max(drawn_.right, out.right);
    drawn_.bottom = std::max(drawn_.bottom, out.bottom);
  }

  uint32_t* dst = nullptr;
  int32_t pitch = 0;
  if (target != nullptr) dst = target->Lock(out, &pitch);
  if (dst != nullptr) {
    for (int64_t y = first; y <= last; ++y, dst += pitch) ConvertRow(source(y), dst, cols, tables_, shownRow(y));
    target->Unlock();
    // With new colours every drawn pixel would change; the rebuild then covers them all.
    stale_ = true;
  } else {
    if (stale_) Rebuild();
    // A frame over the whole of a blank canvas writes every pixel: no black first.
    if (first == 0 && last == height_ - 1 && dl == 0 && dr == width_ - 1) blank_ = false;
    Fill();
    for (int64_t y = first; y <= last; ++y)
      ConvertRow(source(y), pixels_.get() + static_cast<size_t>(y) * canvasWidth + static_cast<size_t>(dl), cols,
                 tables_, shownRow(y));
  }
  return out;
}

void ClientCanvas::BeforeRgb() {
  Fill();
  if (stale_) Rebuild();
  drawn_ = kEmptyRect;
  shownValid_ = false;
}

uint32_t* ClientCanvas::RgbArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* stride) {
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t{x} + width > width_ || int64_t{y} + height > height_)
    return nullptr;
  BeforeRgb();
  *stride = width_;
  return pixels_.get() + static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
}

ScreenRect ClientCanvas::DrawRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x,
                                 int32_t y) {
  if (pixels == nullptr || width <= 0 || height <= 0 || stride < width) return kEmptyRect;
  const int64_t dl = std::max<int64_t>(x, 0), dt = std::max<int64_t>(y, 0);
  const int64_t dr = std::min<int64_t>(int64_t{x} + width - 1, width_ - 1);
  const int64_t db = std::min<int64_t>(int64_t{y} + height - 1, height_ - 1);
  if (dr < dl || db < dt) return kEmptyRect;
  BeforeRgb();
  for (int64_t row = dt; row <= db; ++row) {
    const uint32_t* s = pixels + static_cast<std::ptrdiff_t>(row - y) * stride + (dl - x);
    uint32_t* d = pixels_.get() + static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(dl);
    for (int64_t i = 0; i <= dr - dl; ++i) d[i] = s[i] | 0xff000000u;
  }
  return ScreenRect{static_cast<int32_t>(dl), static_cast<int32_t>(dt), static_cast<int32_t>(dr), static_cast<int32_t>(db)};
}

bool ClientCanvas::WritePng(const char* path, std::string* error) const {
  RgbImage image;
  image.width = width_;
  image.height = height_;
  const uint32_t* p = pixels();
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  image.rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    image.rgb[3 * i + 0] = static_cast<uint8_t>(p[i] >> 16);
    image.rgb[3 * i + 1] = static_cast<uint8_t>(p[i] >> 8);
    image.rgb[3 * i + 2] = static_cast<uint8_t>(p[i]);
  }
  return platform::WritePng(path, image, error);
}

}  // namespace platform
