#include "services/class_item.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "services/little_endian.h"
#include "services/record_layout.h"
#include "services/state_reset.h"
#include "services/stream_io.h"

namespace {

struct ClassTable {
  const ClassTableEntry* entries;
  int32_t count;
};

class ChunkView;

// Every registered tag by hash (first table first), so a chunk costs one probe, not a walk of
// every table.
struct TagIndex {
  // The entry's factory and whether it reads a version word beside it, so a chunk's load finds
  // all it needs in the one slot.
  struct Slot {
    uint32_t tag = 0;
    bool versioned = false;  // a factory that reads a version word
    const ClassTableEntry* entry = nullptr;  // null when free
    ClassFactory factory = nullptr;
    ClassBodyReader body = nullptr;  // only beside a factory without a version word
  };
  std::vector<Slot> slots;  // power-of-two size
  uint32_t mask = 0;
  uint32_t shift = 31;  // the hash's top bits pick the slot (its low bits follow the tag's alone)

  static uint32_t Hash(uint32_t tag) { return (tag ^ (tag >> 16)) * 0x9E3779B1u; }
  // The tag's slot, or a free one.
  const Slot& Lookup(uint32_t tag) const {
    static constexpr Slot kFree;
    if (slots.empty()) return kFree;
    for (uint32_t i = Hash(tag) >> shift;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.tag == tag || !slot.entry) return slot;
    }
  }
  const ClassTableEntry* Find(uint32_t tag) const { return Lookup(tag).entry; }
  void Rebuild(const std::vector<ClassTable>& tables) {
    size_t count = 0;
    for (const ClassTable& t : tables) count += static_cast<size_t>(t.count);
    size_t size = 64;
    while (size < count * 4) size *= 2;
    slots.assign(size, Slot{});
    mask = static_cast<uint32_t>(size - 1);
    shift = 32 - static_cast<uint32_t>(std::countr_zero(size));
    for (const ClassTable& t : tables)
      for (int32_t i = 0; i < t.count; ++i) {
        const uint32_t tag = t.entries[i].tag;
        uint32_t at = Hash(tag) >> shift;
        while (slots[at].entry && slots[at].tag != tag) at = (at + 1) & mask;
        const ClassTableEntry& e = t.entries[i];
        if (!slots[at].entry)
          slots[at] = Slot{tag, e.factory && e.versionWord, &e, e.factory, e.factory && !e.versionWord ? e.body : nullptr};
      }
  }
};

struct Registry {
  std::vector<ClassTable> tables;
  TagIndex index;
  bool initialised = false;
  ChunkView* view = nullptr;  // the innermost factory's stream
};

// Nesting is bounded as in every chunked format.
constexpr int32_t kMaxChunkDepth = kMaxChunkNesting;
static_assert(kMaxChunkNesting == ChunkWalker::kMaxDepth);

// Built before any code runs (no guard on every use): chunks ask for it several times each.
constinit Registry g_registry;
Registry& R() { return g_registry; }
// The window while no factory reads a chunk in memory.
constinit ChunkWindow g_noWindow;

// On a ChunkView (final) the calls are direct: a child's chunk read from its parent's view costs
// no virtual calls.
template <class S>
bool IsOk(S& s) {
  return s.GetStatus() == StreamStatus::Ok;
}
void Fail(StreamIO& s) { s.status = StreamStatus::Error; }

// The end of a chunk's data rounded up to an even stream position; -1 when it cannot be a
// position at all.
int64_t PaddedEnd(int64_t dataStart, uint32_t length) {
  const int64_t end = (dataStart + length + 1) & ~int64_t{1};
  return end > INT32_MAX ? -1 : end;
}

