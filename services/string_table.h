// Id-to-text tables: a record file of 164-byte records (a 32-bit id, 160 bytes of text), sorted
// by id and searched by binary search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class RecordFile;

// One record as stored: a 32-bit id and 160 bytes of text, NUL-padded (a full text has no NUL).
struct StringRecordFields {
  uint32_t id = 0;
  char text[160] = {};
};
template <class Io>
void Layout(Io& io, StringRecordFields& r) {
  io.Field(r.id, "id");
  io.Bytes(r.text, sizeof r.text, "text");
}

struct StringEntry {
  uint32_t id;
  std::string text;
};

// The record file of the entries in the given order (the game sorts them). False, with the reason,
// for more than 32767 entries or a text of more than 159 characters or holding a NUL.
bool BuildStringTable(const std::vector<StringEntry>& entries, std::vector<uint8_t>* out, std::string* error);

class StringTable {
 public:
  static constexpr int32_t kRecordLength = 164;
  static constexpr int32_t kTextLength = 160;

  StringTable() = default;
  explicit StringTable(const char* fileName) { Load(fileName); }
  ~StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Loads the table through the resource locator; 1 on success. A file that cannot be opened
  // leaves the table as it was; a file whose records cannot all be read leaves it empty.
  int Load(const char* fileName);
  // The same from a record file whose header has been read.
  int Load(RecordFile& file);

  // The text of id, valid while the table lives; null when there is none.
  const char* Find(uint32_t id) const;
  // Replaces the text at a position of the sorted table (at most 159 characters).
  void SetText(int32_t index, const char* text);

  int32_t Count() const { return static_cast<int32_t>(records_.size()); }

 private:
  struct StringRecord {
    uint32_t id;
    char text[kTextLength + 1];  // one more than the file's, so a full 160-character text stays terminated
  };
  std::vector<StringRecord> records_;
};
