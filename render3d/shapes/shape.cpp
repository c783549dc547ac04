/*
 * Reads, draws, stores and frees shapes. Both chunk forms enter through a static reader that
 * settles the version and hands it to Read, and LoadShapeFile then adds the bounds and the
 * material list. Each drawing method settles the clip code in Visible and draws inside
 * WithDrawingState, which lends the current context the shape's materials and a clip setting and
 * takes both back. Storing works from the size methods: StoreShapeFile sizes a buffer by the chunk
 * size and writes the tree into it.
 */
#include "render3d/shapes/shape.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "gfx/gfx_surface.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/stored_words.h"

namespace {

// The version travels by address as Read's argument, so it must outlive that call only. A shape
// whose reading fails is deleted here, and its destructor frees what was already read.
ClassItem* MakeShape(StreamIO& s, int32_t version) {
  auto* shape = new (std::nothrow) QVShape();
  if (!shape) return nullptr;
  if (!shape->Read(s, &version)) {
    delete shape;
    return nullptr;
  }
  return shape;
}

}  // namespace

QVShape::~QVShape() {
  FreePartArray(sequenceLengths, arrays_);
  if (ownsMaterialList && materialList) {
    // Its textures were bound when it was loaded.
    materialList->UnbindAll();
    delete materialList;
  }
}

bool QVShape::Visible(int32_t* clip) const {
  // The answer is written back through the pointer, so the parts below receive the tested code. A
  // caller that passes another code has already decided and no sphere is tested. Without a camera
  // the shape counts as outside.
  if (*clip == kClipUntested) {
    const QVCamera* camera = CurrentCamera();
    *clip = camera ? camera->SphereVisibility(fCenter, fRadius) : kClipOutside;
  }
  return *clip != kClipOutside;
}

// Draw runs between saving and restoring. The list is put back to the one found, not to null, so a
// shape drawn inside another one's drawing leaves the outer one's materials in force. Without a
// context draw still runs.
template <class Fn>
void QVShape::WithDrawingState(int32_t clip, Fn draw) {
  RenderContext* rc = RenderContext::Current();
  QVMaterialList* previous = rc ? rc->materialList : nullptr;
  if (rc && materialList) rc->materialList = materialList;
  GFXSurface* surface = rc ? rc->surface : nullptr;
  // Only the clip bit is saved. After draw it alone is put back, so changes that drawing made to
  // other surface flags survive.
  const uint32_t savedClip = surface ? surface->flags & kSurfaceClip : 0;
  // Wholly within the side planes: nothing on the screen needs clipping.
  if (surface && !(clip & kClipCrossesSide)) surface->flags &= ~kSurfaceClip;
  draw();
  if (surface) surface->flags = (surface->flags & ~kSurfaceClip) | savedClip;
  if (rc) rc->materialList = previous;
}

void QVShape::Render(int32_t clip) {
  if (!Visible(&clip)) return;
  WithDrawingState(clip, [&] { QVPartList::Render(clip); });
}

void QVShape::RenderBounds(int32_t clip) {
  if (!Visible(&clip)) return;
  WithDrawingState(clip, [&] { QVPartBase::RenderBounds(clip); });
}

void QVShape::RenderAllBounds(int32_t clip) {
  if (!Visible(&clip)) return;
  WithDrawingState(clip, [&] {
    // The qualified names matter: an unqualified RenderBounds would come back to the shape's own
    // override, which draws its box alone and not the parts'.
    QVPartBase::RenderBounds(clip);
    QVPartList::RenderBounds(clip);
  });
}

// The shape must come first: QVShapeInstance::Collide takes entry 0 for the whole shape and the
// entries after it for the parts.
int32_t QVShape::Collect(CollectList& list) {
  const int32_t self = QVPartBase::Collect(list);
  return self + QVPartList::Collect(list);
}

// A list size of 0 means it cannot be stored and is passed on. The sequences add a count word and
// one word each, so 3 sequences add 16 bytes. The sum is made in 64 bits, and one too large for
// the result also gives 0.
int32_t QVShape::GetStoredSize() {
  const int32_t list = ListStoredSize();
  if (list == 0) return 0;
  const int64_t n = int64_t{list} + 4 * int64_t{fnSequences} + 4;
  return n > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(n);
}

