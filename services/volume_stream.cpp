/*
 * Reads and writes volumes: a VOL chunk with a directory and an optional name area, followed by
 * VBLK chunks holding the entries' data. Opening maps the file, checks chunk bounds and copies
 * names and directory into memory, where binary searches depend on the order SortDirectory keeps.
 * Reading goes from the mapping through a chunk stream and, for coded entries, a decoder. Adding a
 * new chunk unmaps the file and appends; Close then settles the record. Directory changes reach
 * the file only in CloseVolume.
 */
#include "services/volume_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/little_endian.h"
#include "services/record_layout.h"
#include "platform/case_fold.h"

namespace {

constexpr uint32_t kTagVol = ChunkTag("VOL ");
constexpr uint32_t kTagVolh = ChunkTag("volh");
constexpr uint32_t kTagVols = ChunkTag("vols");
constexpr uint32_t kTagVoli = ChunkTag("voli");
constexpr uint32_t kTagVblk = ChunkTag("VBLK");

void PutEntry(uint8_t* p, const VolumeEntry& e) {
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, e);
  std::memcpy(p, bytes.data(), kVolumeEntryBytes);
}

// Sort and name search share this comparison; if they differed, the binary search would miss
// entries.
int CompareNames(std::string_view a, std::string_view b) { return platform::CompareFolded(a, b); }

// The lookup key: from the last backslash on, backslash included.
std::string_view LookupKey(std::string_view name) {
  size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash);
}

}  // namespace

// ---- VolumeStream

VolumeStream::~VolumeStream() { ReleaseVolume(); }

// A stream stays current after it is closed, so this can report Closed. NotAttached means that no
// entry was opened yet or that the last attempt failed.
StreamStatus VolumeStream::GetStatus() { return currentEntry ? currentEntry->GetStatus() : StreamStatus::NotAttached; }

// Gives an empty view for a record without a name, an offset outside the area or a name with no
// NUL. The view points into nameArea, which is not resized while the volume is open, so it lasts
// until the release.
std::string_view VolumeStream::EntryName(const VolumeEntry& e) const {
  if (!e.named || !hasNames || e.nameOrId >= nameArea.size()) return {};
  const char* p = nameArea.data() + e.nameOrId;
  const void* nul = std::memchr(p, 0, nameArea.size() - e.nameOrId);
  return nul ? std::string_view(p, static_cast<const char*>(nul) - p) : std::string_view();
}

// Keeps an existing view. A new one has the size the file has now, so it must be given up before
// the file grows and made again afterwards.
bool VolumeStream::MapView() {
  if (view) return true;
  if (fileSize <= 0) return false;
  view = static_cast<uint8_t*>(platform::MapFile(handle, static_cast<size_t>(fileSize), writable));
  if (!view) return false;
  viewSize = static_cast<size_t>(fileSize);
  mem.Attach(static_cast<int32_t>(viewSize), view);
  return true;
}

void VolumeStream::UnmapView() {
  if (!view) return;
  // The entry streams read through mem and mem reads from the view, so they are closed in that
  // order before the memory goes away.
  CloseEntryStreams();
  mem.Close();
  platform::UnmapFile(view, viewSize);
  view = nullptr;
  viewSize = 0;
}

// Decoders are closed before the chunks they draw from. The writers are left to
// VolumeRWStream::Close.
void VolumeStream::CloseEntryStreams() {
  rleReader.Close();
  lzhReader.Close();
  readBlock.Close();
  block.Close();
}

// Can be called repeatedly and halfway through a failed load. It stores nothing: changes not
// written by CloseVolume before this are lost.
void VolumeStream::ReleaseVolume() {
  // Needed besides UnmapView, which returns at once when there is no view, as during an append.
  CloseEntryStreams();
  UnmapView();
  if (handle != platform::kNoFile) platform::CloseFile(handle);
  handle = platform::kNoFile;
  entries.clear();
  nameArea.clear();
  hasNames = false;
  namesUsed = 0;
  namesChunkData = dirChunkData = 0;
  fileSize = 0;
  currentEntry = nullptr;
}

