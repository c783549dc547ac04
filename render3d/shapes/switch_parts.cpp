/*
 * Decides while drawing which children of a part list are drawn and in what order: by the camera's
 * side of stored planes, by projected size, or by a published frame number. Reading does most of
 * the checking: a body whose references name no child or node, or whose nodes form a loop, is
 * refused before it can be drawn. Each Render loads the part's transform first and only then makes
 * its choice. Published frames and detail settings live in one shared state, so the frames must be
 * published before a cell animation is drawn or collected.
 */
#include "render3d/shapes/switch_parts.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "services/state_reset.h"
#include "render3d/math/camera.h"
#include "render3d/math/plane_distance.h"
#include "render3d/shapes/stored_words.h"

namespace {

// The flag tells "nothing published" from "an empty list published": the first plays frame 0 of
// every sequence, the second leaves every sequence without a frame, so nothing is drawn.
struct SwitchState {
  std::vector<int32_t> frames;
  bool published = false;
  DetailSettings detail;
};

// Built on the first call, so it can be used during static initialisation whatever order the files
// are initialised in.
SwitchState& S() {
  static SwitchState s;
  return s;
}

// Size sums are made in 64 bits and capped here, so a large count gives INT32_MAX rather than a
// wrapped negative size.
int32_t Clamp64(int64_t n) {
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

// Version 0 keeps a plane's numbers in 16.16 fixed point.
float PlaneFromStored(int32_t word, int32_t version) {
  // In version 0 the word 32768 is 0.5 and -98304 is -1.5; in other versions the word holds the
  // float's own bits.
  return version != 0 ? std::bit_cast<float>(word) : static_cast<float>(word) * (1.0f / 65536.0f);
}

// The inverse of PlaneFromStored: 0.5 becomes 32768 in version 0. The limits are tested before the
// cast because converting a float that does not fit an int32 is undefined; 2147483647.0f itself
// rounds to 2^31, so >= catches the first value that is too large.
int32_t PlaneToStored(float v, int32_t version) {
  if (version != 0) return std::bit_cast<int32_t>(v);
  const float scaled = v * 65536.0f;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// Truncated toward zero; what no int32 holds stops at its limits, NaN is 0.
int32_t Truncate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Read finds the version through its argument, which here points at the local copy. A part that
// fails to read is deleted together with whatever it had already loaded, so the caller gets a
// complete part or null.
template <class T>
ClassItem* MakeWithVersion(StreamIO& s, int32_t version) {
  T* part = new (std::nothrow) T();
  if (!part) return nullptr;
  if (!part->Read(s, &version)) {
    delete part;
    return nullptr;
  }
  return part;
}

}  // namespace

// --- BSP ---

QVBSPPart::~QVBSPPart() {
  // ReadBsp puts nodeTransforms in the same block as nodes, behind them, so neither pointer may be
  // given to delete[]; the block goes along with each.
  FreePartArray(nodes, arrays_);
  FreePartArray(nodeTransforms, arrays_);
}

void QVBSPPart::Render(int32_t clip) {
  LoadPartTransform(*this);
  if (nodeCount > 0) Draw(0, clip);
}

// Recurses for the farther side and loops for the nearer one. For a plane with normal (0,0,1) and
// coefficient 5, an eye at z = 8 gives side 3, so back is drawn and then front; an eye at z = 2
// gives -3 and the opposite order. It ends only because ReadBsp has refused loops.
void QVBSPPart::Draw(int32_t reference, int32_t clip) {
  const QVCamera* camera = CurrentCamera();
  // Without a camera the eye is the origin, which still gives a definite order.
  const Vector3 eye = camera ? camera->cameraPositionInObject : Vector3{};
  // The second reference of a node continues the walk here rather than recursing.
  while (reference >= 0) {
    // A child ends this branch of the walk: 0x40000003 is child 3. A null child is passed over.
    if (reference & kBspChild) {
      const int32_t child = reference & (kBspChild - 1);
      if (child < fnParts && parts[child]) parts[child]->Render(clip);
      return;
    }
    if (reference >= nodeCount) return;
    const BspNode& n = nodes[reference];
    float side;
    // A node with transform -1, or whose entry is null, has its plane taken in the part's own
    // frame.
    const Transform3* frame = nodeTransforms[reference] >= 0 ? PartTransformEntry(nodeTransforms[reference]) : nullptr;
    if (frame) {
      const float plane[4] = {n.normal[0], n.normal[1], n.normal[2], n.coefficient};
      side = PointPlaneDistance(eye, *frame, plane) - n.coefficient;
    } else {
      side = n.normal[0] * eye.x + n.normal[1] * eye.y + n.normal[2] * eye.z - n.coefficient;
    }
    // On the plane (either zero) counts as in front: the back is drawn first.
    const bool front = !(side < 0.0f);
    // A side that is NaN also counts as in front, since the test above is a negated "less than".
    const int32_t first = front ? n.back : n.front, second = front ? n.front : n.back;
    if (first >= 0) Draw(first, clip);
    reference = second;
  }
}

// A node takes 28 bytes: six words for plane and references and one for its transform. The last 4
// are the node count, so three nodes add 88 to the list. A list size of 0 is passed on as 0.
int32_t QVBSPPart::GetStoredSize() {
  const int32_t list = ListStoredSize();
  return list == 0 ? 0 : Clamp64(int64_t{list} + 28 * int64_t{nodeCount} + 4);
}

int32_t QVBSPPart::GetMemorySize() {
  return Clamp64(int64_t{QVPartList::GetMemorySize()} - static_cast<int64_t>(sizeof(QVPartList)) +
                 static_cast<int64_t>(sizeof(QVBSPPart)) + int64_t{nodeCount} * static_cast<int64_t>(sizeof(BspNode) + 4));
}

// The list comes first because the child references are checked against fnParts. On false the part
// may be half filled and must be discarded, as MakeWithVersion does.
bool QVBSPPart::ReadBsp(StreamIO& s, int32_t version) {
  if (!ReadListBody(s, &version)) return false;
  // Each node needs seven stored words, so 70 words left in the chunk allow at most 10 nodes.
  // Dividing the words left, rather than multiplying the count, keeps an enormous count from
  // overflowing before it is refused.
  int32_t count = 0;
  // The walk recurses along first references: a bounded tree keeps it off the end of the stack.
  if (!ReadStoredWord(s, &count) || count < 0 || count > kMaxBspNodes || count > StoredWordsLeft(s) / 7) return false;
  FreePartArray(nodes, arrays_);
  FreePartArray(nodeTransforms, arrays_);
  nodeCount = 0;
  if (count) {
    // Both arrays in one block, the transforms behind the nodes; every entry is set below
    // before the part can be used.
    static_assert(alignof(BspNode) >= alignof(int32_t) && sizeof(BspNode) % alignof(int32_t) == 0);
    auto* block = static_cast<uint8_t*>(arrays_.Take(static_cast<size_t>(count) * (sizeof(BspNode) + sizeof(int32_t))));
    nodes = reinterpret_cast<BspNode*>(block);
    nodeTransforms = reinterpret_cast<int32_t*>(block + static_cast<size_t>(count) * sizeof(BspNode));
    for (int32_t i = 0; i < count; ++i) {
      // Constructs the node in raw memory with both references set to nothing.
      new (&nodes[i]) BspNode();
      nodeTransforms[i] = 0;
    }
  }
  nodeCount = count;
  // The nodes' six words each in one read (they are all in the chunk, counted above), then
  // decoded where they lie.
  static_assert(sizeof(BspNode) == 24);
  const uint8_t* in = nullptr;
  if (count && !ReadStoredBytes(s, count * 24, nodes, &in)) return false;
  for (int32_t i = 0; i < count; ++i) {
    BspNode& n = nodes[i];
    // The input may be the nodes array itself, so all six words are copied out before any field of
    // the node is overwritten.
    int32_t w[6];
    for (int k = 0; k < 6; ++k) w[k] = LoadLeI32(in + 24 * i + 4 * k);
    for (int k = 0; k < 3; ++k) n.normal[k] = PlaneFromStored(w[k], version);
    n.coefficient = PlaneFromStored(w[3], version);
    n.front = w[4];
    n.back = w[5];
  }
  if (count && !ReadStoredBytes(s, count * 4, nodeTransforms, &in)) return false;
  for (int32_t i = 0; i < count; ++i) {
    nodeTransforms[i] = LoadLeI32(in + 4 * i);
    if (nodeTransforms[i] < -1 || nodeTransforms[i] >= kPartTransformLevels - 1) return false;
  }
  // Every reference names a child or a node that exists.
  auto valid = [&](int32_t r) {
    // Any negative value counts as nothing, not just kBspNone. With three children 0x40000002
    // passes and 0x40000003 is refused.
    if (r < 0) return true;
    if (r & kBspChild) return (r & (kBspChild - 1)) < fnParts;
    return r < count;
  };
  // Nodes that only name nodes after themselves cannot lead back: the usual stored order needs
  // no walk.
  bool forward = true;
  // Node 0 naming 1 and 2 keeps the order forward. Node 2 naming 1, or a node naming itself, does
  // not; that alone is no error, and the walk below then decides.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t f = nodes[i].front, b = nodes[i].back;
    if (!valid(f) || !valid(b)) return false;
    forward &= (f < 0 || (f & kBspChild) || f > i) && (b < 0 || (b & kBspChild) || b > i);
  }
  if (forward) return true;
  // No walk comes back to a node it is in: white (0) not seen, grey (1) on the path, black (2)
  // done.
  // Small trees, the usual kind, keep their marks and walk on the stack rather than the heap.
  constexpr int32_t kSmallTree = 64;
  // next is the reference to follow: 0 front, 1 back, 2 both done.
  struct Step {
    int32_t node;
    int next;
  };
  uint8_t smallColour[kSmallTree] = {};
  Step smallStack[kSmallTree];
  std::vector<uint8_t> bigColour;
  std::vector<Step> bigStack;
  if (count > kSmallTree) {
    bigColour.assign(static_cast<size_t>(count), 0);
    bigStack.resize(static_cast<size_t>(count));
  }
  uint8_t* const colour = count > kSmallTree ? bigColour.data() : smallColour;
  Step* const stack = count > kSmallTree ? bigStack.data() : smallStack;
  // A node is grey only while on the stack, so the stack never holds more than count steps.
  int32_t depth = 0;
  // Starts from every node, not just node 0, so a loop that drawing would never reach is refused
  // too.
  for (int32_t root = 0; root < count; ++root) {
    if (colour[root]) continue;
    stack[depth++] = {root, 0};
    colour[root] = 1;
    while (depth > 0) {
      Step& top = stack[depth - 1];
      if (top.next == 2) {
        colour[top.node] = 2;
        --depth;
        continue;
      }
      const int32_t r = top.next++ == 0 ? nodes[top.node].front : nodes[top.node].back;
      if (r < 0 || (r & kBspChild)) continue;
      // A grey node is an ancestor on the current path, so this reference closes a loop: with 0
      // naming 2, 2 naming 1 and 1 naming 0, the walk stands in node 1 and finds 0 grey. A black
      // node met again is merely shared by two parents and passes.
      if (colour[r] == 1) return false;
      if (colour[r] == 0) {
        colour[r] = 1;
        stack[depth++] = {r, 0};
      }
    }
  }
  return true;
}

bool QVBSPPart::Read(StreamIO& s, void* argument) { return ReadBsp(s, ShapeVersionOf(argument)); }

// Writes version 1 whatever version was read, so planes go out as exact float bits. All nodes come
// before all transforms, the order ReadBsp expects; the leading version word is taken by
// ReadVersioned.
void QVBSPPart::Write(StreamIO& s, void*) {
  int32_t version = 1;
  WriteStoredWord(s, version);
  WriteListBody(s, &version);
  WriteStoredWord(s, nodeCount);
  for (int32_t i = 0; i < nodeCount; ++i) {
    const BspNode& n = nodes[i];
    for (int k = 0; k < 3; ++k) WriteStoredWord(s, PlaneToStored(n.normal[k], version));
    WriteStoredWord(s, PlaneToStored(n.coefficient, version));
    WriteStoredWord(s, n.front);
    WriteStoredWord(s, n.back);
  }
  for (int32_t i = 0; i < nodeCount; ++i) WriteStoredWord(s, nodeTransforms[i]);
}

void QVBSPPart::Dump(int32_t level, int32_t indent) {
  DumpList(level, indent);
  if (level == 0) return;
  const int w = indent;
  std::printf("%*cnodeCount: %d\n", w, ' ', static_cast<int>(nodeCount));
  for (int32_t i = 0; i < nodeCount; ++i) {
    const BspNode& n = nodes[i];
    std::printf("%*cnormal: (%6f, %6f, %6f)\n", w, ' ', static_cast<double>(n.normal[0]),
                static_cast<double>(n.normal[1]), static_cast<double>(n.normal[2]));
    std::printf("%*ccoeff: %f\n", w, ' ', static_cast<double>(n.coefficient));
    std::printf("%*cfront: %8x  back: %8x\n", w, ' ', static_cast<unsigned>(n.front), static_cast<unsigned>(n.back));
  }
  std::printf("%*cTransforms:\n", w, ' ');
  for (int32_t i = 0; i < nodeCount; ++i) std::printf("%*c%3d\n", w, ' ', static_cast<int>(nodeTransforms[i]));
}

ClassItem* QVBSPPart::ReadVersioned(StreamIO& s, void*) {
  int32_t version = 0;
  if (!ReadStoredWord(s, &version)) return nullptr;
  return MakeWithVersion<QVBSPPart>(s, version);
}

// The old layout has no version word, so nothing is consumed before the list and the planes are
// read as fixed point.
ClassItem* QVBSPPart::ReadOld(StreamIO& s, void*) { return MakeWithVersion<QVBSPPart>(s, 0); }

// --- detail ---

QVDetailPart::~QVDetailPart() { FreePartArray(fpSizeList, arrays_); }

// Picks the first child whose size is not below the projected one, or the last allowed child. With
// sizes 10, 40 and 100, a projected size of 30 gives child 1 and 50 gives child 2. The distance
// runs to the sphere's surface; an eye inside it uses 1.
int32_t QVDetailPart::SelectedChild() const {
  const QVCamera* camera = CurrentCamera();
  if (fnParts <= 0 || !camera) return -1;
  float d = camera->cameraPositionInObject.Length() - fRadius;
  if (!(d > 0.0f)) d = 1.0f;
  float size = camera->ProjectedSize(fRadius, d);
  if (size < 1.0f) size = 1.0f;
  size *= S().detail.scale;
  const int32_t left = S().detail.levelsLeftOut;
  // Leaving out levels lowers the highest index allowed: of three children, one left out makes 1
  // the last. Leaving out as many as there are, or more, still keeps child 0.
  const int32_t last = left < fnParts ? fnParts - 1 - left : 0;
  int32_t i = 0;
  while (i < last && fpSizeList[i] < size) ++i;
  return i;
}

void QVDetailPart::Render(int32_t clip) {
  LoadPartTransform(*this);
  const int32_t i = SelectedChild();
  if (i >= 0 && parts[i]) parts[i]->Render(clip);
}

// Takes child 0, the one drawn at the smallest projected size, without asking the camera, so what
// is collected does not change with distance.
int32_t QVDetailPart::Collect(CollectList& list) { return fnParts > 0 && parts[0] ? parts[0]->Collect(list) : 0; }

int32_t QVDetailPart::GetStoredSize() {
  const int32_t list = ListStoredSize();
  return list == 0 ? 0 : Clamp64(int64_t{list} + 4 * int64_t{fnParts});
}

int32_t QVDetailPart::GetMemorySize() {
  return Clamp64(int64_t{QVPartList::GetMemorySize()} - static_cast<int64_t>(sizeof(QVPartList)) +
                 static_cast<int64_t>(sizeof(QVDetailPart)) + 4 * int64_t{fnParts});
}

bool QVDetailPart::Read(StreamIO& s, void* argument) {
  if (!ReadListBody(s, argument)) return false;
  FreePartArray(fpSizeList, arrays_);
  if (fnParts) {
    fpSizeList = static_cast<float*>(arrays_.Take(static_cast<size_t>(fnParts) * sizeof(float)));
    for (int32_t i = 0; i < fnParts; ++i) fpSizeList[i] = 0.0f;
  }
  // The sizes are whole numbers: their words in one read (a short chunk fails it as it failed
  // the word it ran out on), then made floats in place.
  const uint8_t* in = nullptr;
  if (fnParts && !ReadStoredBytes(s, fnParts * 4, fpSizeList, &in)) return false;
  // The input may be fpSizeList itself; each word is loaded before its float, of the same width,
  // replaces it.
  for (int32_t i = 0; i < fnParts; ++i) fpSizeList[i] = static_cast<float>(LoadLeI32(in + 4 * i));
  return true;
}

// Fractions are lost: 12.7 is stored as 12. Without an array zeros are written, so the record
// still has one word per child.
void QVDetailPart::Write(StreamIO& s, void* argument) {
  WriteListBody(s, argument);
  for (int32_t i = 0; i < fnParts; ++i) WriteStoredWord(s, Truncate(fpSizeList ? fpSizeList[i] : 0.0f));
}

void QVDetailPart::Dump(int32_t level, int32_t indent) {
  DumpList(level, indent);
  if (level == 0) return;
  for (int32_t i = 0; i < fnParts; ++i)
    std::printf("%*cfpSizeList[%d]: %f\n", static_cast<int>(indent), ' ', static_cast<int>(i),
                static_cast<double>(fpSizeList[i]));
}

// --- cell animation ---

QVCellAnimPart::~QVCellAnimPart() { FreePartArray(cells, arrays_); }

// The old cells are freed before the copy, so source must not point into them. Values are not
// checked against the children here; CurrentChild does that at each use.
void QVCellAnimPart::SetCells(int32_t count, const int32_t* source) {
  FreePartArray(cells, arrays_);
  cells = nullptr;
  cellCount = count > 0 && source ? count : 0;
  if (cellCount) {
    cells = new int32_t[static_cast<size_t>(cellCount)];
    for (int32_t i = 0; i < cellCount; ++i) cells[i] = source[i];
  }
}

// Goes from sequence to frame to cell to child: with frames {0, 2}, animSequence 1 and cells {4,
// 5, 3}, frame 2 holds cell 3, so child 3 is used if there are more than three children.
int32_t QVCellAnimPart::CurrentChild() const {
  int32_t frame = 0;
  if (S().published) {
    if (animSequence < 0 || animSequence >= static_cast<int32_t>(S().frames.size())) return -1;
    frame = S().frames[static_cast<size_t>(animSequence)];
  }
  if (frame < 0 || frame >= cellCount) return -1;
  const int32_t child = cells[frame];
  return child >= 0 && child < fnParts ? child : -1;
}

void QVCellAnimPart::Render(int32_t clip) {
  LoadPartTransform(*this);
  const int32_t c = CurrentChild();
  if (c >= 0 && parts[c]) parts[c]->Render(clip);
}

void QVCellAnimPart::RenderBounds(int32_t clip) {
  LoadPartTransform(*this);
  const int32_t c = CurrentChild();
  if (c >= 0 && parts[c]) parts[c]->RenderBounds(clip);
}

// Follows the current frame as Render does, so the collected parts are those of the child being
// shown.
int32_t QVCellAnimPart::Collect(CollectList& list) {
  const int32_t c = CurrentChild();
  return c >= 0 && parts[c] ? parts[c]->Collect(list) : 0;
}

// The 8 bytes are the sequence and the cell count; five cells add 28 to the list.
int32_t QVCellAnimPart::GetStoredSize() {
  const int32_t list = ListStoredSize();
  return list == 0 ? 0 : Clamp64(int64_t{list} + 4 * int64_t{cellCount} + 8);
}

int32_t QVCellAnimPart::GetMemorySize() {
  return Clamp64(int64_t{QVPartList::GetMemorySize()} - static_cast<int64_t>(sizeof(QVPartList)) +
                 static_cast<int64_t>(sizeof(QVCellAnimPart)) + 4 * int64_t{cellCount});
}

bool QVCellAnimPart::Read(StreamIO& s, void* argument) {
  if (!ReadListBody(s, argument)) return false;
  uint8_t copy[8];
  const uint8_t* words = nullptr;
  if (!ReadStoredBytes(s, 8, copy, &words)) return false;
  animSequence = LoadLeI32(words);
  const int32_t count = LoadLeI32(words + 4);
  if (animSequence < 0 || count < 0 || count > StoredWordsLeft(s)) return false;
  FreePartArray(cells, arrays_);
  // The count stays 0 until the new array exists, so a failed array read leaves a part with no
  // cells rather than an old count without its data.
  cellCount = 0;
  if (!ReadStoredWordArray(s, count, &cells, &arrays_)) return false;
  cellCount = count;
  for (int32_t i = 0; i < count; ++i)
    if (cells[i] < 0 || cells[i] >= fnParts) return false;
  return true;
}

void QVCellAnimPart::Write(StreamIO& s, void* argument) {
  WriteListBody(s, argument);
  WriteStoredWord(s, animSequence);
  WriteStoredWord(s, cellCount);
  for (int32_t i = 0; i < cellCount; ++i) WriteStoredWord(s, cells[i]);
}

void QVCellAnimPart::Dump(int32_t level, int32_t indent) {
  DumpList(level, indent);
  if (level == 0) return;
  const int w = indent;
  std::printf("%*cAnimSequence: %d\n", w, ' ', static_cast<int>(animSequence));
  std::printf("%*cNumber of Cells: %d\n", w, ' ', static_cast<int>(cellCount));
  for (int32_t i = 0; i < cellCount; ++i) std::printf(" %*cCell %d: %d\n", w, ' ', static_cast<int>(i), static_cast<int>(cells[i]));
}

// --- library state ---

void PublishSequenceFrames(const int32_t* frames, int32_t count) {
  // The frames are copied, so the caller's array need not outlive the call. Null goes back to
  // frame 0 for every sequence; a negative count with a non-null pointer publishes an empty list.
  S().published = frames != nullptr;
  S().frames.assign(frames, frames ? frames + (count > 0 ? count : 0) : frames);
}

// Refers to the live settings: a change takes effect at the next SelectedChild, and a reset
// assigns over them in place, so the reference stays valid.
DetailSettings& Detail() { return S().detail; }

void ResetSwitchPartsForTest() { S() = SwitchState{}; }

namespace {
// The initialiser is there for its side effect, registering the reset at program start; the value
// itself is not read.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetSwitchPartsForTest);
}  // namespace
