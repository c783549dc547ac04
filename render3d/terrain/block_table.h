// The terrain's table of blocks (entry 200 of the volume): one 48-byte entry per block with its
// names and summary, loading blocks on demand, recency stamps, pinning and trimming.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render3d/terrain/terrain_block.h"

class VolumeStream;
class RecordReader;

struct BlockTableEntry {
  std::optional<std::string> name;      // word 0
  int32_t blockId = 0;                  // word 1
  std::unique_ptr<TerrainBlock> block;  // word 2
  int32_t across = 0, down = 0;         // words 3, 4: log2 of the finest level's cells across, down
  int32_t firstLevel = 0, topLevel = 0;  // words 5, 6
  int32_t lowest = INT32_MAX, highest = INT32_MIN;  // words 7, 8
  const MaterialList* extra = nullptr;  // word 9: given to the block when it loads
  std::optional<std::string> listName;  // word 10: the material-list file
  int32_t stamp = 0;                    // word 11; -1 pinned
};

class BlockTable {
 public:
  static constexpr int32_t kPinned = -1;
  static constexpr int32_t kPinnedRank = 0x2000000;
  // Before the stamps reach the pinned rank they are renumbered from 0, order kept.
  static constexpr int32_t kRenumberAt = 0x1000000;

  int32_t nextStamp = 0;
  int32_t growthStep = 5;
  std::vector<BlockTableEntry> entries;

  // Reads the stored table from the volume's entry 200: every entry unloaded, without extra data,
  // stamped with the next stamp. False (table empty) when the entry is missing, short, or holds a
  // count or string that does not fit it.
  bool Read(VolumeStream& volume);
  // The same from the entry's bytes.
  bool ReadBytes(const uint8_t* bytes, size_t size);
  // The stored form of the table, entries and strings.
  std::vector<uint8_t> Stored() const;

  BlockTableEntry* Find(int32_t blockId);
  const BlockTableEntry* Find(int32_t blockId) const;
  // The entry's block, loaded from the volume on first use; null for an unknown id or a block
  // that cannot be read (which stays unloaded). Stamps the entry unless it is pinned.
  TerrainBlock* GetBlock(int32_t blockId, VolumeStream* volume, int32_t baseShift);
  void Pin(int32_t blockId);
  void Touch(int32_t blockId);
  // Keeps the blocks of the `keep` most recent entries (pinned ones first), unloads the rest.
  void Trim(int32_t keep);
  // Appends an entry described from the block, which the table then owns.
  BlockTableEntry& Add(std::unique_ptr<TerrainBlock> block);
  // Copies the block's summary into its entry (nothing without a block).
  static void Refresh(BlockTableEntry& entry);
  void Clear() { entries.clear(); }

 private:
  int32_t TakeStamp();
};

// A name slot: a copy of the text, or none for no text.
void SetOwnedString(std::optional<std::string>& slot, const char* text);
// The length-prefixed string form: int32 length counting the terminating zero, then the bytes.
void WriteCountedString(std::vector<uint8_t>& out, const std::string& text);
// False when the length is below 1, runs past the bytes, or the last byte is not zero.
bool ReadCountedString(RecordReader& in, const uint8_t* bytes, size_t size, std::string* out);