// Expects that no volume is open. On failure it releases whatever it had taken and returns 0.
int VolumeStream::LoadVolume(std::string_view path, bool forWriting) {
  writable = forWriting;
  handle = platform::OpenFile(path, forWriting ? platform::FileOpen::ReadWriteExisting : platform::FileOpen::ReadExisting);
  if (handle == platform::kNoFile) return 0;
  fileSize = platform::FileSize(handle);
  auto fail = [this] {
    ReleaseVolume();
    return 0;
  };
  if (fileSize < 8 || fileSize > INT32_MAX || !MapView()) return fail();

  // Every chunk's data must lie inside the "VOL " chunk, and that inside the file.
  const uint8_t* v = view;
  if (LoadLe32(v) != kTagVol) return fail();
  const int64_t volEnd = 8 + int64_t{LoadLe32(v + 4) & kChunkSizeMask};
  if (volEnd > fileSize) return fail();
  int64_t at = 8;
  // Accepts a chunk only if its header and unpadded data end within VOL. Skipping a chunk's
  // padding may carry the position past volEnd; the next call then refuses.
  auto header = [&](uint32_t* tag, uint32_t* sizeField) {
    if (at + 8 > volEnd) return false;
    *tag = LoadLe32(v + at);
    *sizeField = LoadLe32(v + at + 4);
    return at + 8 + int64_t{*sizeField & kChunkSizeMask} <= volEnd;
  };
  uint32_t tag, sizeField;
  if (!header(&tag, &sizeField) || tag != kTagVolh) return fail();
  at += 8 + PaddedChunkLength(sizeField);
  if (!header(&tag, &sizeField)) return fail();
  if (tag == kTagVols) {
    uint32_t length = sizeField & kChunkSizeMask;
    // The first 4 bytes are the used count; with a shorter chunk, length - 4 would wrap round to a
    // huge number.
    if (length < 4) return fail();
    namesChunkData = static_cast<int32_t>(at + 8);
    namesUsed = LoadLe32(v + at + 8);
    if (namesUsed > length - 4) return fail();
    // The unused part is copied too, because the size of nameArea is the capacity AddEntry checks
    // against.
    nameArea.assign(v + at + 12, v + at + 12 + (length - 4));
    hasNames = true;
    at += 8 + PaddedChunkLength(sizeField);
    if (!header(&tag, &sizeField)) return fail();
  }
  if (tag != kTagVoli) return fail();
  dirChunkData = static_cast<int32_t>(at + 8);
  const uint32_t count = (sizeField & kChunkSizeMask) / kVolumeEntryBytes;
  entries.resize(count);
  bool seenFree = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = v + dirChunkData + int64_t{i} * kVolumeEntryBytes;
    VolumeEntry& e = entries[i];
    ReadRecord(p, kVolumeEntryBytes, e);  // inside the directory chunk, checked above
    if (e.named) {
      // A name must lie in the used part of the name area and end there.
      if (seenFree || !hasNames || e.nameOrId >= namesUsed ||
          !std::memchr(nameArea.data() + e.nameOrId, 0, namesUsed - e.nameOrId))
        return fail();
    } else if (e.IsFree()) {
      // From here on a named record is refused: the name search takes a nameless record to lie
      // past all names and would not look behind it.
      seenFree = true;
    }
  }
  return 1;
}

