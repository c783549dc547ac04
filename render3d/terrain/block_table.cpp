/*
 * Keeps the table of terrain blocks and decides which stay in memory. The table is read from and
 * stored as fixed records followed by their strings, while the blocks themselves load one at a
 * time on request. Recency is a rising counter: using an entry gives it the next number, and
 * trimming sorts by that number with pinned entries first. Reading, adding and trimming replace or
 * move entries, so a pointer to one must not be held across those calls.
 */
#include "render3d/terrain/block_table.h"

#include <algorithm>
#include <climits>

#include "services/record_layout.h"
#include "services/volume_stream.h"

void SetOwnedString(std::optional<std::string>& slot, const char* text) {
  if (text)
    slot = std::string(text);
  else
    slot.reset();
}

void WriteCountedString(std::vector<uint8_t>& out, const std::string& text) {
  RecordWriter w(out);
  w.Field(static_cast<int32_t>(text.size() + 1));
  w.Bytes(text.c_str(), text.size() + 1);
}

bool ReadCountedString(RecordReader& in, const uint8_t* bytes, size_t size, std::string* out) {
  int32_t length = 0;
  in.Field(length);
  // The length is tested against the bytes left before the text is touched. A length of 1 is valid
  // and gives an empty string.
  if (!in.ok() || length < 1 || static_cast<size_t>(length) > size - in.position()) return false;
  const char* text = reinterpret_cast<const char*>(bytes + in.position());
  if (text[length - 1] != '\0') return false;
  *out = std::string(text);  // up to the first zero
  // The text was taken straight from the buffer, so the reader must still be moved past it to
  // reach the next string.
  std::vector<uint8_t> skip(static_cast<size_t>(length));
  in.Bytes(skip.data(), skip.size());
  return in.ok();
}

bool BlockTable::Read(VolumeStream& volume) {
  const VolumeEntry* e = volume.FindEntryById(kTerrainDirectoryEntry);
  if (!e || e->storage != VolumeStorage::Stored) {
    entries.clear();
    return false;
  }
  return ReadBytes(volume.GetEntryDataById(kTerrainDirectoryEntry), e->size);
}

bool BlockTable::ReadBytes(const uint8_t* bytes, size_t size) {
  entries.clear();
  if (!bytes) return false;
  RecordReader in(bytes, size);
  DirectoryHead head;
  Layout(in, head);
  // Dividing the bytes left by the record size bounds the count without a product that could
  // overflow, and keeps a damaged count from sizing the vectors below.
  if (!in.ok() || head.count < 0 || static_cast<size_t>(head.count) > (size - in.position()) / kDirectoryRecordBytes)
    return false;
  std::vector<BlockTableEntry> read(static_cast<size_t>(head.count));
  std::vector<DirectoryRecordWords> words(read.size());
  // The records all come before the first string, so they are read in one pass; the flags then
  // tell which strings follow, name before list name, as Stored writes them.
  for (DirectoryRecordWords& w : words) Layout(in, w);
  for (size_t i = 0; i < read.size(); ++i) {
    const DirectoryRecordWords& w = words[i];
    BlockTableEntry& entry = read[i];
    std::string text;
    if (w.nameFlag != 0) {
      if (!ReadCountedString(in, bytes, size, &text)) return false;
      entry.name = text;
    }
    if (w.listFlag != 0) {
      if (!ReadCountedString(in, bytes, size, &text)) return false;
      entry.listName = text;
    }
    entry.blockId = w.blockId;
    entry.across = w.across;
    entry.down = w.down;
    entry.firstLevel = w.firstLevel;
    entry.topLevel = w.topLevel;
    entry.lowest = w.lowest;
    entry.highest = w.highest;
    entry.stamp = nextStamp;
  }
  entries = std::move(read);
  return true;
}

std::vector<uint8_t> BlockTable::Stored() const {
  std::vector<uint8_t> out;
  RecordWriter w(out);
  DirectoryHead head;
  head.count = static_cast<int32_t>(entries.size());
  Layout(w, head);
  for (const BlockTableEntry& e : entries) {
    DirectoryRecordWords r;
    r.nameFlag = e.name ? 1 : 0;
    r.blockId = e.blockId;
    r.across = e.across;
    r.down = e.down;
    r.firstLevel = e.firstLevel;
    r.topLevel = e.topLevel;
    r.lowest = e.lowest;
    r.highest = e.highest;
    r.listFlag = e.listName ? 1 : 0;
    Layout(w, r);
  }
  for (const BlockTableEntry& e : entries) {
    if (e.name) WriteCountedString(out, *e.name);
    if (e.listName) WriteCountedString(out, *e.listName);
  }
  return out;
}

