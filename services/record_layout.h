// A stored record's fields are described once, as a function template that visits each field in
// file order: `template <class Io> void Layout(Io& io, Record& r)`. Reading and writing both go
// through it, so a field cannot be read one way and written another. Every field is little-endian.
//
// The description may also state what the format demands of its content (Check, Limit, Const):
// the reader then refuses bytes that break it and the writer refuses content that would, both with
// a reason naming the field. A float field is stored as its four IEEE bytes. `Io::kReading` tells a description which side it runs on, for the few
// fields (counts, sizes) the writer derives from the content.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace record_detail {

// The first refusal of a reader or writer, kept with the field it names.
class Refusals {
 public:
  bool ok() const { return error_.empty(); }
  // Why the record was refused ("" while it holds), e.g. "width: 700 is over 640".
  const std::string& error() const { return error_; }
  bool Refuse(const char* field, const std::string& why) {
    if (error_.empty()) error_ = std::string(field != nullptr && *field != 0 ? field : "record") + ": " + why;
    return false;
  }
  bool Check(bool holds, const char* field, const char* why = "is not allowed") {
    return holds || Refuse(field, why);
  }
  template <typename T>
  bool Limit(const T& value, uint64_t maximum, const char* field) {
    const auto v = static_cast<uint64_t>(value);
    if constexpr (std::is_signed_v<T>)
      if (value < 0) return Refuse(field, std::to_string(static_cast<int64_t>(value)) + " is negative");
    return v <= maximum || Refuse(field, std::to_string(v) + " is over " + std::to_string(maximum));
  }

 private:
  std::string error_;
};

}  // namespace record_detail

// Reads fields from a byte span; running past its end fails, and every later field reads as 0.
class RecordReader : public record_detail::Refusals {
 public:
  static constexpr bool kReading = true;
  RecordReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