// The stream a factory reads its chunk through: reads and seeks stop at the chunk's end, so a
// child chunk or a field can never take bytes of what follows its parent. A view over a parent's
// view reads the stream beneath directly (its end lies inside the parent's), and a memory stream
// beneath is read in place, so nesting costs nothing per field.
//
// Over memory the view keeps a window: the bytes from the position up to its limit (the chunk's
// end, or the block's if sooner) may be taken as they are, with no further check. The window is
// open while both the view and the block are fine and closes on anything that could fail either,
// so the checked path then answers as it always did.
class ChunkView final : public StreamIO {
 public:
  ChunkView(StreamIO& base, int32_t end) : root_(&base), end_(end) {
    if (const ChunkView* parent = R().view; parent == &base) {
      root_ = parent->root_;
      memory_ = parent->memory_;
      if (parent->end_ < end_) end_ = parent->end_;
    } else if (&typeid(*root_) == &typeid(MemRWStream)) {
      // By address: a class met twice under two names only takes the general path.
      memory_ = static_cast<MemRWStream*>(root_);
    }
    if (memory_) SetLimit();
  }
  // A chunk of a block in memory ending at end (a position of the block's stream).
  ChunkView(MemRWStream& memory, int32_t end) : root_(&memory), memory_(&memory), end_(end) { SetLimit(); }
  ChunkView(const ChunkView&) = delete;
  ChunkView& operator=(const ChunkView&) = delete;

  StreamStatus GetStatus() override {
    if (status != StreamStatus::Ok) return status;
    return memory_ ? memory_->status : root_->GetStatus();
  }
  int32_t GetPosition() override { return memory_ ? memory_->MemRWStream::GetPosition() : root_->GetPosition(); }
  int SetPosition(int32_t pos) override {
    if (!IsOk(*this)) return 0;
    if (pos < 0 || pos > end_) {
      status = StreamStatus::IoError;
      CloseWindow();
      return 0;
    }
    const int r = root_->SetPosition(pos);
    if (memory_ && memory_->status != StreamStatus::Ok) CloseWindow();
    return r;
  }
  int32_t Query(StreamQuery what) override { return what == StreamQuery::CanWrite ? 0 : root_->Query(what); }
  int Write(int32_t, const void*) override {
    CloseWindow();
    return Refuse();
  }
  int Read(int32_t count, void* buffer) override {
    if (window_.stream && count > 0 && window_.limit - memory_->pos >= count) {
      MemRWStream& m = *memory_;
      // Most reads are one word or a few: copies of a known size stay inline.
      if (count == 4)
        std::memcpy(buffer, m.pos, 4);
      else if (count == 8)
        std::memcpy(buffer, m.pos, 8);
      else
        std::memcpy(buffer, m.pos, static_cast<size_t>(count));
      m.pos += count;
      lastCount = m.lastCount;
      return 1;
    }
    return CheckedRead(count, buffer);
  }

  // Whether count bytes may be taken in place.
  bool InPlace(int32_t count) const { return window_.stream && count >= 0 && window_.limit - memory_->pos >= count; }
  void Fail() {
    status = StreamStatus::Error;
    CloseWindow();
  }

  MemRWStream* Memory() const { return memory_; }
  const uint8_t* Limit() const { return window_.stream ? window_.limit : memory_->start; }
  int32_t End() const { return end_; }
  ChunkWindow* Window() { return &window_; }

 private:
  void SetLimit() {
    MemRWStream& m = *memory_;
    const int64_t size = m.end - m.start;
    window_.stream = status == StreamStatus::Ok && m.status == StreamStatus::Ok ? this : nullptr;
    window_.position = &m.pos;
    window_.origin = m.start;
    window_.limit = m.start + (end_ < 0 ? 0 : (int64_t{end_} < size ? end_ : size));
  }
  // Nothing more in place: every read takes the checked path.
  void CloseWindow() { window_.stream = nullptr; }

