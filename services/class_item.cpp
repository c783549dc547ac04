#include "services/class_item.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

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
  struct Slot {
    uint32_t tag;
    const ClassTableEntry* entry;  // null when free
  };
  std::vector<Slot> slots;  // power-of-two size
  uint32_t mask = 0;

  static uint32_t Hash(uint32_t tag) { return (tag ^ (tag >> 16)) * 0x9E3779B1u; }
  const ClassTableEntry* Find(uint32_t tag) const {
    if (slots.empty()) return nullptr;
    for (uint32_t i = Hash(tag) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.tag == tag || !slot.entry) return slot.entry;
    }
  }
  void Rebuild(const std::vector<ClassTable>& tables) {
    size_t count = 0;
    for (const ClassTable& t : tables) count += static_cast<size_t>(t.count);
    size_t size = 64;
    while (size < count * 4) size *= 2;
    slots.assign(size, Slot{0, nullptr});
    mask = static_cast<uint32_t>(size - 1);
    for (const ClassTable& t : tables)
      for (int32_t i = 0; i < t.count; ++i) {
        const uint32_t tag = t.entries[i].tag;
        uint32_t at = Hash(tag) & mask;
        while (slots[at].entry && slots[at].tag != tag) at = (at + 1) & mask;
        if (!slots[at].entry) slots[at] = Slot{tag, &t.entries[i]};
      }
  }
};

struct Registry {
  std::vector<ClassTable> tables;
  TagIndex index;
  bool initialised = false;
  ChunkFrame* innermost = nullptr;
  int32_t depth = 0;
  ChunkView* view = nullptr;  // the innermost factory's stream
};

// Nesting is bounded as in every chunked format.
constexpr int32_t kMaxChunkDepth = ChunkWalker::kMaxDepth;

// Built before any code runs (no guard on every use): chunks ask for it several times each.
constinit Registry g_registry;
Registry& R() { return g_registry; }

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
  }

  StreamStatus GetStatus() override {
    if (status != StreamStatus::Ok) return status;
    return memory_ ? memory_->status : root_->GetStatus();
  }
  int32_t GetPosition() override { return memory_ ? memory_->MemRWStream::GetPosition() : root_->GetPosition(); }
  int SetPosition(int32_t pos) override {
    if (!IsOk(*this)) return 0;
    if (pos < 0 || pos > end_) {
      status = StreamStatus::IoError;
      return 0;
    }
    return root_->SetPosition(pos);
  }
  int32_t Query(StreamQuery what) override { return what == StreamQuery::CanWrite ? 0 : root_->Query(what); }
  int Write(int32_t, const void*) override { return Refuse(); }
  int Read(int32_t count, void* buffer) override {
    if (status != StreamStatus::Ok) return 0;
    if (memory_) {
      MemRWStream& m = *memory_;
      if (m.status != StreamStatus::Ok) return 0;
      if (count <= 0) return 1;
      const int64_t room = int64_t{end_} - (m.pos - m.start);
      if (count > room) {
        lastCount = 0;
        status = StreamStatus::EndOfData;
        return 0;
      }
      int r = 1;
      if (m.end - m.pos >= count) {
        // Most reads are one word, a chunk header or a part's record: copies of a known size
        // stay inline.
        if (count == 4)
          std::memcpy(buffer, m.pos, 4);
        else if (count == 8)
          std::memcpy(buffer, m.pos, 8);
        else if (count == 24)
          std::memcpy(buffer, m.pos, 24);
        else
          std::memcpy(buffer, m.pos, static_cast<size_t>(count));
        m.pos += count;
      } else {
        r = m.MemRWStream::Read(count, buffer);
      }
      lastCount = m.lastCount;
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

 private:
  StreamIO* root_;
  MemRWStream* memory_ = nullptr;
  int32_t end_;
};

// Makes a view the innermost factory's stream for its scope.
class ViewScope {
 public:
  explicit ViewScope(ChunkView* view) : outer_(R().view) { R().view = view; }
  ~ViewScope() { R().view = outer_; }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

 private:
  ChunkView* outer_;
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
    frame.outer = R().innermost;
    R().innermost = &frame;
    ++R().depth;
  }
  ~FrameScope() {
    R().innermost = frame.outer;
    --R().depth;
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
  return static_cast<int32_t>(R().tables.size());
}

const ClassTableEntry* FindClassEntry(uint32_t tag) { return R().index.Find(tag); }

void InitClassRegistry() {
  if (R().initialised) return;
  R().initialised = true;
  RegisterClassTable(kObsoleteClasses, static_cast<int32_t>(sizeof kObsoleteClasses / sizeof kObsoleteClasses[0]));
}

const ChunkFrame* CurrentChunkFrame() { return R().innermost; }

void ResetClassRegistryForTest() {
  R().tables.clear();
  R().index = TagIndex();
  R().initialised = false;
  R().innermost = nullptr;
  R().depth = 0;
  R().view = nullptr;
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
      R().depth > kMaxChunkDepth) {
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

}  // namespace

ClassItem* LoadClassItem(StreamIO& stream, void* argument) {
  if (ChunkView* parent = R().view; parent == &stream) return LoadFrom(*parent, argument);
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