// Stacks the streams: mem over the view, a chunk stream over mem and, for a coded entry, a decoder
// over the chunk. currentEntry ends up as the topmost one, or null if a check fails.
int VolumeStream::OpenEntry(const VolumeEntry& e) {
  currentEntry = nullptr;
  // An append leaves a writable volume without a view; mapping it again takes in the new chunk.
  if (!view && !(writable && MapView())) return 0;
  const int64_t off = e.blockOffset;
  // The size field is read below before the tag is checked, so the whole header must lie in the
  // view. The offset comes from the file and can have any 32-bit value.
  if (off + 8 > static_cast<int64_t>(viewSize)) return 0;
  mem.Attach(static_cast<int32_t>(viewSize), view);
  mem.SetPosition(static_cast<int32_t>(off));
  // Only a chunk of known size can be overwritten in place; any other is read without write-back.
  BlockStream* chunk = &readBlock;
  if (writable && (LoadLe32(view + off + 4) & kChunkSizeMask) != 0) {
    if (!block.OpenExpect(&mem, kTagVblk)) return 0;
    chunk = &block;
  } else if (!readBlock.OpenExpect(&mem, kTagVblk)) {
    return 0;
  }
  const uint32_t stored = chunk->DataSize();
  // Refuses a chunk that claims more than the file has, such as 100,000 bytes at offset 88 in a
  // file of 116.
  if (off + 8 + stored > static_cast<int64_t>(viewSize)) {
    CloseEntryStreams();
    return 0;
  }
  switch (e.storage) {
    case VolumeStorage::Stored: currentEntry = chunk; break;
    case VolumeStorage::RunLength:
      rleReader.Attach(chunk);
      rleReader.LimitOutput(e.size);
      currentEntry = &rleReader;
      break;
    case VolumeStorage::Lzh:
      // The decoder also gets the coded bytes directly. A size field of 0 does not tell where they
      // end, so the rest of the view is the limit.
      lzhReader.Attach(chunk, view + off + 8, stored ? stored : viewSize - static_cast<size_t>(off + 8));
      lzhReader.LimitOutput(e.size);
      currentEntry = &lzhReader;
      break;
    default: CloseEntryStreams(); return 0;
  }
  return currentEntry->GetStatus() == StreamStatus::Ok ? 1 : 0;
}

int VolumeStream::OpenFoundEntry(int index) {
  if (index < 0) {
    currentEntry = nullptr;
    return 0;
  }
  return OpenEntry(entries[static_cast<size_t>(index)]);
}

// Named records count as lower than any id. With the records ab, 5, 9, free, a search for 5 tries
// index 2, finds 9, and then hits index 1. Searching for kVolumeFreeId gives some free record,
// which is how AddEntry gets its slot.
int VolumeStream::FindIndexById(uint32_t id) const {
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    size_t m = lo + (hi - lo) / 2;
    const VolumeEntry& e = entries[m];
    if (e.named || id > e.nameOrId) {
      lo = m + 1;
    } else if (id < e.nameOrId) {
      hi = m;
    } else {
      return static_cast<int>(m);
    }
  }
  return -1;
}

int VolumeStream::FindIndexByName(std::string_view name) const {
  std::string_view key = LookupKey(name);
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    size_t m = lo + (hi - lo) / 2;
    const VolumeEntry& e = entries[m];
    if (!e.named) {
      hi = m;
      continue;
    }
    int c = CompareNames(key, EntryName(e));
    if (c == 0) return static_cast<int>(m);
    if (c < 0) {
      hi = m;
    } else {
      lo = m + 1;
    }
  }
  return -1;
}

// The pointer leads into entries. Adding, deleting or closing a written entry sorts them, and it
// may then show a different record.
const VolumeEntry* VolumeStream::FindEntryById(uint32_t id) const {
  int i = FindIndexById(id);
  return i < 0 ? nullptr : &entries[static_cast<size_t>(i)];
}

const VolumeEntry* VolumeStream::FindEntryByName(std::string_view name) const {
  int i = FindIndexByName(name);
  return i < 0 ? nullptr : &entries[static_cast<size_t>(i)];
}

int32_t VolumeStream::GetEntrySizeById(uint32_t id) {
  const VolumeEntry* e = FindEntryById(id);
  return e ? static_cast<int32_t>(e->size) : -1;
}

int32_t VolumeStream::GetEntrySizeByName(std::string_view name) {
  const VolumeEntry* e = FindEntryByName(name);
  return e ? static_cast<int32_t>(e->size) : -1;
}

// Needs no open entry and leaves the current one alone. It points at the chunk's bytes as stored,
// so they are the contents only of a Stored entry. The pointer ends with the view, for instance at
// the next append.
const uint8_t* VolumeStream::GetEntryDataById(uint32_t id) {
  const VolumeEntry* e = FindEntryById(id);
  if (!view || !e || e->size == 0) return nullptr;
  const int64_t off = e->blockOffset;
  if (off + 8 + int64_t{e->size} > static_cast<int64_t>(viewSize) || LoadLe32(view + off) != kTagVblk) return nullptr;
  return view + off + 8;
}