  int CheckedRead(int32_t count, void* buffer) {
    if (status != StreamStatus::Ok) return 0;
    if (memory_) {
      MemRWStream& m = *memory_;
      if (m.status != StreamStatus::Ok) return 0;
      if (count <= 0) return 1;
      const int64_t room = int64_t{end_} - (m.pos - m.start);
      if (count > room) {
        lastCount = 0;
        status = StreamStatus::EndOfData;
        CloseWindow();
        return 0;
      }
      int r = 1;
      if (m.end - m.pos >= count) {
        std::memcpy(buffer, m.pos, static_cast<size_t>(count));
        m.pos += count;
      } else {
        r = m.MemRWStream::Read(count, buffer);
      }
      lastCount = m.lastCount;
      if (m.status != StreamStatus::Ok) CloseWindow();
      return r;
    }
    if (root_->GetStatus() != StreamStatus::Ok) return 0;
    if (count <= 0) return 1;
    const int64_t room = int64_t{end_} - root_->GetPosition();
    if (count > room) {
      lastCount = 0;
      status = StreamStatus::EndOfData;
      return 0;
    }
    const int r = root_->Read(count, buffer);
    lastCount = root_->lastCount;
    return r;
  }

  StreamIO* root_;
  MemRWStream* memory_ = nullptr;
  int32_t end_;
  // With memory_ and while open: where reads need no check. Closed without.
  ChunkWindow window_;
};

void Fail(ChunkView& v) { v.Fail(); }

// Makes a view the innermost factory's stream for its scope.
class ViewScope {
 public:
  explicit ViewScope(ChunkView* view) : outer_(R().view), outerWindow_(ChunkWindow::current) {
    R().view = view;
    ChunkWindow::current = view->Window();
  }
  ~ViewScope() {
    R().view = outer_;
    ChunkWindow::current = outerWindow_;
  }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

 private:
  ChunkView* outer_;
  ChunkWindow* outerWindow_;
};

// Reads and drops bytes up to end; false when the stream ends or fails first.
template <class S>
bool SkipTo(S& s, int32_t end) {
  uint8_t buffer[512];
  while (IsOk(s)) {
    const int64_t left = int64_t{end} - s.GetPosition();
    if (left <= 0) return left == 0;
    const int32_t n = left < static_cast<int64_t>(sizeof buffer) ? static_cast<int32_t>(left) : static_cast<int32_t>(sizeof buffer);
    if (!s.Read(n, buffer)) return false;
  }
  return false;
}

// Makes a frame the innermost one for its scope.
class FrameScope {
 public:
  FrameScope() {
    frame.outer = ChunkFrame::innermost;
    ChunkFrame::innermost = &frame;
    ++ChunkFrame::depth;
  }
  ~FrameScope() {
    ChunkFrame::innermost = frame.outer;
    --ChunkFrame::depth;
  }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  ChunkFrame frame;
};

// Reads the fields of a record whose bytes were all read just before: no bounds to check.
class WholeRecordReader {
 public:
  explicit WholeRecordReader(const uint8_t* bytes) : p_(bytes) {}
  void Field(uint32_t& v, const char* = nullptr) {
    v = uint32_t{p_[0]} | uint32_t{p_[1]} << 8 | uint32_t{p_[2]} << 16 | uint32_t{p_[3]} << 24;
    p_ += 4;
  }

 private:
  const uint8_t* p_;
};

template <class S>
bool ReadChunkHeader(S& s, ChunkHeaderFields* h) {
  uint8_t header[8];
  if (!IsOk(s) || !s.Read(8, header)) return false;
  WholeRecordReader in(header);
  Layout(in, *h);
  return true;
}

void WriteChunkHeader(StreamIO& s, ChunkHeaderFields h) {
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, h);
  s.Write(static_cast<int32_t>(bytes.size()), bytes.data());
}

ClassItem* Obsolete(StreamIO&, void*) { return nullptr; }

