#include "services/class_item.h"

#include <cstdio>
#include <vector>

#include "services/record_layout.h"
#include "services/state_reset.h"
#include "services/stream_io.h"

namespace {

struct ClassTable {
  const ClassTableEntry* entries;
  int32_t count;
};

struct Registry {
  std::vector<ClassTable> tables;
  bool initialised = false;
  ChunkFrame* innermost = nullptr;
  int32_t depth = 0;
};

// Nesting is bounded as in every chunked format.
constexpr int32_t kMaxChunkDepth = ChunkWalker::kMaxDepth;

Registry& R() {
  static Registry r;
  return r;
}

bool IsOk(StreamIO& s) { return s.GetStatus() == StreamStatus::Ok; }
void Fail(StreamIO& s) { s.status = StreamStatus::Error; }

// The end of a chunk's data rounded up to an even stream position; -1 when it cannot be a
// position at all.
int64_t PaddedEnd(int64_t dataStart, uint32_t length) {
  const int64_t end = (dataStart + length + 1) & ~int64_t{1};
  return end > INT32_MAX ? -1 : end;
}

// The stream a factory reads its chunk through: reads and seeks stop at the chunk's end, so a
// child chunk or a field can never take bytes of what follows its parent.
class ChunkView : public StreamIO {
 public:
  ChunkView(StreamIO& base, int32_t end) : base_(base), end_(end) {}

  StreamStatus GetStatus() override {
    return status != StreamStatus::Ok ? status : base_.GetStatus();
  }
  int32_t GetPosition() override { return base_.GetPosition(); }
  int SetPosition(int32_t pos) override {
    if (!IsOk(*this)) return 0;
    if (pos < 0 || pos > end_) {
      status = StreamStatus::IoError;
      return 0;
    }
    return base_.SetPosition(pos);
  }
  int32_t Query(StreamQuery what) override { return what == StreamQuery::CanWrite ? 0 : base_.Query(what); }
  int Write(int32_t, const void*) override { return Refuse(); }
  int Read(int32_t count, void* buffer) override {
    if (!IsOk(*this)) return 0;
    if (count <= 0) return 1;
    const int64_t room = int64_t{end_} - base_.GetPosition();
    if (count > room) {
      lastCount = 0;
      status = StreamStatus::EndOfData;
      return 0;
    }
    const int r = base_.Read(count, buffer);
    lastCount = base_.lastCount;
    return r;
  }

 private:
  StreamIO& base_;
  int32_t end_;
};

// Reads and drops bytes up to end; false when the stream ends or fails first.
bool SkipTo(StreamIO& s, int32_t end) {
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

bool ReadChunkHeader(StreamIO& s, ChunkHeaderFields* h) {
  uint8_t header[8];
  if (!IsOk(s) || !s.Read(8, header)) return false;
  return ReadRecord(header, sizeof header, *h);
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
  return static_cast<int32_t>(R().tables.size());
}

const ClassTableEntry* FindClassEntry(uint32_t tag) {
  for (const ClassTable& t : R().tables)
    for (int32_t i = 0; i < t.count; ++i)
      if (t.entries[i].tag == tag) return &t.entries[i];
  return nullptr;
}

void InitClassRegistry() {
  if (R().initialised) return;
  R().initialised = true;
  RegisterClassTable(kObsoleteClasses, static_cast<int32_t>(sizeof kObsoleteClasses / sizeof kObsoleteClasses[0]));
}

const ChunkFrame* CurrentChunkFrame() { return R().innermost; }

void ResetClassRegistryForTest() {
  R().tables.clear();
  R().initialised = false;
  R().innermost = nullptr;
  R().depth = 0;
}

ClassItem* LoadClassItem(StreamIO& stream, void* argument) {
  FrameScope scope;
  ChunkFrame& frame = scope.frame;
  frame.start = stream.GetPosition();
  ChunkHeaderFields header;
  if (!ReadChunkHeader(stream, &header)) return nullptr;
  frame.tag = header.tag;
  const uint32_t length = header.size;
  const ClassTableEntry* entry = frame.tag != kNoClassTag ? FindClassEntry(frame.tag) : nullptr;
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
