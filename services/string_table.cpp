/*
 * Loads fixed-length id and text records into memory, sorts them by id for lookup, and builds such
 * a file from entries. Loading fills a separate vector and moves it in only after every record is
 * read and sorted, which Find's binary search depends on. SetText changes text in place and leaves
 * ids alone, so the order holds.
 */
#include "services/string_table.h"

#include <algorithm>
#include <cstring>

#include "services/record_layout.h"
#include "services/record_file.h"

int StringTable::Load(const char* fileName) {
  RecordFile file;
  if (!file.Open(fileName)) return 0;
  int ok = Load(file);
  file.Close();
  return ok;
}

int StringTable::Load(RecordFile& file) {
  StreamIO* in = file.Stream();
  // Only 164-byte records in a sane count can be trusted; anything else is refused whole.
  if (!in || file.length != kRecordLength || file.count < 0) {
    records_.clear();
    return 0;
  }
  std::vector<StringRecord> records(static_cast<size_t>(file.count));
  uint8_t raw[kRecordLength];
  for (StringRecord& r : records) {
    if (!in->Read(kRecordLength, raw)) {
      records_.clear();
      return 0;
    }
    StringRecordFields stored;
    ReadRecord(raw, sizeof raw, stored);
    r.id = stored.id;
    std::memcpy(r.text, stored.text, kTextLength);
    r.text[kTextLength] = '\0';
  }
  // Stable, so records sharing an id keep their file order and Find returns the first of them.
  std::stable_sort(records.begin(), records.end(), [](const StringRecord& a, const StringRecord& b) { return a.id < b.id; });
  records_ = std::move(records);
  return 1;
}

const char* StringTable::Find(uint32_t id) const {
  auto it = std::lower_bound(records_.begin(), records_.end(), id,
                             [](const StringRecord& r, uint32_t key) { return r.id < key; });
  if (it == records_.end() || it->id != id) return nullptr;
  return it->text;
}

void StringTable::SetText(int32_t index, const char* text) {
  if (index < 0 || index >= Count() || !text) return;
  char* dst = records_[static_cast<size_t>(index)].text;
  size_t n = std::min<size_t>(std::strlen(text), kTextLength - 1);
  std::memcpy(dst, text, n);
  // Clears the rest of the 161-byte field, terminator included: a 5-character text is followed by
  // 156 zero bytes.
  std::memset(dst + n, 0, sizeof(StringRecord::text) - n);
}

bool BuildStringTable(const std::vector<StringEntry>& entries, std::vector<uint8_t>* out, std::string* error) {
  std::vector<StringRecordFields> records(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& text = entries[i].text;
    if (text.size() >= StringTable::kTextLength || text.find('\0') != std::string::npos) {
      if (error != nullptr)
        *error = "text of id " + std::to_string(entries[i].id) + ": longer than 159 characters or holding a NUL";
      return false;
    }
    records[i].id = entries[i].id;
    // The record's text starts zeroed, so copying only the characters leaves it NUL-padded; the
    // check above guarantees at least one NUL.
    std::memcpy(records[i].text, text.data(), text.size());
  }
  return WriteRecordTable(records, static_cast<int16_t>(StringTable::kRecordLength), out, error);
}
