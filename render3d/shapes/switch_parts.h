// Parts that choose what of their children is drawn: the BSP part orders them back to front by
// planes, the detail part draws one by its size on the screen, the cell-animation part the
// child of the current frame; the null part draws nothing (an id, a sphere, a place).
#pragma once
#include <cstdint>

#include "render3d/shapes/part.h"
#include "render3d/shapes/part_record.h"

constexpr uint32_t kBspPartOldTag = MakeClassTag(kShapeLibrary, 70);
constexpr uint32_t kBspPartTag = MakeClassTag(kShapeLibrary, 71);
constexpr uint32_t kCellAnimPartTag = MakeClassTag(kShapeLibrary, 81);
constexpr uint32_t kDetailPartTag = MakeClassTag(kShapeLibrary, 90);
constexpr uint32_t kNullPartTag = MakeClassTag(kShapeLibrary, 120);

// A node reference: bit 31 nothing; bit 30 a child (its index in the low 30 bits); else a node.
constexpr int32_t kBspChild = 0x40000000;
constexpr int32_t kBspNone = INT32_MIN;
// More nodes than any shape has; a part with more is refused.
constexpr int32_t kMaxBspNodes = 4096;

struct BspNode {
  float normal[3] = {};
  float coefficient = 0.0f;  // the plane: normal . p = coefficient
  int32_t front = kBspNone;
  int32_t back = kBspNone;
};

class QVBSPPart : public QVPartList {
 public:
  QVBSPPart() noexcept {}
  ~QVBSPPart() override;
  // The walk from node 0: the side of the camera decides, back first when it is on or in front
  // of the plane.
  void Render(int32_t clip) override;
  uint32_t GetClassTag() override { return kBspPartTag; }
  bool HasVersionWord() override { return true; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // Refuses references outside the children or nodes, node transforms outside -1..49, and
  // nodes that lead back to themselves.
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  using QVPartList::Dump;
  void Dump(int32_t level, int32_t indent) override;

  // 20:71 reads its version word and hands it down; 20:70 is version 0.
  static ClassItem* ReadVersioned(StreamIO& stream, void* argument);
  static ClassItem* ReadOld(StreamIO& stream, void* argument);

  int32_t nodeCount = 0;
  BspNode* nodes = nullptr;           // owned (see PartArrayBlock)
  int32_t* nodeTransforms = nullptr;  // owned; -1 or a part transform index

 private:
  PartArrayBlock arrays_;
  void Draw(int32_t reference, int32_t clip);
  bool ReadBsp(StreamIO& stream, int32_t version);
};

class QVDetailPart : public QVPartList {
 public:
  QVDetailPart() noexcept {}
  ~QVDetailPart() override;
  void Render(int32_t clip) override;
  int32_t Collect(CollectList& list) override;
  // The child Render would draw now (-1 without children or camera).
  int32_t SelectedChild() const;
  uint32_t GetClassTag() override { return kDetailPartTag; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  using QVPartList::Dump;
  void Dump(int32_t level, int32_t indent) override;

  float* fpSizeList = nullptr;  // owned (see PartArrayBlock), one per child, ascending

 private:
  PartArrayBlock arrays_;
};

class QVCellAnimPart : public QVPartList {
 public:
  QVCellAnimPart() noexcept {}
  ~QVCellAnimPart() override;
  void Render(int32_t clip) override;
  void RenderBounds(int32_t clip) override;
  int32_t Collect(CollectList& list) override;
  // Installs a copy of the cells.
  void SetCells(int32_t count, const int32_t* cells);
  // The child of the current frame of the driving sequence; -1 when the frame has no cell.
  int32_t CurrentChild() const;
  uint32_t GetClassTag() override { return kCellAnimPartTag; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // Refuses cells that name no child.
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  using QVPartList::Dump;
  void Dump(int32_t level, int32_t indent) override;

  int32_t animSequence = 0;
  int32_t cellCount = 0;
  int32_t* cells = nullptr;  // owned (see PartArrayBlock)

 private:
  PartArrayBlock arrays_;
};

class QVNullPart : public QVPartBase {
 public:
  QVNullPart() noexcept {}
  void Render(int32_t) override {}
  void RemapMaterials(const int32_t*) override {}
  uint32_t GetClassTag() override { return kNullPartTag; }
  int32_t GetMemorySize() override { return static_cast<int32_t>(sizeof(QVNullPart)); }
  using QVPartBase::Dump;
  void Dump(int32_t level, int32_t indent) override { ClassItem::Dump(indent); }
  // QVPartBase::ReadBody, inline in the class's body reader (most parts of a shape are null
  // parts).
  static BodyRead ReadBody(const uint8_t* body, int32_t size, void* argument, QVNullPart& part) {
    return ReadPartRecordBody(body, size, argument, part);
  }
};

// The frames a shape instance publishes while its shape draws, one per sequence of the shape;
// the cell-animation parts read them. Null (none published) reads as frame 0 of every sequence.
void PublishSequenceFrames(const int32_t* frames, int32_t count);
// The library-wide detail settings: a scale of the projected size and top levels left out
// (1 and 0; nothing in the program changes them).
struct DetailSettings {
  float scale = 1.0f;
  int32_t levelsLeftOut = 0;
};
DetailSettings& Detail();
// Frames none, detail settings back to 1 and 0 (tests).
void ResetSwitchPartsForTest();
