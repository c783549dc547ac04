// Persistent objects: every stored object is a chunk headed by its class tag and its length,
// read back through a registry of class tags and their factories.
#pragma once
#include <cstdint>
#include <new>

#include "services/little_endian.h"
#include "services/stream_io.h"

// Tags: the high 16 bits a library number, the low 16 bits the class number (the shape library
// is library 20). A tag at or above kHeaderlessTag is stored without a chunk header.
constexpr uint32_t kHeaderlessTag = 0x10000000u;
constexpr uint32_t kNoClassTag = 0xFFFFFFFFu;
constexpr uint32_t MakeClassTag(uint32_t library, uint32_t number) { return library << 16 | (number & 0xFFFFu); }
constexpr uint32_t kShapeLibrary = 20;

class ClassItem {
 public:
  virtual ~ClassItem() = default;
  virtual uint32_t GetClassTag() = 0;
  // Bytes of stored data without the chunk header; 0 when not known before writing.
  virtual int32_t GetStoredSize() = 0;
  virtual int32_t GetMemorySize() = 0;
  // False when the data cannot be read (the factory then gives no object).
  virtual bool Read(StreamIO& stream, void* argument) = 0;
  virtual void Write(StreamIO& stream, void* argument) = 0;
  virtual void Dump(int32_t indent);
  // True for a class whose Write begins with a version word its GetStoredSize leaves out (its
  // registry entry says the same, for reading).
  virtual bool HasVersionWord() { return false; }
  // The object as another of its interfaces, which the caller names by the address of a tag of
  // its own; null when it has none of that kind. A loader asks it of every object it reads, so
  // it costs one call where a cast would search the type information.
  virtual void* Interface(const void* kind) { return nullptr; }

  // The full stored length: 0 when not known, header, version word and padding included for a
  // headed tag.
  int32_t GetChunkSize();
};

// A factory reads the object's data from the stream, which ends at the chunk's end, and returns
// its ClassItem interface (a proper base pointer), or null.
using ClassFactory = ClassItem* (*)(StreamIO& stream, void* argument);

// What a class's reader of a whole body in memory made of it.
enum class BodyRead {
  Made,      // the object
  NoObject,  // none, the chunk passed over (as a factory's null with its stream fine)
  Short,     // the body ends before what the class reads: the factory reads the chunk instead
};

// For a class whose body is a record with no chunk inside: the object read from the chunk's
// body, all of it in memory (size runs to the chunk's padded end, as far as its factory may
// read). It must answer exactly as the factory reading the same bytes does.
using ClassBodyReader = BodyRead (*)(const uint8_t* body, int32_t size, void* argument, ClassItem** object);

struct ClassTableEntry {
  uint32_t tag;
  ClassFactory factory;
  const char* name;
  // The class's body begins with a version word its stored size does not count, so its chunk's
  // size field is 4 less than the body (and must be even, or the pad byte would be lost).
  bool versionWord = false;
  // Optional, for a class without a version word: used whenever the chunk lies in memory, so no
  // stream is made for it.
  ClassBodyReader body = nullptr;
};

// One per nested load or store; the registry remembers the innermost one.
struct ChunkFrame {
  uint32_t tag = kNoClassTag;
  int32_t start = 0;
  int32_t end = 0;  // just past the padded chunk
  bool evenLength = true;
  ChunkFrame* outer = nullptr;
  static ChunkFrame* innermost;  // kept by the registry
  static int32_t depth;          // frames open, kept by the registry
};
// Frames nest at most this deep: a chunk that would lie deeper is refused.
constexpr int32_t kMaxChunkNesting = 64;

// Appends a table (kept by pointer, so it must outlive the registry); returns its 1-based number,
// 0 when count is 0.
int32_t RegisterClassTable(const ClassTableEntry* entries, int32_t count);
const ClassTableEntry* FindClassEntry(uint32_t tag);
// Registers the obsolete shape-library classes (their chunks are skipped); the live classes are
// registered by the library that defines them. Once only; later calls do nothing.
void InitClassRegistry();
// The innermost chunk being loaded or stored, or null.
inline const ChunkFrame* CurrentChunkFrame() { return ChunkFrame::innermost; }

// Null for an unknown or obsolete class, a failed factory or a damaged chunk (a length that runs
// past the enclosing chunk, or data its factory could not read); the stream is then left after
// the chunk, or failed when the chunk cannot be trusted.
ClassItem* LoadClassItem(StreamIO& stream, void* argument);

// Where the chunk the innermost factory reads lies in memory: while its stream has failed in
// nothing, stream is that stream and the bytes from *position up to limit may be taken as they
// are (origin is the block's position 0). The registry keeps it; stream is null otherwise.
struct ChunkWindow {
  const StreamIO* stream = nullptr;
  uint8_t** position = nullptr;
  const uint8_t* limit = nullptr;
  const uint8_t* origin = nullptr;
  static ChunkWindow* current;  // never null
};