// The shape library's retired classes: their chunks are read over and give no object.
const ClassTableEntry kObsoleteClasses[] = {
    {MakeClassTag(20, 1), Obsolete, "QVObsolete"},  {MakeClassTag(20, 2), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 3), Obsolete, "QVObsolete"},  {MakeClassTag(20, 4), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 5), Obsolete, "QVObsolete"},  {MakeClassTag(20, 6), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 7), Obsolete, "QVObsolete"},  {MakeClassTag(20, 8), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 9), Obsolete, "QVObsolete"},  {MakeClassTag(20, 10), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 11), Obsolete, "QVObsolete"}, {MakeClassTag(20, 12), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 13), Obsolete, "QVObsolete"}, {MakeClassTag(20, 14), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 15), Obsolete, "QVObsolete"}, {MakeClassTag(20, 16), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 17), Obsolete, "QVObsolete"}, {MakeClassTag(20, 18), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 19), Obsolete, "QVObsolete"}, {MakeClassTag(20, 20), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 21), Obsolete, "QVObsolete"}, {MakeClassTag(20, 22), Obsolete, "QVObsolete"},
    {MakeClassTag(20, 23), Obsolete, "QVObsolete"}, {MakeClassTag(20, 50), Obsolete, "QVObsoleteBitmapPart"},
    {MakeClassTag(20, 80), Obsolete, "QVObsoleteCellAnimPart"},
};

}  // namespace

constinit ChunkWindow* ChunkWindow::current = &g_noWindow;
constinit ChunkFrame* ChunkFrame::innermost = nullptr;
constinit int32_t ChunkFrame::depth = 0;
constinit RecordReaderMemo RecordReaderMemo::slots[RecordReaderMemo::kSlots];

namespace {
void ForgetRecordReaders() {
  for (RecordReaderMemo& m : RecordReaderMemo::slots) m = RecordReaderMemo{};
}
}  // namespace

int32_t ClassItem::GetChunkSize() {
  const int32_t length = GetStoredSize();
  if (length == 0) return 0;
  if (GetClassTag() >= kHeaderlessTag) return length;
  // A version word lies in the chunk though the size leaves it out.
  return (length + 8 + (HasVersionWord() ? 4 : 0) + 1) & ~1;
}

void ClassItem::Dump(int32_t indent) {
  const uint32_t tag = GetClassTag();
  std::printf("%*sClass type: %d:%d", static_cast<int>(indent < 0 ? 0 : indent), "", static_cast<int>(tag >> 16),
              static_cast<int>(tag & 0xFFFF));
  if (const ClassTableEntry* e = FindClassEntry(tag)) std::printf(" \"%s\"", e->name);
  std::printf("\n");
}

int32_t RegisterClassTable(const ClassTableEntry* entries, int32_t count) {
  if (count <= 0 || !entries) return 0;
  R().tables.push_back({entries, count});
  R().index.Rebuild(R().tables);
  ForgetRecordReaders();
  return static_cast<int32_t>(R().tables.size());
}

const ClassTableEntry* FindClassEntry(uint32_t tag) { return R().index.Find(tag); }

ClassBodyReader LookUpRecordReader(uint32_t tag) {
  // The memo's free slots hold kNoClassTag, whose answer is null.
  if (tag == kNoClassTag) return nullptr;
  const ClassBodyReader body = R().index.Lookup(tag).body;
  RecordReaderMemo::slots[tag % RecordReaderMemo::kSlots] = {tag, body};
  return body;
}

void InitClassRegistry() {
  if (R().initialised) return;
  R().initialised = true;
  RegisterClassTable(kObsoleteClasses, static_cast<int32_t>(sizeof kObsoleteClasses / sizeof kObsoleteClasses[0]));
}

void ResetClassRegistryForTest() {
  R().tables.clear();
  R().index = TagIndex();
  ForgetRecordReaders();
  R().initialised = false;
  ChunkFrame::innermost = nullptr;
  ChunkFrame::depth = 0;
  R().view = nullptr;
  ChunkWindow::current = &g_noWindow;
}