  template <typename T>
  void Field(T& value, const char* name = nullptr) {
    if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> raw{};
      Field(raw, name);
      value = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, float>) {
      uint32_t bits = std::bit_cast<uint32_t>(value);
      Field(bits, name);
      value = std::bit_cast<float>(bits);
    } else {
      static_assert(std::is_integral_v<T>, "fields are integers, enums or byte arrays");
      using U = std::make_unsigned_t<T>;
      U v = 0;
      if (Take(sizeof(T), name))
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | static_cast<U>(p_[pos_ - sizeof(T) + i]) << (8 * i));
      value = static_cast<T>(v);
    }
  }
  // A fixed block of bytes (texts, names).
  void Bytes(void* out, size_t count, const char* name = nullptr) {
    if (count == 0) return;  // an empty table may have no storage at all
    if (Take(count, name))
      std::memcpy(out, p_ + pos_ - count, count);
    else
      std::memset(out, 0, count);
  }
  // A text in a fixed field of `width` bytes: the characters before the first zero.
  void Text(std::string& text, size_t width, const char* name = nullptr) {
    text.clear();
    if (width == 0 || !Take(width, name)) return;
    const auto* start = reinterpret_cast<const char*>(p_ + pos_ - width);
    text.assign(start, strnlen(start, width));
  }
  // A text ended by a zero byte, the zero included in at most `maximum` bytes.
  void CString(std::string& text, size_t maximum, const char* name = nullptr) {
    text.clear();
    if (!ok()) return;
    const size_t room = std::min(maximum, size_ - pos_);
    if (room == 0) {
      Refuse(name, maximum == 0 ? "has no room" : "runs past the end");
      return;
    }
    const auto* start = reinterpret_cast<const char*>(p_ + pos_);
    const size_t length = strnlen(start, room);
    if (length == room) {
      Refuse(name, room == maximum ? "has no end within " + std::to_string(maximum) + " bytes" : "runs past the end");
      return;
    }
    text.assign(start, length);
    pos_ += length + 1;
  }
  // A field whose value the format fixes (a tag, a magic number, a header size).
  template <typename T>
  void Const(const T& expected, const char* name) {
    T v{};
    Field(v, name);
    if (ok() && v != expected) Refuse(name, "is " + std::to_string(+v) + ", not " + std::to_string(+expected));
  }
  // Four characters in reading order.
  void Tag(const char* expected, const char* name) {
    char t[4];
    Bytes(t, 4, name);
    if (ok() && std::memcmp(t, expected, 4) != 0) Refuse(name, std::string("is not \"") + std::string(expected, 4) + "\"");
  }
  // Reserved bytes: read past.
  void Zeros(size_t count, const char* name = nullptr) { Take(count, name); }

  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* data() const { return p_; }

 private:
  bool Take(size_t n, const char* name) {
    if (!ok()) return false;
    if (n > size_ - pos_) return Refuse(name, "runs past the end");
    pos_ += n;
    return true;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends fields to a byte vector.
class RecordWriter : public record_detail::Refusals {
 public:
  static constexpr bool kReading = false;
  explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}

  template <typename T>
  void Field(const T& value, const char* = nullptr) {
    if constexpr (std::is_enum_v<T>) {
      Field(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, float>) {
      Field(std::bit_cast<uint32_t>(value));
    } else {
      static_assert(std::is_integral_v<T>, "fields are integers, enums or byte arrays");
      const auto v = static_cast<std::make_unsigned_t<T>>(value);
      for (size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  void Bytes(const void* in, size_t count, const char* = nullptr) {
    if (count == 0) return;
    const auto* b = static_cast<const uint8_t*>(in);
    out_.insert(out_.end(), b, b + count);
  }
  // The text and zeros up to `width`; a text that does not fit (with room for its end zero
  // when `terminated`) is refused rather than cut.
  void Text(const std::string& text, size_t width, const char* name = nullptr, bool terminated = true) {
    if (text.size() + (terminated ? 1 : 0) > width || text.find('\0') != std::string::npos) {
      Refuse(name, "\"" + text + "\" does not fit " + std::to_string(width) + " bytes");
      Zeros(width);
      return;
    }
    out_.insert(out_.end(), text.begin(), text.end());
    Zeros(width - text.size());
  }
  void CString(const std::string& text, size_t maximum, const char* name = nullptr) {
    if (text.size() + 1 > maximum || text.find('\0') != std::string::npos) {
      Refuse(name, "\"" + text + "\" is longer than " + std::to_string(maximum - 1) + " characters");
      return;
    }
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }
  template <typename T>
  void Const(const T& expected, const char* name) {
    Field(expected, name);
  }
  void Tag(const char* expected, const char* name) { Bytes(expected, 4, name); }
  void Zeros(size_t count, const char* = nullptr) { out_.insert(out_.end(), count, 0); }

  size_t position() const { return out_.size(); }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t>& out_;
};

// The record's stored size, from its layout.
class RecordSizer : public record_detail::Refusals {
 public:
  static constexpr bool kReading = false;
  template <typename T>
  void Field(const T&, const char* = nullptr) {
    size += sizeof(T);
  }
  void Bytes(const void*, size_t count, const char* = nullptr) { size += count; }
  void Text(const std::string&, size_t width, const char* = nullptr, bool = true) { size += width; }
  void CString(const std::string& text, size_t, const char* = nullptr) { size += text.size() + 1; }
  template <typename T>
  void Const(const T&, const char*) {
    size += sizeof(T);
  }
  void Tag(const char*, const char*) { size += 4; }
  void Zeros(size_t count, const char* = nullptr) { size += count; }
  size_t size = 0;
};

// A field present from format version `from` on.
template <class Io, typename T>
void FieldSince(Io& io, uint32_t version, uint32_t from, T& value, const char* name = nullptr) {
  if (version >= from) io.Field(value, name);
}

// A count the format bounds: read and checked, or (writing) set from the content's size and
// checked, so the writer cannot store a count that wraps.
template <class Io, typename N>
void Count(Io& io, N& count, size_t contentSize, uint64_t maximum, const char* name) {
  if constexpr (!Io::kReading) count = static_cast<N>(contentSize);
  if constexpr (!Io::kReading)
    if (contentSize > maximum) io.Limit(contentSize, maximum, name);
  io.Field(count, name);
  if constexpr (Io::kReading) io.Limit(count, maximum, name);
}

// `count` elements, each a field or a record with its own Layout. Reading, the count is checked
// against the bytes left before anything is allocated; writing, the content must hold `count`.
template <class Io, typename T>
void Elements(Io& io, std::vector<T>& items, size_t count, const char* name) {
  if constexpr (Io::kReading) {
    items.clear();
    if (!io.ok()) return;
    size_t each = sizeof(T);
    if constexpr (!std::is_integral_v<T> && !std::is_enum_v<T>) {
      RecordSizer s;
      T probe{};
      Layout(s, probe);
      each = s.size;
    }
    if (each != 0 && count > io.remaining() / each) {
      io.Refuse(name, std::to_string(count) + " entries run past the end");
      return;
    }
    items.resize(count);
  } else {
    if (items.size() != count) {
      io.Refuse(name, std::to_string(items.size()) + " entries where the count says " + std::to_string(count));
      return;
    }
  }
  for (T& item : items) {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
      io.Field(item, name);
    else
      Layout(io, item);
  }
}

template <typename Record>
bool ReadRecord(const uint8_t* bytes, size_t size, Record& record) {
  RecordReader in(bytes, size);
  Layout(in, record);
  return in.ok();
}

template <typename Record>
void AppendRecord(std::vector<uint8_t>& out, const Record& record) {
  RecordWriter w(out);
  Layout(w, const_cast<Record&>(record));  // the writer only reads the fields
}

// The same, with the writer's refusal: false and `error` set, `out` as it was.
template <typename Record>
bool AppendCheckedRecord(std::vector<uint8_t>& out, const Record& record, std::string* error) {
  const size_t start = out.size();
  RecordWriter w(out);
  Layout(w, const_cast<Record&>(record));
  if (w.ok()) return true;
  out.resize(start);
  if (error != nullptr) *error = w.error();
  return false;
}

template <typename Record>
size_t StoredRecordSize() {
  RecordSizer s;
  Record r{};
  Layout(s, r);
  return s.size;
}

// ---- Chunks ----
// A chunk is a header (a tag and a size, in the order the format stores them) and its content.
// The forms differ in where the size starts counting and whether odd contents are padded.
struct ChunkForm {
  uint8_t tagBytes = 4;           // 2 (a number) or 4 (characters in reading order)
  bool sizeFirst = false;         // size, then tag
  bool sizeCountsHeader = false;  // the size includes the header
  bool padEven = false;           // odd contents are followed by a pad byte the size leaves out
  size_t HeaderSize() const { return tagBytes + 4u; }
};

// Tag, size of the content (bitmaps, palettes, fonts, layouts, animations).
inline constexpr ChunkForm kTaggedChunk{4, false, false, false};
// The same with even padding (class items).
inline constexpr ChunkForm kPaddedChunk{4, false, false, true};
// Size of the whole chunk, then a 16-bit type (FLIC animations).
inline constexpr ChunkForm kSizedChunk{2, true, true, false};

// A tag from its four characters in file order, as the walker reports it ("VOL " is 0x204C4F56).
constexpr uint32_t ChunkTag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) | static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

// A tagged chunk's name for refusals: chunk "PBMP" (a character that does not print as '?').
inline std::string ChunkTagName(uint32_t tag) {
  std::string s = "chunk \"";
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(tag >> (8 * i));
    s += c >= 32 && c < 127 ? c : '?';
  }
  return s + "\"";
}

struct Chunk {
  uint32_t tag = 0;
  size_t offset = 0;              // of the header, within the walked bytes
  const uint8_t* data = nullptr;  // the content
  size_t size = 0;                // of the content
};

// Walks the chunks of one level of a span. Every chunk must lie wholly inside its parent, and
// levels go at most kMaxDepth deep: a chunk claiming more is refused, and the walk stops.
class ChunkWalker : public record_detail::Refusals {
 public:
  // Real files nest a handful of levels (a shape, its parts, their meshes, materials; dialogs in
  // dialogs); deeper nesting is damage, and would otherwise only end with the stack.
  static constexpr int kMaxDepth = 64;

  ChunkWalker(const uint8_t* bytes, size_t size, ChunkForm form = kTaggedChunk, int depth = 0)
      : p_(bytes), size_(size), form_(form), depth_(depth) {
    if (depth > kMaxDepth) Refuse("chunk", "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* data() const { return p_; }
  size_t position() const { return pos_; }
  int depth() const { return depth_; }

  // The next chunk of this level; false at the end of the level or on damage (error() says
  // which, and names the chunk).
  bool Next(Chunk* out) {
    if (!ok() || AtEnd()) return false;
    const size_t header = form_.HeaderSize();
    if (size_ - pos_ < header) return Refuse("chunk header", "at " + std::to_string(pos_) + " runs past its parent");
    const uint8_t* h = p_ + pos_;
    uint32_t tag = 0, size = 0;
    const uint8_t* tagAt = form_.sizeFirst ? h + 4 : h;
    const uint8_t* sizeAt = form_.sizeFirst ? h : h + form_.tagBytes;
    for (int i = 0; i < form_.tagBytes; ++i) tag |= static_cast<uint32_t>(tagAt[i]) << (8 * i);
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(sizeAt[i]) << (8 * i);
    uint64_t content = size;
    if (form_.sizeCountsHeader) {
      if (size < header) return Refuse(Name(tag).c_str(), "size " + std::to_string(size) + " is smaller than its header");
      content = size - header;
    }
    if (content > size_ - pos_ - header)
      return Refuse(Name(tag).c_str(), "size " + std::to_string(size) + " runs past its parent");
    out->tag = tag;
    out->offset = pos_;
    out->data = h + header;
    out->size = static_cast<size_t>(content);
    pos_ += header + out->size;
    if (form_.padEven && out->size % 2 != 0 && pos_ < size_) ++pos_;
    return true;
  }
  // Goes on at the chunk's content as part of this level, for containers read in line.
  void Into(const Chunk& c) {
    if (c.data >= p_ && c.data <= p_ + size_) pos_ = static_cast<size_t>(c.data - p_);
  }
  // Steps over `count` bytes that follow a chunk outside its size (a quirk some formats have).
  bool Skip(size_t count, const char* field) {
    if (!ok()) return false;
    if (count > size_ - pos_) return Refuse(field, "runs past its parent");
    pos_ += count;
    return true;
  }
  // The chunks inside a chunk's content, from `skip` bytes in, one level deeper.
  ChunkWalker Children(const Chunk& parent, size_t skip = 0, ChunkForm form = {}, bool sameForm = true) const {
    const ChunkForm f = sameForm ? form_ : form;
    if (skip > parent.size) {
      ChunkWalker w(parent.data, 0, f, depth_ + 1);
      w.Refuse(Name(parent.tag).c_str(), "header runs past the chunk");
      return w;
    }
    return ChunkWalker(parent.data + skip, parent.size - skip, f, depth_ + 1);
  }

 private:
  std::string Name(uint32_t tag) const {
    return form_.tagBytes == 4 ? ChunkTagName(tag) : "chunk type " + std::to_string(tag);
  }
  const uint8_t* p_;
  size_t size_;
  ChunkForm form_;
  int depth_;
  size_t pos_ = 0;
};

// The header of a tagged chunk, for readers that walk a stream rather than a span.
struct ChunkHeaderFields {
  uint32_t tag = 0;
  uint32_t size = 0;
};

template <class Io>
void Layout(Io& io, ChunkHeaderFields& h) {
  io.Field(h.tag, "chunk tag");
  io.Field(h.size, "chunk size");
}

// Writes chunks: Begin puts the header with a size to come, End fills it in and pads.
class ChunkBuilder {
 public:
  explicit ChunkBuilder(std::vector<uint8_t>& out, ChunkForm form = kTaggedChunk) : out_(out), form_(form) {}
  // Returns the header's offset, for End.
  size_t Begin(uint32_t tag) {
    const size_t at = out_.size();
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    if (form_.sizeFirst) {
      put(0, 4);
      put(tag, form_.tagBytes);
    } else {
      put(tag, form_.tagBytes);
      put(0, 4);
    }
    return at;
  }
  // False (and the size left 0) when the content outgrows the 32-bit size.
  bool End(size_t at) {
    const size_t header = form_.HeaderSize();
    const uint64_t content = out_.size() - at - header;
    const uint64_t size = form_.sizeCountsHeader ? content + header : content;
    if (size > UINT32_MAX) return false;
    uint8_t* p = out_.data() + at + (form_.sizeFirst ? 0 : form_.tagBytes);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(size >> (8 * i));
    if (form_.padEven && content % 2 != 0) out_.push_back(0);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
  ChunkForm form_;
};