// True when the stream is the open chunk window's, so nothing in it has failed; false says
// nothing (ask the stream).
inline bool ChunkWindowIsOpen(const StreamIO& stream) { return ChunkWindow::current->stream == &stream; }

// The stream's position, without a call when it is the open window's.
inline int32_t ChunkStreamPosition(StreamIO& stream) {
  const ChunkWindow& w = *ChunkWindow::current;
  return w.stream == &stream ? static_cast<int32_t>(*w.position - w.origin) : stream.GetPosition();
}

// The next count bytes of the chunk being read, in place, when the stream is that chunk and its
// bytes lie in memory (the stream then moves past them). Null otherwise, or when fewer are left:
// the reader then reads them through the stream, which refuses them as it always does.
inline const uint8_t* TakeChunkBytes(StreamIO& stream, int32_t count) {
  const ChunkWindow& w = *ChunkWindow::current;
  if (w.stream != &stream || count < 0 || w.limit - *w.position < count) return nullptr;
  const uint8_t* at = *w.position;
  *w.position += count;
  return at;
}

// The registry's answers of FindRecordReader for a few tags (by their low bits), so lists of
// one kind of child cost no probe of the registry each; cleared whenever the tables change.
struct RecordReaderMemo {
  uint32_t tag = kNoClassTag;
  ClassBodyReader body = nullptr;
  static constexpr uint32_t kSlots = 16;
  static RecordReaderMemo slots[kSlots];
};
// The registry's body reader of the tag's class, or null, remembered in the memo.
ClassBodyReader LookUpRecordReader(uint32_t tag);

// The body reader of the tag's class, or null (none, a version word, or a chunk there would
// nest too deep).
inline ClassBodyReader FindRecordReader(uint32_t tag) {
  if (ChunkFrame::depth + 1 > kMaxChunkNesting) return nullptr;
  const RecordReaderMemo& m = RecordReaderMemo::slots[tag % RecordReaderMemo::kSlots];
  return m.tag == tag ? m.body : LookUpRecordReader(tag);
}

// The last class LoadRecordInPlace met, for a run of chunks of one class.
struct RecordClass {
  uint32_t tag = kNoClassTag;
  ClassBodyReader body = nullptr;
};

// The next chunk when the stream is the open chunk window's, the chunk lies wholly within the
// window and its class reads bodies in place: read as LoadClassItem reads it, the stream moved
// past it, *object the object or null. False with nothing moved otherwise: the caller then loads
// it with LoadClassItem.
inline bool LoadRecordInPlace(StreamIO& stream, void* argument, RecordClass& last, ClassItem** object) {
  const ChunkWindow& w = *ChunkWindow::current;
  if (w.stream != &stream || w.limit - *w.position < 8) return false;
  const uint8_t* const at = *w.position;
  const uint32_t tag = LoadLe32(at);
  if (tag != last.tag) last = {tag, FindRecordReader(tag)};
  if (!last.body) return false;
  // The window lies within the chunk being read and the block, so an end within it is one
  // within both.
  const int64_t start = at - w.origin;
  const int64_t end = (start + 8 + int64_t{LoadLe32(at + 4)} + 1) & ~int64_t{1};
  if (end > w.limit - w.origin) return false;
  if (last.body(at + 8, static_cast<int32_t>(end - start - 8), argument, object) == BodyRead::Short) return false;
  *w.position = const_cast<uint8_t*>(w.origin) + end;
  return true;
}

// Writes the object as a chunk. An unknown length is patched afterwards, which needs a stream
// that can seek; on any other stream nothing is written.
void StoreClassItem(ClassItem* object, StreamIO& stream, void* argument);
// Moves past the chunk at the stream's position; 1 when the stream is then fine.
int32_t SkipChunk(StreamIO& stream);

// The factory of a class T that derives from ClassItem: a new T filled by its Read, returned as
// its ClassItem base (the conversion adjusts the pointer when ClassItem is not the first base).
// Objects come from the general heap (no load arena is ever made current), freed by delete.
template <class T>
ClassItem* ReadClassObject(StreamIO& stream, void* argument) {
  T* object = new (std::nothrow) T();
  if (!object) return nullptr;
  // T is the object's own class, so its Read is called directly (no dispatch per chunk).
  if (!object->T::Read(stream, argument)) {
    delete object;
    return nullptr;
  }
  return static_cast<ClassItem*>(object);
}

// The body reader of a class T whose static ReadBody(bytes, size, argument, T&) reads a T as
// its Read would from the same bytes.
template <class T>
BodyRead ReadClassBody(const uint8_t* body, int32_t size, void* argument, ClassItem** object) {
  *object = nullptr;
  T* made = new (std::nothrow) T();
  if (!made) return BodyRead::NoObject;
  const BodyRead r = T::ReadBody(body, size, argument, *made);
  if (r != BodyRead::Made) {
    delete made;
    return r;
  }
  *object = static_cast<ClassItem*>(made);
  return r;
}

// Drops every registered table (tests).
void ResetClassRegistryForTest();
