/*
 * Opens a named resource from the first place that has it and serves reads from there. Open closes
 * the old binding, refuses names that leave the game's folders, then tries the patch folders, the
 * extra folder, the open volume slots, the work folders and the CD folders. A hit binds the object
 * either to the inherited file or, through volume_, to a volume that belongs to its slot; reading,
 * seeking, size and closing all branch on volume_.
 */
#include "services/resource_stream.h"

#include <algorithm>

#include "services/volume_stream.h"
#include "platform/path_resolver.h"
#include "platform/trace.h"

namespace {

const char* Where(FoundIn where) {
  switch (where) {
    case FoundIn::PatchFolder: return "patch folder";
    case FoundIn::ExtraFolder: return "extra folder";
    case FoundIn::Volume: return "volume slot";
    case FoundIn::WorkFolder: return "work folder";
    case FoundIn::CdFolder: return "CD folder";
    case FoundIn::Nowhere: break;
  }
  return "nowhere";
}

}  // namespace

ResourceStream::ResourceStream() { InitResourceLocator(); }

ResourceStream::ResourceStream(const char* name) : ResourceStream() { Open(name); }

// The base destructor knows nothing of volume_, so without this call an entry would stay open in
// the shared slot.
ResourceStream::~ResourceStream() { Close(); }

bool ResourceStream::SearchList(const std::vector<std::string>& folders, const std::string& name) {
  // A file that exists but cannot be opened lets the search go on to the next folder.
  if (SearchFolderList(folders, name, [&](const std::string& host) {
        FileRStream::Open(host);
        if (status != StreamStatus::Ok) return false;
        foundPath_ = host;
        return true;
      }))
    return true;
  FileRStream::Close();
  return false;
}

int ResourceStream::Open(const char* rawName) {
  InitResourceLocator();
  // A volume_ left from the last Open would keep taking the reads even after a folder file was
  // found.
  Close();
  std::string name = rawName ? rawName : "";
  std::replace(name.begin(), name.end(), '/', '\\');
  const bool trace = platform::TraceEnabled("files");
  // Names come from data and user files: one that is absolute or climbs out of its folder is refused.
  if (!platform::IsContainedName(name)) {
    if (trace) platform::Trace("files: \"%s\" refused: not a name inside the game's folders", name.c_str());
    return 0;
  }

  FoundIn where = FoundIn::Nowhere;
  if (SearchList(GetPatchFolders(), name)) {
    where = FoundIn::PatchFolder;
  } else if (!GetExtraSearchDir().empty() && SearchList({GetExtraSearchDir()}, name)) {
    where = FoundIn::ExtraFolder;
  } else {
    // The lowest open slot that has the entry wins: a name in slots 0 and 2 is read from slot 0.
    for (int slot = 0; slot < kVolumeSlots && where == FoundIn::Nowhere; ++slot) {
      if (!IsVolumeSlotOpen(slot)) continue;
      VolumeRStream& volume = GetVolumeSlot(slot);
      if (!volume.OpenEntryByName(name)) continue;
      volume_ = &volume;
      entrySize_ = volume.GetEntrySizeByName(name);
      foundSlot_ = slot;
      // The failed folder searches closed the file, so the status that callers test is set by
      // hand.
      status = StreamStatus::Ok;
      where = FoundIn::Volume;
    }
    if (where == FoundIn::Nowhere) {
      // The CD comes last: EnsureCdReady may stop to ask the player for the disc. An empty CD root
      // skips it, and a cancel ends as not found.
      if (SearchList(GetWorkFolders(), name)) {
        where = FoundIn::WorkFolder;
      } else if (!GetCdRoot().empty() && EnsureCdReady()) {
        if (SearchList(GetCdFolders(), name)) where = FoundIn::CdFolder;
      }
    }
  }

  if (where == FoundIn::Nowhere) {
    if (trace) platform::Trace("files: \"%s\" not found", name.c_str());
    return 0;
  }
  foundIn_ = where;
  if (!trace) return 1;
  if (where == FoundIn::Volume)
    platform::Trace("files: \"%s\" found in volume slot %d %s", name.c_str(), foundSlot_,
                    GetVolumeSlotPath(foundSlot_).c_str());
  else
    platform::Trace("files: \"%s\" found in the %s %s", name.c_str(), Where(where), foundPath_.c_str());
  return 1;
}

void ResourceStream::Close() {
  if (volume_) {
    volume_->Close();
    volume_ = nullptr;
    entrySize_ = 0;
    status = StreamStatus::Closed;
  } else {
    FileRStream::Close();
  }
  foundIn_ = FoundIn::Nowhere;
  foundPath_.clear();
  foundSlot_ = -1;
}

int ResourceStream::Read(int32_t count, void* buffer) {
  if (volume_) return volume_->Read(count, buffer);
  return FileRStream::Read(count, buffer);
}

int32_t ResourceStream::GetPosition() { return volume_ ? volume_->GetPosition() : FileRStream::GetPosition(); }

int ResourceStream::SetPosition(int32_t pos) {
  return volume_ ? volume_->SetPosition(pos) : FileRStream::SetPosition(pos);
}

int ResourceStream::Write(int32_t, const void*) { return 0; }

int32_t ResourceStream::GetSize() { return volume_ ? entrySize_ : FileRStream::GetSize(); }
