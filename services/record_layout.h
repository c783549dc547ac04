// A stored record's fields are described once, as a function template that visits each field in
// file order: `template <class Io> void Layout(Io& io, Record& r)`. Reading and writing both go
// through it, so a field cannot be read one way and written another. Every field is little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Reads fields from a byte span; running past its end fails, and every later field reads as 0.
class RecordReader {
 public:
  RecordReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

  template <typename T>
  void Field(T& value) {
    if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> raw{};
      Field(raw);
      value = static_cast<T>(raw);
    } else {
      static_assert(std::is_integral_v<T>, "fields are integers, enums or byte arrays");
      using U = std::make_unsigned_t<T>;
      U v = 0;
      if (Take(sizeof(T)))
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | static_cast<U>(p_[pos_ - sizeof(T) + i]) << (8 * i));
      value = static_cast<T>(v);
    }
  }
  // A fixed block of bytes (texts, names).
  void Bytes(void* out, size_t count) {
    if (Take(count))
      std::memcpy(out, p_ + pos_ - count, count);
    else
      std::memset(out, 0, count);
  }
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    pos_ += n;
    return true;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields to a byte vector.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}

  template <typename T>
  void Field(const T& value) {
    if constexpr (std::is_enum_v<T>) {
      Field(static_cast<std::underlying_type_t<T>>(value));
    } else {
      static_assert(std::is_integral_v<T>, "fields are integers, enums or byte arrays");
      const auto v = static_cast<std::make_unsigned_t<T>>(value);
      for (size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  void Bytes(const void* in, size_t count) {
    const auto* b = static_cast<const uint8_t*>(in);
    out_.insert(out_.end(), b, b + count);
  }
  bool ok() const { return true; }

 private:
  std::vector<uint8_t>& out_;
};

// The record's stored size, from its layout.
class RecordSizer {
 public:
  template <typename T>
  void Field(const T&) {
    size += sizeof(T);
  }
  void Bytes(const void*, size_t count) { size += count; }
  size_t size = 0;
};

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

template <typename Record>
size_t StoredRecordSize() {
  RecordSizer s;
  Record r{};
  Layout(s, r);
  return s.size;
}
