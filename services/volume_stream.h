// Volume archives (".vol", ".ted"): one file of entries found by name or number, each stored
// plain, run-length coded or LZH coded, read through a memory mapping of the whole file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/block_stream.h"
#include "services/file_stream.h"
#include "services/lzh_stream.h"
#include "services/rle_stream.h"
#include "services/stream_io.h"
#include "platform/file.h"

enum class VolumeStorage : uint8_t {
  Stored = 0,
  RunLength = 1,
  Lzh = 3,
};

// One directory record as stored (14 bytes on disk). For a named entry nameOrId stays the
// offset of its name in the name area.
struct VolumeEntry {
  uint32_t nameOrId = 0xFFFFFFFFu;
  uint32_t blockOffset = 0;
  uint32_t size = 0;
  VolumeStorage storage = VolumeStorage::Stored;  // any byte the file holds; 2 and over are refused
  uint8_t named = 0;

  bool IsFree() const { return !named && nameOrId == 0xFFFFFFFFu; }
};

template <class Io>
void Layout(Io& io, VolumeEntry& e) {
  io.Field(e.nameOrId);
  io.Field(e.blockOffset);
  io.Field(e.size);
  io.Field(e.storage);
  io.Field(e.named);
}

constexpr uint32_t kVolumeFreeId = 0xFFFFFFFFu;
constexpr int kVolumeEntryBytes = 14;

class VolumeStream : public StreamIO {
 public:
  ~VolumeStream() override;

  // The open entry's status; NotAttached before any entry was opened.
  StreamStatus GetStatus() override;
  int32_t GetPosition() override { return currentEntry ? currentEntry->GetPosition() : 0; }
  int SetPosition(int32_t p) override { return currentEntry ? currentEntry->SetPosition(p) : 0; }
  int32_t Query(StreamQuery what) override { return currentEntry ? currentEntry->Query(what) : 0; }
  int Read(int32_t count, void* buffer) override { return currentEntry ? currentEntry->Read(count, buffer) : 0; }

  virtual int OpenEntryById(uint32_t id) = 0;
  virtual int OpenEntryByName(std::string_view name) = 0;
  virtual int32_t GetEntrySizeById(uint32_t id);
  virtual int32_t GetEntrySizeByName(std::string_view name);

  // The entry's bytes inside the mapping (size bytes are readable there), or null when not
  // mapped, missing, empty or not inside the file.
  const uint8_t* GetEntryDataById(uint32_t id);
  const VolumeEntry* FindEntryById(uint32_t id) const;
  const VolumeEntry* FindEntryByName(std::string_view name) const;
  // Copies every entry into a new volume at path; fails when path already opens as a volume.
  int CopyTo(std::string_view path, int32_t entryCapacity, int32_t nameCapacity);

  bool IsOpen() const { return handle != platform::kNoFile; }
  // The directory in its sorted order, free records included, and a named record's name.
  const std::vector<VolumeEntry>& Entries() const { return entries; }
  std::string_view EntryName(const VolumeEntry& e) const;

 protected:
  VolumeStream() { status = StreamStatus::NotAttached; }
  int LoadVolume(std::string_view path, bool writable);
  void ReleaseVolume();
  bool MapView();
  void UnmapView();
  int OpenEntry(const VolumeEntry& e);
  // OpenEntry on the entry a Find gave; none (index < 0) leaves no entry open.
  int OpenFoundEntry(int index);
  void CloseEntryStreams();
  int FindIndexById(uint32_t id) const;
  int FindIndexByName(std::string_view name) const;
  void SortDirectory();

  std::vector<VolumeEntry> entries;
  std::vector<char> nameArea;  // the name bytes (capacity of the "vols" chunk)
  bool hasNames = false;
  uint32_t namesUsed = 0;
  int32_t namesChunkData = 0;  // file offset of the used-length field
  int32_t dirChunkData = 0;    // file offset of the first directory record
  platform::FileHandle handle = platform::kNoFile;
  int64_t fileSize = 0;
  uint8_t* view = nullptr;
  size_t viewSize = 0;
  StreamIO* currentEntry = nullptr;
  MemRWStream mem;
  BlockRWStream block;     // entry chunks of a writable volume
  BlockRStream readBlock;  // entry chunks of a read-only volume, never written back
  RLERStream rleReader;
  LZHRStream lzhReader;
  bool writable = false;
};

class VolumeRStream : public VolumeStream {
 public:
  VolumeRStream() = default;
  ~VolumeRStream() override { CloseVolume(); }

  int OpenVolume(std::string_view path);
  int OpenEntryById(uint32_t id) override;
  int OpenEntryByName(std::string_view name) override;
  // Closes the open entry; the volume stays open.
  void Close() override;
  int CloseVolume();
  int Flush() override { return 1; }
  int Write(int32_t, const void*) override { return 0; }
};

class VolumeRWStream : public VolumeStream {
 public:
  VolumeRWStream() = default;
  ~VolumeRWStream() override { CloseVolume(); }

  int Create(std::string_view path, int32_t entryCapacity, int32_t nameCapacity);
  int OpenVolume(std::string_view path);
  // Starts a new entry whose bytes the caller writes; size 0 takes the size from them.
  int AddEntryById(uint32_t id, VolumeStorage storage, int32_t size);
  int AddEntryByName(std::string_view name, VolumeStorage storage, int32_t size);
  int DeleteEntryById(uint32_t id);
  int DeleteEntryByName(std::string_view name);
  int OpenEntryById(uint32_t id) override;
  int OpenEntryByName(std::string_view name) override;
  // Finishes the current entry.
  void Close() override;
  // Writes the names and the directory back and closes the file.
  int CloseVolume();
  int Flush() override { return currentEntry ? currentEntry->Flush() : 0; }
  int Write(int32_t count, const void* data) override {
    return currentEntry ? currentEntry->Write(count, data) : 0;
  }

 private:
  int AddEntry(bool byName, uint32_t id, std::string_view name, VolumeStorage storage, int32_t size);
  int OpenInPlace(int index);

  int writing = -1;  // directory index of the entry being added
  FileRWStream file;
  RLEWStream rleWriter;
  LZHWStream lzhWriter;
};

// One entry to pack: a name, or (name empty) a number.
struct VolumeItem {
  std::string name;
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};

// Writes a new volume holding the items with one storage code (0, 1 or 3), in a new file renamed
// over `path` only when complete. Capacities of 0 are taken as just enough. False with *error set.
bool PackVolume(const std::string& path, const std::vector<VolumeItem>& items, VolumeStorage storage,
                int32_t entryCapacity, int32_t nameCapacity, std::string* error);