// Names come first in folded order, then ids as unsigned numbers; free records have the highest id
// and so come last. Must run after a record changes and before the next search.
void VolumeStream::SortDirectory() {
  std::stable_sort(entries.begin(), entries.end(), [this](const VolumeEntry& a, const VolumeEntry& b) {
    if (a.named && b.named) return CompareNames(EntryName(a), EntryName(b)) < 0;
    if (a.named != b.named) return a.named != 0;
    return a.nameOrId < b.nameOrId;
  });
}

// Decodes the live entries and codes them again into a new volume, which leaves deleted and
// replaced chunks behind. A target that already opens as a volume is refused.
int VolumeStream::CopyTo(std::string_view path, int32_t entryCapacity, int32_t nameCapacity) {
  {
    VolumeRStream probe;
    if (probe.OpenVolume(path)) return 0;
  }
  VolumeRWStream out;
  if (!out.Create(path, entryCapacity, nameCapacity)) return 0;
  // A writable source may still have an entry being written. Finishing it changes and sorts the
  // records, so this comes before the list is taken.
  Close();
  struct Item {
    VolumeEntry entry;
    std::string name;
  };
  std::vector<Item> items;
  for (const VolumeEntry& e : entries)
    if (!e.IsFree()) items.push_back({e, std::string(EntryName(e))});
  std::vector<uint8_t> buffer(64 * 1024);
  for (const Item& it : items) {
    const VolumeEntry& e = it.entry;
    if (e.named) {
      OpenEntryByName(it.name);
      out.AddEntryByName(it.name, e.storage, static_cast<int32_t>(e.size));
    } else {
      OpenEntryById(e.nameOrId);
      out.AddEntryById(e.nameOrId, e.storage, static_cast<int32_t>(e.size));
    }
    uint32_t left = e.size;
    // The results of the open and the add above are not looked at, because either failure leaves
    // no current entry and shows here as NotAttached. EndOfData is accepted from the source only.
    auto failed = [&] {
      StreamStatus here = GetStatus();
      return out.GetStatus() != StreamStatus::Ok || (here != StreamStatus::Ok && here != StreamStatus::EndOfData);
    };
    while (left > 0 && !failed()) {
      int32_t n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(buffer.size())));
      Read(n, buffer.data());
      if (failed()) break;
      out.Write(n, buffer.data());
      left -= static_cast<uint32_t>(n);
    }
    // Also catches an empty entry that could not be opened or added, for which the loop never ran.
    if (failed()) {
      Close();
      out.Close();
      return 0;
    }
    Close();
    out.Close();
  }
  return out.CloseVolume();
}

// ---- VolumeRStream

int VolumeRStream::OpenVolume(std::string_view path) {
  CloseVolume();
  return LoadVolume(path, false);
}

void VolumeRStream::Close() { CloseEntryStreams(); }

int VolumeRStream::CloseVolume() {
  ReleaseVolume();
  return 1;
}

int VolumeRStream::OpenEntryById(uint32_t id) {
  Close();
  return OpenFoundEntry(FindIndexById(id));
}

int VolumeRStream::OpenEntryByName(std::string_view name) {
  Close();
  return OpenFoundEntry(FindIndexByName(name));
}

// ---- VolumeRWStream

int VolumeRWStream::OpenVolume(std::string_view path) {
  // Stores the directory of a volume that is still open before its handle is replaced.
  CloseVolume();
  return LoadVolume(path, true);
}