namespace {

template <class S>
ClassItem* LoadFrom(S& stream, void* argument) {
  FrameScope scope;
  ChunkFrame& frame = scope.frame;
  frame.start = stream.GetPosition();
  ChunkHeaderFields header;
  if (!ReadChunkHeader(stream, &header)) return nullptr;
  frame.tag = header.tag;
  const uint32_t length = header.size;
  const ClassTableEntry* entry = frame.tag != kNoClassTag ? R().index.Find(frame.tag) : nullptr;
  const bool versioned = entry && entry->factory && entry->versionWord;
  // A versioned body runs 4 bytes past its size; with an odd size its pad byte would sit behind
  // the body where no reader looks, so such a chunk cannot be trusted.
  const int64_t end = versioned ? int64_t{frame.start} + 8 + int64_t{length} + 4 : PaddedEnd(int64_t{frame.start} + 8, length);
  // A chunk must end inside the one that holds it; otherwise nothing in it can be trusted.
  if ((versioned && (length & 1)) || end < 0 || end > INT32_MAX || (frame.outer && end > frame.outer->end) ||
      ChunkFrame::depth > kMaxChunkDepth) {
    Fail(stream);
    return nullptr;
  }
  frame.end = static_cast<int32_t>(end);
  frame.evenLength = (length & 1) == 0;

  ClassItem* object = nullptr;
  if (entry && entry->factory) {
    ChunkView view(stream, frame.end);
    ViewScope current(&view);
    object = entry->factory(view, argument);
    if (!IsOk(view)) {
      // The factory met the end of its chunk or a damaged child: the whole chunk is refused.
      delete object;
      Fail(stream);
      return nullptr;
    }
  }
  // Whatever the factory left (a newer version's fields, an obsolete body) is read over, so this
  // works on streams that cannot seek too.
  if (!SkipTo(stream, frame.end)) {
    delete object;
    return nullptr;
  }
  return object;
}

// The reach of a stream a chunk in memory is read from: a view's limit and end, or the block's
// own.
const uint8_t* LimitOf(const ChunkView& v) { return v.Limit(); }
const uint8_t* LimitOf(const MemRWStream& m) { return m.end; }
int32_t EndOf(const ChunkView& v) { return v.End(); }
int32_t EndOf(const MemRWStream&) { return INT32_MAX; }

// The chunk LoadInMemory found, read by its factory through a view of it.
template <class S>
ClassItem* ReadChunkInMemory(S& stream, MemRWStream& m, void* argument, const TagIndex::Slot& slot, int32_t start,
                             uint32_t tag, int32_t end, bool evenLength) {
  FrameScope scope;
  ChunkFrame& frame = scope.frame;
  frame.start = start;
  frame.tag = tag;
  frame.end = end;
  frame.evenLength = evenLength;
  ClassItem* object = nullptr;
  if (slot.factory) {
    const int32_t outerEnd = EndOf(stream);
    ChunkView view(m, frame.end < outerEnd ? frame.end : outerEnd);
    ViewScope current(&view);
    object = slot.factory(view, argument);
    if (!view.InPlace(0) && !IsOk(view)) {
      delete object;
      Fail(stream);
      return nullptr;
    }
  }
  // Reading over the rest succeeds exactly when the chunk's end lies within what the stream may
  // read and not behind the position.
  if (int64_t{frame.end} <= LimitOf(stream) - m.start && m.pos - m.start <= frame.end) {
    m.pos = m.start + frame.end;
  } else if (!SkipTo(stream, frame.end)) {
    delete object;
    return nullptr;
  }
  return object;
}

// LoadFrom for a chunk in a block in memory whose header may be taken in place from stream (the
// block's own stream or a view of it): the same checks and answers, the rest of the chunk passed
// over by moving the position.
template <class S>
ClassItem* LoadInMemory(S& stream, MemRWStream& m, void* argument) {
  const uint8_t* const at = m.pos;
  const int32_t start = static_cast<int32_t>(at - m.start);
  const uint32_t tag = LoadLe32(at), length = LoadLe32(at + 4);
  m.pos += 8;
  static constexpr TagIndex::Slot kNone;
  const TagIndex::Slot& slot = tag != kNoClassTag ? R().index.Lookup(tag) : kNone;
  // As LoadFrom: a versioned body runs 4 bytes past its size, any other is padded to even, and
  // the chunk ends inside the one that holds it (whose end is a position, so never past
  // INT32_MAX); its frame would lie one deeper than the innermost.
  const int64_t dataEnd = int64_t{start} + 8 + length;
  const int64_t end = slot.versioned ? dataEnd + 4 : (dataEnd + 1) & ~int64_t{1};
  const ChunkFrame* const outer = ChunkFrame::innermost;
  const int64_t reach = outer ? outer->end : INT32_MAX;
  if ((slot.versioned && (length & 1)) || end > reach || ChunkFrame::depth + 1 > kMaxChunkDepth) {
    Fail(stream);
    return nullptr;
  }
  if (slot.body && end <= LimitOf(stream) - m.start) {
    // The whole body lies in memory and within the chunk that holds it: read where it lies (a
    // record body consults no frame, so none is made).
    ClassItem* object = nullptr;
    if (slot.body(at + 8, static_cast<int32_t>(end) - (start + 8), argument, &object) != BodyRead::Short) {
      m.pos = m.start + end;
      return object;
    }
    // Too short: the factory refuses it, and leaves the stream where its reading stopped.
  }
  return ReadChunkInMemory(stream, m, argument, slot, start, tag, static_cast<int32_t>(end), (length & 1) == 0);
}

}  // namespace