BlockTableEntry* BlockTable::Find(int32_t blockId) {
  for (BlockTableEntry& e : entries)
    if (e.blockId == blockId) return &e;
  return nullptr;
}

const BlockTableEntry* BlockTable::Find(int32_t blockId) const { return const_cast<BlockTable*>(this)->Find(blockId); }

int32_t BlockTable::TakeStamp() {
  if (nextStamp >= kRenumberAt) {
    // Renumber the unpinned stamps 0, 1, ... in their order, so none climbs to the pinned rank.
    std::vector<BlockTableEntry*> order;
    for (BlockTableEntry& e : entries)
      if (e.stamp != kPinned) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->stamp < b->stamp; });
    // Unpinned stamps 9, 3, 3 become 2, 0, 1, equal ones keeping table order, and the next stamp
    // is 3.
    int32_t s = 0;
    for (BlockTableEntry* e : order) e->stamp = s++;
    nextStamp = s;
  }
  return nextStamp++;
}

TerrainBlock* BlockTable::GetBlock(int32_t blockId, VolumeStream* volume, int32_t baseShift) {
  BlockTableEntry* e = Find(blockId);
  if (!e) return nullptr;
  // A failed load leaves the block null, so the next call tries again. Without a volume only a
  // block already in memory is returned.
  if (!e->block && volume) {
    e->block = LoadTerrainBlock(*volume, blockId, baseShift);
    if (e->block && e->extra) e->block->SetMaterialList(e->extra);
  }
  if (e->stamp != kPinned) e->stamp = TakeStamp();
  return e->block.get();
}

void BlockTable::Pin(int32_t blockId) {
  if (BlockTableEntry* e = Find(blockId)) e->stamp = kPinned;
}

// Unlike GetBlock this also ends a pin, since the entry leaves with an ordinary stamp.
void BlockTable::Touch(int32_t blockId) {
  if (BlockTableEntry* e = Find(blockId)) {
    e->stamp = kPinned;  // out of the renumbering, then a fresh stamp
    e->stamp = TakeStamp();
  }
}

void BlockTable::Trim(int32_t keep) {
  auto rank = [](const BlockTableEntry& e) { return e.stamp == kPinned ? kPinnedRank : e.stamp; };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const BlockTableEntry& a, const BlockTableEntry& b) { return rank(a) > rank(b); });
  // Pinned entries use up the allowance first: with keep 2, one pinned entry and stamps 9 and 4,
  // the block stamped 4 goes. Entries with no block loaded take up places too.
  const size_t kept = keep < 0 ? 0 : std::min(static_cast<size_t>(keep), entries.size());
  for (size_t i = kept; i < entries.size(); ++i)
    if (entries[i].stamp != kPinned) entries[i].block.reset();  // a pinned block survives any trim
}

void BlockTable::Refresh(BlockTableEntry& e) {
  const TerrainBlock* b = e.block.get();
  if (!b) return;
  e.blockId = b->levelKey;
  e.firstLevel = b->firstLevel;
  e.topLevel = b->topLevel;
  const TerrainLevel* finest = b->levels.empty() ? nullptr : &b->levels.front();
  e.across = finest ? finest->widthLog2 + 1 : 0;
  e.down = finest ? finest->heightLog2 + 1 : 0;
  // Without heights of its own the block gets a reversed range, lowest above highest, which stands
  // for empty.
  if (b->sharedHeights || b->heights.empty()) {
    e.lowest = INT32_MAX;
    e.highest = INT32_MIN;
  } else {
    e.lowest = b->lowest;
    e.highest = b->highest;
  }
}

BlockTableEntry& BlockTable::Add(std::unique_ptr<TerrainBlock> block) {
  BlockTableEntry e;
  e.block = std::move(block);
  Refresh(e);
  // Stamp 0 ranks the new entry among the oldest until GetBlock or Touch gives it a fresh one.
  e.stamp = 0;
  entries.push_back(std::move(e));
  return entries.back();
}
