/*
 * Turns a path with either kind of slash and any letter case into the path of an existing entry,
 * trying the spelling as given first and searching folder listings only when that finds nothing. A
 * search goes through WalkFolders to FindName, which picks a name out of the listing ListFolder
 * supplies. Listings sit in one process-wide cache that nothing here locks, so calls must not
 * overlap; each use compares the listing with the folder's current device, inode and time.
 * Creating a file walks the folder part alone, because the last name need not exist yet.
 */
#include "platform/path_resolver.h"

#include "platform/case_fold.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

std::string Lower(std::string_view s) { return FoldedCopy(s); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveLetter(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The parts are views into p and last only as long as the caller's string. Empty parts are
// dropped, so "a//b/" gives a and b, and "/a" gives just a; callers therefore test for a leading
// separator themselves.
std::vector<std::string_view> Split(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = i;
    while (j < p.size() && !IsSeparator(p[j])) ++j;
    if (j > i) parts.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// stat follows links: a link to a folder counts as Folder and a dangling link as Missing. So does
// anything else stat fails on, such as a path below a plain file.
PathKind KindOf(const std::string& host) {
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

// One folder's names by their lower-case form, re-read only when the folder changes.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  // Changed within the clock's granularity of the scan: a name added in the same tick would not
  // change the folder's time, so a miss in such a listing reads the folder again.
  bool racy = false;
  std::unordered_map<std::string, std::vector<std::string>> names;
};

struct Cache {
  std::unordered_map<std::string, Listing> folders;
  int scans = 0;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

bool SameStamp(const Listing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A relative folder is keyed together with the current folder, so changing the latter does not mix
// up listings: "Data" under "/game" becomes "/game/Data".
std::string CacheKey(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return folder;
  char buf[4096];
  std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "";
  return cwd + "/" + folder;
}

bool Recent(const timespec& mtime) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Whole seconds are compared, and a folder time ahead of the clock gives a negative difference,
  // which counts as recent too.
  return now.tv_sec - mtime.tv_sec <= 2;
}

// Gives a pointer into the cache, or null when folder is no readable folder. Adding other folders
// leaves the pointer good, since unordered_map does not move its elements, but a rescan of the
// same folder replaces what it points to and FlushPathCache ends it.
const Listing* ListFolder(const std::string& folder, bool rescanRacy) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  Cache& cache = TheCache();
  std::string key = CacheKey(folder);
  auto it = cache.folders.find(key);
  if (it != cache.folders.end() && SameStamp(it->second, st) && !(rescanRacy && it->second.racy)) return &it->second;

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return nullptr;
  Listing listing;
  // The stamp comes from the stat made before the scan: if the folder's time moves while it is
  // being read, the stamp no longer matches and the next lookup scans again.
  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  listing.mtime = st.st_mtim;
  listing.racy = Recent(st.st_mtim);
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.names[Lower(name)].push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes FindName's fallback the same on each run. By byte
  // order "README" comes before "Readme".
  for (auto& [lower, list] : listing.names) std::sort(list.begin(), list.end());
  ++cache.scans;
  Listing& slot = cache.folders[key];
  slot = std::move(listing);
  return &slot;
}

// The on-disk spelling of name in folder: the exact spelling when present, else the first of the
// names that differ from it only in case. Empty when there is none.
std::string FindName(const std::string& folder, std::string_view name) {
  const std::string dir = folder.empty() ? "." : folder;
  const Listing* listing = ListFolder(dir, false);
  if (!listing) return {};
  auto it = listing->names.find(Lower(name));
  if (it == listing->names.end() && listing->racy) {
    listing = ListFolder(dir, true);
    if (!listing) return {};
    // The rescan replaced the old map, so the earlier iterator is dead and the name must be looked
    // up again.
    it = listing->names.find(Lower(name));
  }
  if (it == listing->names.end()) return {};
  for (const std::string& n : it->second)
    if (n == name) return n;
  return it->second.front();
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// Walks the folder components of parts[0, count), matching each without regard to case.
bool WalkFolders(bool absolute, const std::vector<std::string_view>& parts, size_t count, std::string* host) {
  // An empty cur stands for the current folder, which keeps the result of a relative path
  // relative.
  std::string cur = absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      // Appended rather than cutting off the last folder, so the system follows it and a linked
      // folder leads to its real parent.
      cur = Join(cur, "..");
      continue;
    }
    // A name spelled as on disk needs no listing.
    std::string exact = Join(cur, part);
    if (KindOf(exact) != PathKind::Missing) {
      cur = exact;
      continue;
    }
    std::string found = FindName(cur, part);
    if (found.empty()) return false;
    cur = Join(cur, found);
  }
  *host = cur;
  return true;
}

}  // namespace

// With "Data/maps" on disk, "data\MAPS" first fails as "data/MAPS"; the walk then finds "Data",
// then "maps" in it, and gives "Data/maps". *hostPath is left alone when the result is Missing.
PathKind ResolvePath(std::string_view gamePath, std::string* hostPath) {
  if (gamePath.empty() || HasDriveLetter(gamePath)) return PathKind::Missing;
  bool absolute = IsSeparator(gamePath[0]);
  std::vector<std::string_view> parts = Split(gamePath);
  if (parts.empty()) {
    if (!absolute) return PathKind::Missing;
    *hostPath = "/";
    return PathKind::Folder;
  }

  // The spelling as given is the common case and needs no listing.
  std::string exact = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) exact = Join(exact, parts[i]);
  if (PathKind kind = KindOf(exact); kind != PathKind::Missing) {
    *hostPath = exact;
    return kind;
  }

  std::string host;
  if (!WalkFolders(absolute, parts, parts.size(), &host)) return PathKind::Missing;
  PathKind kind = KindOf(host);
  if (kind != PathKind::Missing) *hostPath = host;
  return kind;
}

bool ResolvePathForCreate(std::string_view gamePath, std::string* hostPath) {
  // Split would drop a trailing separator and make "save/" look like the file name "save", so it
  // is refused here.
  if (gamePath.empty() || HasDriveLetter(gamePath) || IsSeparator(gamePath.back())) return false;
  bool absolute = IsSeparator(gamePath[0]);
  std::vector<std::string_view> parts = Split(gamePath);
  if (parts.empty()) return false;
  std::string_view last = parts.back();
  if (last == "." || last == "..") return false;
  std::string folder;
  if (!WalkFolders(absolute, parts, parts.size() - 1, &folder)) return false;
  if (KindOf(folder.empty() ? "." : folder) != PathKind::Folder) return false;
  std::string name = FindName(folder, last);
  *hostPath = Join(folder, name.empty() ? last : std::string_view(name));
  return true;
}

bool IsContainedName(std::string_view name) {
  if (name.empty() || IsSeparator(name[0]) || HasDriveLetter(name)) return false;
  // Whole parts are compared: "a..b" passes, "a/../b" does not.
  for (std::string_view part : Split(name))
    if (part == "..") return false;
  return true;
}

void FlushPathCache() { TheCache().folders.clear(); }
int PathCacheScanCount() { return TheCache().scans; }

}  // namespace platform
