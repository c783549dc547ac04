/*
 * Opens a named resource as a read-only stdio stream by probing the locator's folder lists in
 * order: patch, extra, work, then CD. Open closes whatever was open, normalises and vets the name,
 * and SearchList hands each candidate to OpenFile until one opens; the folder kind and host path
 * that won are kept for the accessors. The status field then gates the rest: Read and SetPosition
 * need it to be Ok, and EndOfData is the one failed state a seek can undo.
 */
#include "app/resource_stream.h"

#include <algorithm>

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

ResourceStream::ResourceStream() {
  InitResourceLocator();
  status = Closed;
}

ResourceStream::ResourceStream(const char* name) : ResourceStream() { Open(name); }

ResourceStream::~ResourceStream() { Close(); }

int ResourceStream::OpenFile(const std::string& hostPath) {
  file_ = std::fopen(hostPath.c_str(), "rb");
  if (!file_) {
    status = IoError;
    return 0;
  }
  status = Ok;
  return 1;
}

bool ResourceStream::SearchList(const std::vector<std::string>& folders, const std::string& name) {
  for (const std::string& folder : folders) {
    std::string path = folder + "\\" + name;
    // A path of exactly kMaxLocatorPath characters is still tried; a longer one skips only this
    // folder, not the search.
    if (path.size() > kMaxLocatorPath) continue;
    std::string host;
    if (platform::ResolvePath(path, &host) != platform::PathKind::File) continue;
    if (OpenFile(host)) {
      foundPath_ = host;
      return true;
    }
  }
  // OpenFile may have left IoError behind for a file that resolved but would not open; a full miss
  // reports Closed instead.
  status = Closed;
  return false;
}

int ResourceStream::Open(const char* rawName) {
  InitResourceLocator();
  // Closing comes before the name is checked, so a refused or missing name also drops the file
  // that was open.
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
  } else if (SearchList(GetWorkFolders(), name)) {
    where = FoundIn::WorkFolder;
  } else if (!GetCdRoot().empty()) {
    // Reached only when the other folders missed and a CD root is set, and done before the CD
    // folders are listed and probed.
    EnsureCdReady();
    if (SearchList(GetCdFolders(), name)) where = FoundIn::CdFolder;
  }

  if (where == FoundIn::Nowhere) {
    status = Closed;
    if (trace) platform::Trace("files: \"%s\" not found", name.c_str());
    return 0;
  }
  foundIn_ = where;
  if (trace) platform::Trace("files: \"%s\" found in the %s %s", name.c_str(), Where(where), foundPath_.c_str());
  return 1;
}

void ResourceStream::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  foundIn_ = FoundIn::Nowhere;
  foundPath_.clear();
  status = Closed;
}

int ResourceStream::Read(int32_t count, void* buffer) {
  if (status != Ok) return 0;
  // An empty read succeeds without touching buffer or lastCount.
  if (count <= 0) return 1;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
  lastCount = static_cast<int32_t>(got);
  if (got == static_cast<size_t>(count)) return 1;
  // A short read still leaves its bytes in buffer and their number in lastCount: asking for 100
  // with 40 left gives 0, lastCount 40 and EndOfData.
  status = std::ferror(file_) ? Error : EndOfData;
  return 0;
}

int32_t ResourceStream::GetPosition() {
  if (!file_) return 0;
  long pos = std::ftell(file_);
  return pos < 0 ? 0 : static_cast<int32_t>(pos);
}

int ResourceStream::SetPosition(int32_t pos) {
  // Seeking back after running off the end makes the stream readable again; Error and IoError stay
  // until the next Open or Close.
  if (status == EndOfData) status = Ok;
  if (status != Ok) return 0;
  if (pos < 0 || std::fseek(file_, pos, SEEK_SET) != 0) {
    status = Error;
    return 0;
  }
  return 1;
}

int ResourceStream::Write(int32_t, const void*) { return 0; }

int32_t ResourceStream::Query(int32_t what) {
  switch (what) {
    case QueryKind: return 2;
    case QueryCanRead:
    case QueryCanSeek: return 1;
    default: return 0;
  }
}

int32_t ResourceStream::GetSize() {
  if (!file_ || (status != Ok && status != EndOfData)) return 0;
  long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(file_);
  // The size is measured by seeking to the end, so the caller's position has to be put back before
  // returning.
  std::fseek(file_, here, SEEK_SET);
  return size < 0 ? 0 : static_cast<int32_t>(size);
}
