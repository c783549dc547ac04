// A shape: the root part list of a shape file (".dts", or ".dt2"), with its animation sequences
// and the material list its faces index into.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render3d/shapes/part.h"

class GFXPalette;
class QVMaterialList;

constexpr uint32_t kShapeTag = MakeClassTag(kShapeLibrary, 101);
// The older chunk without a version word: its parts are stored in the integer form.
constexpr uint32_t kShapeOldTag = MakeClassTag(kShapeLibrary, 100);

class QVShape : public QVPartList {
 public:
  QVShape() noexcept {}
  ~QVShape() override;

  // A code of 8 tests the shape's sphere first; 1 draws nothing. The shape's material list is
  // the render context's while it draws, and the surface's clipping is off unless a side plane
  // is crossed.
  void Render(int32_t clip) override;
  // The shape's own box only; RenderAllBounds draws every part's.
  void RenderBounds(int32_t clip) override;
  void RenderAllBounds(int32_t clip);
  // The shape itself, then its children.
  int32_t Collect(CollectList& list) override;

  uint32_t GetClassTag() override { return kShapeTag; }
  // Without the version word.
  int32_t GetStoredSize() override;
  bool HasVersionWord() override { return true; }
  int32_t GetMemorySize() override;
  // Refuses a negative sequence count or more sequences than the chunk holds.
  bool Read(StreamIO& stream, void* argument) override;
  // Always version 1, the version word first.
  void Write(StreamIO& stream, void* argument) override;
  // The body in a version without its word (the old chunk's form).
  void WriteUnversioned(StreamIO& stream, int32_t version);
  using QVPartList::Dump;
  void Dump(int32_t level, int32_t indent) override;

  // The factories: 20:101 reads its version word and uses it for everything below; 20:100 is
  // version 0.
  static ClassItem* ReadVersioned(StreamIO& stream, void* argument);
  static ClassItem* ReadOld(StreamIO& stream, void* argument);

  int32_t fnSequences = 0;
  int32_t* sequenceLengths = nullptr;  // owned (see PartArrayBlock)
  QVMaterialList* materialList = nullptr;
  int32_t ownsMaterialList = 0;

 private:
  PartArrayBlock arrays_;
  // Tests the sphere for code 8; false when nothing is to be drawn.
  bool Visible(int32_t* clip) const;
  template <class Fn>
  void WithDrawingState(int32_t clip, Fn draw);
};

// Loads a shape by file name outside the resource cache, the name's folder the search folder
// meanwhile: a name without '.' is tried as ".dt2", then ".dts"; one with '.' once as it is.
// Its bounds are computed and the ".dml" beside it becomes its own material list, bound with
// the palette (none found: no list). Null when no shape could be read.
QVShape* LoadShapeFile(const char* name, const GFXPalette* palette);

// The ".dts" bytes of a shape: its 20:101 chunk, or with oldForm a 20:100 chunk (no version
// word; every part below in the integer form of version 0, BSP parts keeping their own). Empty
// when the tree cannot be stored.
std::vector<uint8_t> StoreShapeFile(QVShape& shape, bool oldForm);
// A shape from ".dts" bytes (either tag), or null.
QVShape* ParseShapeFile(const uint8_t* bytes, size_t size);