int32_t QVShape::GetMemorySize() {
  // Swaps the list object's size for the shape's and adds 12 bytes a sequence, 24 for two. Too
  // large a sum is held at the maximum, not turned into 0 as in GetStoredSize.
  const int64_t n = int64_t{QVPartList::GetMemorySize()} - static_cast<int64_t>(sizeof(QVPartList)) +
                    static_cast<int64_t>(sizeof(QVShape)) + int64_t{fnSequences} * (4 + 8);
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

bool QVShape::Read(StreamIO& s, void* argument) {
  if (!ReadListBody(s, argument)) return false;
  int32_t count = 0;
  if (!ReadStoredWord(s, &count)) return false;
  const ChunkFrame* frame = CurrentChunkFrame();
  // The bytes left in the chunk bound the count before anything is allocated: 10 bytes left allow
  // 2 sequences. Without a chunk frame the room is 0, so only an empty sequence table passes.
  const int64_t room = frame ? int64_t{frame->end} - ChunkStreamPosition(s) : 0;
  if (count < 0 || count > room / 4) return false;
  FreePartArray(sequenceLengths, arrays_);
  // Zeroed before the new array is read, so a failed read leaves no count that would send Dump or
  // the writer through a missing array.
  fnSequences = 0;
  if (!ReadStoredWordArray(s, count, &sequenceLengths, &arrays_)) return false;
  fnSequences = count;
  return true;
}

// The word and the body's version must agree, because ReadVersioned hands the word to Read for
// everything below.
void QVShape::Write(StreamIO& s, void*) {
  WriteStoredWord(s, 1);
  WriteUnversioned(s, 1);
}

// The order is the one Read expects: list body, sequence count, then the lengths.
void QVShape::WriteUnversioned(StreamIO& s, int32_t version) {
  WriteListBody(s, &version);
  WriteStoredWord(s, fnSequences);
  for (int32_t i = 0; i < fnSequences; ++i) WriteStoredWord(s, sequenceLengths[i]);
}

namespace {
// The old chunk of a shape: the same body in the integer form, without the version word.
class OldShapeChunk : public ClassItem {
 public:
  explicit OldShapeChunk(QVShape& shape) : shape_(shape) {}
  uint32_t GetClassTag() override { return kShapeOldTag; }
  int32_t GetStoredSize() override { return shape_.GetStoredSize(); }
  int32_t GetMemorySize() override { return shape_.GetMemorySize(); }
  // The wrapper exists for storing only; reading a 20:100 chunk makes a QVShape through ReadOld.
  bool Read(StreamIO&, void*) override { return false; }
  void Write(StreamIO& s, void*) override { shape_.WriteUnversioned(s, 0); }

 private:
  QVShape& shape_;
};
}  // namespace

std::vector<uint8_t> StoreShapeFile(QVShape& shape, bool oldForm) {
  OldShapeChunk old(shape);
  ClassItem& chunk = oldForm ? static_cast<ClassItem&>(old) : static_cast<ClassItem&>(shape);
  const int32_t size = chunk.GetChunkSize();
  if (size <= 0) return {};
  // The buffer is four bytes longer than the chunk size; the resize at the end cuts it to what was
  // really written.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 4);
  MemRWStream m(static_cast<int32_t>(bytes.size()), bytes.data());
  StoreClassItem(&chunk, m, nullptr);
  if (m.GetStatus() != StreamStatus::Ok) return {};
  bytes.resize(static_cast<size_t>(m.GetPosition()));
  return bytes;
}

QVShape* ParseShapeFile(const uint8_t* bytes, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  MemRWStream m(static_cast<int32_t>(size), const_cast<uint8_t*>(bytes));
  int32_t version = 0;
  ClassItem* item = LoadClassItem(m, &version);
  // One tag is enough for both forms, since ReadOld also makes a QVShape and that reports
  // kShapeTag. Another class of item is deleted, not returned.
  if (item && item->GetClassTag() == kShapeTag) return static_cast<QVShape*>(item);
  delete item;
  return nullptr;
}

void QVShape::Dump(int32_t level, int32_t indent) {
  ClassItem::Dump(indent);
  if (level == 0) return;
  std::printf("%*cfnSequences: %3d\n", static_cast<int>(indent), ' ', static_cast<int>(fnSequences));
  std::printf("%*cSequence Lengths:\n", static_cast<int>(indent), ' ');
  for (int32_t i = 0; i < fnSequences; ++i)
    std::printf("%*c%3d\n", static_cast<int>(indent + 1), ' ', static_cast<int>(sequenceLengths[i]));
  DumpList(level - 1, indent + 1);
}

ClassItem* QVShape::ReadVersioned(StreamIO& s, void*) {
  int32_t version = 0;
  if (!ReadStoredWord(s, &version)) return nullptr;
  return MakeShape(s, version);
}

ClassItem* QVShape::ReadOld(StreamIO& s, void*) { return MakeShape(s, 0); }

QVShape* LoadShapeFile(const char* name, const GFXPalette* palette) {
  // The name's folder stays the search folder until Restore, so the material list is looked for
  // beside the shape.
  SearchDirScope scope(name);
  std::string file = scope.FilePart();
  QVShape* shape = nullptr;
  {
    SearchedFile f;
    if (file.find('.') == std::string::npos) {
      f = OpenSearchedFile((file + ".dt2").c_str());
      if (!f) f = OpenSearchedFile((file + ".dts").c_str());
    } else {
      f = OpenSearchedFile(file.c_str());
    }
    if (f) {
      int32_t version = 0;
      ClassItem* item = LoadClassItem(*f.stream(), &version);
      if (item && item->GetClassTag() == kShapeTag)
        shape = static_cast<QVShape*>(item);
      else
        delete item;
    }
  }
  if (shape) {
    shape->ComputeBounds();
    // The name up to its first dot gives the list's name: both "tank" and "tank.dts" lead to
    // "tank.dml".
    const std::string list = file.substr(0, file.find('.')) + ".dml";
    if (QVMaterialList* materials = LoadMaterialListFile(list.c_str(), palette, true)) {
      shape->materialList = materials;
      // Hands the list to the shape, whose destructor then unbinds and deletes it. A list set
      // without this mark stays its owner's.
      shape->ownsMaterialList = 1;
    }
  }
  scope.Restore();
  return shape;
}