ClassItem* LoadClassItem(StreamIO& stream, void* argument) {
  if (ChunkView* parent = R().view; parent == &stream) {
    if (parent->InPlace(8)) return LoadInMemory(*parent, *parent->Memory(), argument);
    return LoadFrom(*parent, argument);
  }
  // By address, as the view does.
  if (&typeid(stream) == &typeid(MemRWStream)) {
    auto& m = static_cast<MemRWStream&>(stream);
    if (m.status == StreamStatus::Ok && m.end - m.pos >= 8) return LoadInMemory(m, m, argument);
  }
  return LoadFrom(stream, argument);
}

void StoreClassItem(ClassItem* object, StreamIO& stream, void* argument) {
  if (!object) return;
  FrameScope scope;
  ChunkFrame& frame = scope.frame;
  const int32_t length = object->GetStoredSize();
  const bool canSeek = stream.Query(StreamQuery::CanSeek) != 0;
  if (length == 0 && !canSeek) return;
  frame.tag = object->GetClassTag();
  frame.start = stream.GetPosition();
  const int32_t versionWord = object->HasVersionWord() ? 4 : 0;
  frame.end = frame.start + (length == 0 ? 8 : object->GetChunkSize());
  frame.evenLength = (length & 1) == 0;
  const bool headed = frame.tag < kHeaderlessTag;
  if (headed) {
    WriteChunkHeader(stream, {frame.tag, static_cast<uint32_t>(length)});
  }
  object->Write(stream, argument);
  if (!headed) return;

  // The size field never counts a version word.
  const int32_t written = stream.GetPosition() - (frame.start + 8) - versionWord;
  if (written & 1) {
    const uint8_t zero = 0;
    stream.Write(1, &zero);
  }
  if (written != length) {
    // The length was not known (or the object wrote another amount than it announced): the
    // header is patched, so the chunk always tells its real length.
    if (!canSeek) {
      Fail(stream);
      return;
    }
    const int32_t padded = stream.GetPosition();
    stream.SetPosition(frame.start);
    WriteChunkHeader(stream, {frame.tag, static_cast<uint32_t>(written)});
    stream.SetPosition(padded);
  }
}

int32_t SkipChunk(StreamIO& stream) {
  const int32_t start = stream.GetPosition();
  ChunkHeaderFields header;
  uint8_t bytes[8];
  if (!stream.Read(8, bytes) || !ReadRecord(bytes, sizeof bytes, header)) return 0;
  const int64_t end = PaddedEnd(int64_t{start} + 8, header.size);
  if (end < 0) {
    Fail(stream);
    return 0;
  }
  return SkipTo(stream, static_cast<int32_t>(end)) && IsOk(stream) ? 1 : 0;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetClassRegistryForTest);
}  // namespace