int VolumeRWStream::Create(std::string_view path, int32_t entryCapacity, int32_t nameCapacity) {
  CloseVolume();
  // Keeps every offset and size well inside 31 bits.
  if (entryCapacity < 0 || nameCapacity < 0 || entryCapacity > (1 << 24) || nameCapacity > (1 << 26)) return 0;
  FileWStream out;
  if (!out.Open(path)) return 0;
  BlockRWStream vol, sub;
  // The chunks are nested, sub writing into vol and vol into out, so sub is closed first. A size
  // of 0 is replaced at Close by the number of bytes written.
  vol.Create(&out, kTagVol, 0, true);
  sub.Create(&vol, kTagVolh, 0, true);
  sub.Close();
  if (nameCapacity != 0) {
    // Rounds the name bytes up to a multiple of 4 and adds the used count: 10 gives 12 + 4 = 16.
    // Only the count is written here; the declared size gives the chunk its full length.
    sub.Create(&vol, kTagVols, static_cast<uint32_t>((nameCapacity + 3) & ~3) + 4, true);
    const uint8_t unused[4] = {};
    sub.Write(4, unused);
    sub.Close();
  }
  sub.Create(&vol, kTagVoli, 0, true);
  std::vector<uint8_t> records(static_cast<size_t>(entryCapacity) * kVolumeEntryBytes);
  // Records start out free, and later adds only fill them in, so the directory keeps its place and
  // size in the file.
  for (int32_t i = 0; i < entryCapacity; ++i) PutEntry(records.data() + i * kVolumeEntryBytes, VolumeEntry{});
  sub.Write(static_cast<int32_t>(records.size()), records.data());
  sub.Close();
  vol.Close();
  if (out.GetStatus() != StreamStatus::Ok) return 0;  // the stream's Close keeps the old file
  out.Truncate();
  out.Close();
  if (out.GetStatus() != StreamStatus::Closed) return 0;
  return OpenVolume(path);
}

// Keeps the record as it is. With writing at -1, Close has no new record to settle.
int VolumeRWStream::OpenInPlace(int index) {
  writing = -1;
  return OpenEntry(entries[static_cast<size_t>(index)]);
}

// Replaces the entry with the same key or takes a free record, and leaves a stream open for
// writing that must be ended by Close or a call that closes. A size of 0 asks for the size to be
// counted.
int VolumeRWStream::AddEntry(bool byName, uint32_t id, std::string_view name, VolumeStorage storage, int32_t size) {
  if (!IsOpen()) return 0;
  Close();
  currentEntry = nullptr;
  if ((storage != VolumeStorage::Stored && storage != VolumeStorage::RunLength && storage != VolumeStorage::Lzh) || size < 0) return 0;
  // A NUL would end the stored name early, and the free id would make the record look unused.
  if (byName ? (name.find('\0') != std::string_view::npos) : id == kVolumeFreeId) return 0;
  int existing = byName ? FindIndexByName(name) : FindIndexById(id);
  // Size 0 is kept out: it says the size is not known yet, and an empty chunk has no room to be
  // overwritten.
  if (storage == VolumeStorage::Stored && existing >= 0 && size > 0 && entries[static_cast<size_t>(existing)].size == uint32_t(size))
    return OpenInPlace(existing);
  // Everything is checked before the old entry is let go.
  if (byName && (!hasNames || namesUsed + name.size() + 1 > nameArea.size())) return 0;
  if (existing < 0 && FindIndexById(kVolumeFreeId) < 0) return 0;
  // The 16 leaves room for the 8-byte chunk header and the padding.
  if (fileSize + 16 + int64_t{size} > INT32_MAX) return 0;
  // The view covers only the old length, while the append goes through the file handle.
  UnmapView();
  if (existing >= 0) {
    entries[static_cast<size_t>(existing)] = VolumeEntry{};
    // The slot search below is binary, so the freed record must first move to its place among the
    // free ones.
    SortDirectory();
  }
  int slot = FindIndexById(kVolumeFreeId);
  VolumeEntry& e = entries[static_cast<size_t>(slot)];
  if (byName) {
    // The name of a replaced entry stays where it is, so the replacement needs room for its name
    // again.
    std::memcpy(nameArea.data() + namesUsed, name.data(), name.size());
    nameArea[namesUsed + name.size()] = '\0';
    e.nameOrId = namesUsed;
    namesUsed += static_cast<uint32_t>(name.size() + 1);
  } else {
    e.nameOrId = id;
  }
  e.size = static_cast<uint32_t>(size);
  e.blockOffset = static_cast<uint32_t>(fileSize);
  e.storage = storage;
  e.named = byName ? 1 : 0;
  // The index holds until Close sorts. Meanwhile the record stands in its former free slot, out of
  // order, and searches may miss it.
  writing = slot;
  file.Attach(handle);
  file.SetPosition(static_cast<int32_t>(fileSize));
  // Coded chunks always take their size from the bytes stored.
  block.Create(&file, kTagVblk, storage == VolumeStorage::Stored ? static_cast<uint32_t>(size) : 0, true);
  switch (storage) {
    case VolumeStorage::Stored: currentEntry = &block; break;
    case VolumeStorage::RunLength:
      rleWriter.Attach(&block);
      currentEntry = &rleWriter;
      break;
    default:
      lzhWriter.Attach(&block);
      currentEntry = &lzhWriter;
      break;
  }
  return currentEntry->GetStatus() == StreamStatus::Ok ? 1 : 0;
}

int VolumeRWStream::AddEntryById(uint32_t id, VolumeStorage storage, int32_t size) {
  return AddEntry(false, id, {}, storage, size);
}

int VolumeRWStream::AddEntryByName(std::string_view name, VolumeStorage storage, int32_t size) {
  return AddEntry(true, 0, name, storage, size);
}

// After an append this decides whether the record stands, sets the file's length and sorts the
// directory. currentEntry is kept so that GetStatus still has a stream to ask.
void VolumeRWStream::Close() {
  if (!currentEntry) return;
  if (writing < 0) {
    CloseEntryStreams();
    return;
  }
  VolumeEntry& e = entries[static_cast<size_t>(writing)];
  // Taken before anything is closed, since a closed stream's status would look like a failure.
  StreamStatus st = currentEntry->GetStatus();
  bool failed = st != StreamStatus::Ok && st != StreamStatus::EndOfData;
  // The position counts bytes before coding: five A's give 5, though their run-length chunk holds
  // 2.
  if (!failed && e.size == 0) e.size = static_cast<uint32_t>(currentEntry->GetPosition());
  // The coders go first so that output they still hold reaches the chunk. The chunk's own status
  // is read after that but before its Close.
  rleWriter.Close();
  lzhWriter.Close();
  StreamStatus chunkStatus = block.GetStatus();
  failed = failed || (chunkStatus != StreamStatus::Ok && chunkStatus != StreamStatus::EndOfData) || file.GetStatus() != StreamStatus::Ok;
  block.Close();
  // A failed entry is dropped whole rather than left pointing at bytes never stored.
  if (failed) {
    e = VolumeEntry{};
  } else {
    fileSize += 8 + PaddedChunkLength(block.sizeField);
  }
  // After a failure fileSize is unchanged, so this cuts the half-written chunk off again.
  platform::TruncateFile(handle, fileSize);
  file.Close();
  writing = -1;
  SortDirectory();
}

// Frees only the record; the chunk's bytes stay in the file and are left out by CopyTo.
int VolumeRWStream::DeleteEntryById(uint32_t id) {
  Close();
  int i = FindIndexById(id);
  // The free id would match an unused record and pass for a deletion.
  if (i < 0 || id == kVolumeFreeId) return 0;
  entries[static_cast<size_t>(i)] = VolumeEntry{};
  SortDirectory();
  return 1;
}

int VolumeRWStream::DeleteEntryByName(std::string_view name) {
  Close();
  int i = FindIndexByName(name);
  if (i < 0) return 0;
  entries[static_cast<size_t>(i)] = VolumeEntry{};
  SortDirectory();
  return 1;
}

int VolumeRWStream::OpenEntryById(uint32_t id) {
  Close();
  writing = -1;
  return OpenFoundEntry(FindIndexById(id));
}

int VolumeRWStream::OpenEntryByName(std::string_view name) {
  Close();
  writing = -1;
  return OpenFoundEntry(FindIndexByName(name));
}

// Stores names and directory through a view of the finished file; without this call the next open
// would not see entries added or deleted. Returns 1 if nothing is open, and 0 with the volume
// still open if mapping fails.
int VolumeRWStream::CloseVolume() {
  if (!IsOpen()) return 1;
  Close();
  if (!MapView()) return 0;
  if (hasNames) {
    StoreLe32(view + namesChunkData, namesUsed);
    uint8_t* names = view + namesChunkData + 4;
    uint32_t at = 0;
    // A separate buffer, because names go out in directory order and packing them in place could
    // cover one not yet read.
    std::vector<char> packed(nameArea.size());
    for (VolumeEntry& e : entries) {
      if (!e.named) continue;
      std::string_view n = EntryName(e);
      if (at + n.size() + 1 > packed.size()) break;
      std::memcpy(packed.data() + at, n.data(), n.size());
      packed[at + n.size()] = '\0';
      e.nameOrId = at;
      at += static_cast<uint32_t>(n.size() + 1);
    }
    std::memcpy(names, packed.data(), at);
  }
  for (size_t i = 0; i < entries.size(); ++i) PutEntry(view + dirChunkData + i * kVolumeEntryBytes, entries[i]);
  UnmapView();
  platform::TruncateFile(handle, fileSize);
  ReleaseVolume();
  return 1;
}

bool PackVolume(const std::string& path, const std::vector<VolumeItem>& items, VolumeStorage storage,
                int32_t entryCapacity, int32_t nameCapacity, std::string* error) {
  int64_t names = 0;
  for (const VolumeItem& it : items) names += it.name.empty() ? 0 : static_cast<int64_t>(it.name.size()) + 1;
  if (entryCapacity == 0) entryCapacity = static_cast<int32_t>(items.size());
  if (nameCapacity == 0) nameCapacity = static_cast<int32_t>(names);
  // Packed in a new file of its own beside the target (made exclusively, never through a link) and
  // renamed over it only when complete, so a failure leaves neither a half-made volume nor a lost
  // old one. Only a regular file is ever replaced.
  std::string part;
  const platform::FileHandle reserved = platform::CreateNewFile(path, &part);
  if (reserved == platform::kNoFile) {
    // Read at once, before another call can change the error number.
    const int err = platform::LastFileError();
    *error = err == EEXIST ? path + " is not a regular file; it is left as it is"
                           : "cannot create volume " + path + ": " + std::strerror(err);
    return false;
  }
  // Only the reserved name is needed, since Create opens the file itself.
  platform::CloseFile(reserved);
  VolumeRWStream vol;
  auto fail = [&](const std::string& why) {
    vol.CloseVolume();
    platform::DiscardNewFile(part);
    *error = why;
    return false;
  };
  if (!vol.Create(part, entryCapacity, nameCapacity)) return fail("cannot create volume " + path);
  // An item that repeats an earlier name or id replaces that entry.
  for (const VolumeItem& it : items) {
    if (it.bytes.size() > 0x7FFF0000u) return fail("entry too large: " + it.name);
    const int32_t size = static_cast<int32_t>(it.bytes.size());
    const std::string label = it.name.empty() ? "#" + std::to_string(it.id) : it.name;
    int ok = it.name.empty() ? vol.AddEntryById(it.id, storage, size) : vol.AddEntryByName(it.name, storage, size);
    if (!ok) return fail("cannot add " + label + ": the directory or the name area is full");
    if (size > 0 && !vol.Write(size, it.bytes.data())) return fail("cannot write " + label);
    vol.Close();
    // Close returns no result but drops a failed entry, so a missing record is how a late write
    // failure shows.
    if ((it.name.empty() ? vol.GetEntrySizeById(it.id) : vol.GetEntrySizeByName(it.name)) < 0)
      return fail("cannot store " + label);
  }
  // The directory must be stored and the handle closed before the file is renamed.
  if (!vol.CloseVolume()) return fail("cannot finish volume " + path);
  if (!platform::CommitNewFile(part, path)) {
    const int err = platform::LastFileError();
    return fail(err == EEXIST ? path + " is not a regular file; it is left as it is"
                              : "cannot replace " + path + ": " + std::strerror(err));
  }
  return true;
}
