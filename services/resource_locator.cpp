/*
 * Finds files and volumes through a work folder and a CD folder read from the settings, and keeps
 * the folder lists, volume slots and current search place that callers look in.
 * InitResourceLocator fills one shared state on first use, either called directly or through
 * Ready. File names go through SearchFolderList, which tries folders in order and yields a host
 * path. OpenSearchedFile turns that path into a stream, or opens an entry of the search volume
 * when one is set. SearchDirScope swaps the search folder for the one in a path and can put the
 * earlier one back.
 */
#include "services/resource_locator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/program_state.h"
#include "services/program_variant.h"
#include "services/file_stream.h"
#include "services/string_table.h"
#include "services/volume_stream.h"
#include "services/pref_text_table.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "platform/settings.h"
#include "services/state_reset.h"

namespace {

struct LocatorState {
  bool initialised = false;
  std::string keyPath;
  std::string workDir = ".\\";
  std::string cdDir = ".\\";
  uint16_t languageId = 0;
  std::vector<std::string> patchFolders, workFolders, cdFolders;
  std::string cdRoot;
  std::string extraDir;
  std::string searchDir;
  bool slotOpen[kVolumeSlots] = {};
  std::string slotPath[kVolumeSlots];
  VolumeStream* searchVolume = nullptr;
};

// The volumes exist for the whole run, whatever a test reset does to the rest.
VolumeRStream* Slots() {
  static VolumeRStream slots[kVolumeSlots];
  return slots;
}

// A function-local static is built at the first call, so static initialisers elsewhere can reach
// the state whatever order they run in.
LocatorState& L() {
  static LocatorState state;
  return state;
}

// Only the letters A to Z are folded; other bytes must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// folder + sub, without a trailing backslash (the empty sub gives the folder itself).
std::vector<std::string> BuildList(const std::string& folder, std::initializer_list<const char*> subs) {
  std::vector<std::string> list;
  for (const char* sub : subs) {
    std::string element = folder + sub;
    if (!element.empty() && element.back() == '\\') element.pop_back();
    list.push_back(element);
  }
  return list;
}

void WithFinalBackslash(std::string& folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
}

// A missing table or text gives an empty string, so callers can join the results without a check.
std::string Text(uint32_t id) {
  StringTable* table = GetPrefTextTable();
  const char* s = table ? table->Find(id) : nullptr;
  return s ? s : "";
}

}  // namespace

// The pointer goes into the shared state, so a reset invalidates it.
const char* GetRegistryKeyPath() {
  LocatorState& s = L();
  if (s.keyPath.empty()) s.keyPath = GetProgramVariant().SettingsKey();
  return s.keyPath.c_str();
}

// The destination needs room for kMaxLocatorPath + 1 bytes. A longer value is cut to fit, and a
// missing one returns 0 with the destination untouched, which lets set-up keep its defaults.
int ReadRegistryValue(const char* name, char* destination) {
  std::optional<std::string> value = platform::Settings::Current().Get(GetRegistryKeyPath(), name);
  if (!value) return 0;
  size_t n = std::min(value->size(), kMaxLocatorPath);
  std::memcpy(destination, value->data(), n);
  destination[n] = '\0';
  return 1;
}

int InitResourceLocator() {
  LocatorState& s = L();
  if (s.initialised) return 1;
  // Set before the work starts, so a call that comes back here during set-up returns at once
  // instead of recursing.
  s.initialised = true;
  char buf[kMaxLocatorPath + 1];
  if (ReadRegistryValue("workdir", buf)) s.workDir = buf;
  if (ReadRegistryValue("cddir", buf)) s.cdDir = buf;
  WithFinalBackslash(s.workDir);
  WithFinalBackslash(s.cdDir);
  std::string language;
  if (ReadRegistryValue("language", buf)) language.assign(buf, std::min<size_t>(std::strlen(buf), 15));
  // Keeps the low ten bits, which hold the primary language of a Windows language identifier:
  // "1033" is 0x409 and gives 9. Text without a leading number gives 0.
  s.languageId = static_cast<uint16_t>(std::strtol(language.c_str(), nullptr, 10) & 0x3FF);

  // The order within each list is the search order, so an earlier folder hides a file of the same
  // name in a later one.
  if (GetProgramVariant().IsMultiplayer()) {
    s.patchFolders = BuildList(s.workDir, {"Data\\Multi", "Data\\Simpatch"});
    s.workFolders = BuildList(s.workDir, {"", "Data\\Multi", "Data"});
    s.cdFolders = BuildList(s.cdDir, {"", "Data\\Multi", "Data"});
  } else {
    s.patchFolders = BuildList(s.workDir, {"Data\\Simpatch", "Data\\Shellpat"});
    s.workFolders = BuildList(s.workDir, {"", "Data", "UserData", "Campaign", "Single", "Paint", "Data\\Video"});
    s.cdFolders = BuildList(s.cdDir, {"", "Data", "Single", "Data\\Video"});
  }
  // The first three characters are the drive root, "D:\" for "D:\Sim\". It stays empty when both
  // folders are the same, compared without regard to case.
  s.cdRoot = SameIgnoringCase(s.workDir, s.cdDir) ? "" : s.cdDir.substr(0, 3);
  for (bool& open : s.slotOpen) open = false;
  return 1;
}

namespace {

// The state, set up on first use.
LocatorState& Ready() {
  InitResourceLocator();
  return L();
}

// A caller's folder, cut at the longest path kept; null gives none.
void AssignFolder(std::string& to, const char* folder) {
  to.assign(folder ? folder : "", folder ? std::min(std::strlen(folder), kMaxLocatorPath) : 0);
}

}  // namespace

// Both folders end in a backslash after set-up, so a name can be appended directly, unlike the
// elements of the folder lists.
const std::string& GetWorkDir() { return Ready().workDir; }
const std::string& GetCdDir() { return Ready().cdDir; }
uint16_t GetLanguageId() { return Ready().languageId; }

void SetExtraSearchDir(const char* folder) {
  AssignFolder(Ready().extraDir, folder);
}

const std::vector<std::string>& GetPatchFolders() { return Ready().patchFolders; }
const std::vector<std::string>& GetWorkFolders() { return Ready().workFolders; }
const std::vector<std::string>& GetCdFolders() { return Ready().cdFolders; }
const std::string& GetCdRoot() { return Ready().cdRoot; }
const std::string& GetExtraSearchDir() { return Ready().extraDir; }

// A slot already open returns 1 without looking at the name, so it must be closed before it can
// take another volume. The work folder is tried before the CD folder, and the slot is marked open
// only once a volume has opened.
int OpenVolumeInSlot(int slot, const char* name) {
  InitResourceLocator();
  if (slot < 0 || slot >= kVolumeSlots || !name) return 0;
  LocatorState& s = L();
  if (s.slotOpen[slot]) return 1;
  for (const std::string* folder : {&s.workDir, &s.cdDir}) {
    std::string path = *folder + name;
    if (path.size() <= kMaxLocatorPath && Slots()[slot].OpenVolume(path)) {
      s.slotOpen[slot] = true;
      s.slotPath[slot] = path;
      return 1;
    }
  }
  return 0;
}

int CloseVolumeSlot(int slot) {
  InitResourceLocator();
  if (slot < 0 || slot >= kVolumeSlots) return 1;
  if (L().slotOpen[slot]) {
    Slots()[slot].CloseVolume();
    L().slotOpen[slot] = false;
  }
  return 1;
}

// Uses the first free slot and returns its number; kVolumeSlots means that no slot was free or the
// volume did not open. A failure ends the search, because another slot would try the same two
// paths.
uint8_t OpenVolume(const char* name) {
  InitResourceLocator();
  for (int slot = 0; slot < kVolumeSlots; ++slot) {
    if (L().slotOpen[slot]) continue;
    return OpenVolumeInSlot(slot, name) ? static_cast<uint8_t>(slot) : static_cast<uint8_t>(kVolumeSlots);
  }
  return kVolumeSlots;
}

void CloseAllVolumes() {
  for (int slot = 0; slot < kVolumeSlots; ++slot) Slots()[slot].CloseVolume();
}

bool IsVolumeSlotOpen(int slot) {
  InitResourceLocator();
  return slot >= 0 && slot < kVolumeSlots && L().slotOpen[slot];
}

// The slot is not range-checked here: it must be from 0 to kVolumeSlots - 1.
VolumeRStream& GetVolumeSlot(int slot) { return Slots()[slot]; }

// CloseVolumeSlot leaves the path in place, so a path that is not empty does not prove the slot
// open.
const std::string& GetVolumeSlotPath(int slot) { return L().slotPath[slot]; }

bool SearchFolderList(const std::vector<std::string>& folders, const std::string& name,
                      const std::function<bool(const std::string& hostPath)>& accept) {
  for (const std::string& folder : folders) {
    std::string path = folder + "\\" + name;
    // Skips just this folder, since a shorter one later in the list may still fit.
    if (path.size() > kMaxLocatorPath) continue;
    std::string host;
    // A host path that accept refuses does not end the search; the next folder is tried.
    if (platform::ResolvePath(path, &host) == platform::PathKind::File && accept(host)) return true;
  }
  return false;
}

// Takes the first file found; hostPath is left unchanged when there is none.
bool SearchFolderList(const std::vector<std::string>& folders, const std::string& name, std::string* hostPath) {
  return SearchFolderList(folders, name, [&](const std::string& host) {
    *hostPath = host;
    return true;
  });
}

// Blocks until the CD folder resolves or the user declines to retry. Declining requests the
// program's end and returns false, so the caller must stop what it was about to load.
bool EnsureCdReady() {
  InitResourceLocator();
  std::string host;
  while (platform::ResolvePath(L().cdDir, &host) != platform::PathKind::Folder) {
    std::string caption = Text(1100);
    std::string text = Text(1101) + " " + Text(1102);
    if (platform::AskRetryCancel(caption, text) != platform::BoxAnswer::kRetry) {
      std::fprintf(stderr, "vorel: the CD folder %s cannot be read; ending\n", L().cdDir.c_str());
      ProgramState::Get().endRequested = 1;
      return false;
    }
  }
  return true;
}

void SetSearchDir(const char* folder) {
  AssignFolder(Ready().searchDir, folder);
}

const char* GetSearchDir() { return Ready().searchDir.c_str(); }

// Returns the path's length without its terminator, or 0 on failure with the buffer untouched. The
// terminator must fit too: a path of 10 characters needs a length of at least 11.
int32_t SearchFile(const char* name, int32_t length, char* buffer) {
  InitResourceLocator();
  if (!name || !platform::IsContainedName(name)) return 0;
  std::string folder = L().searchDir.empty() ? "." : L().searchDir;
  std::string host;
  if (!SearchFolderList({folder}, name, &host)) return 0;
  if (length <= 0 || host.size() + 1 > static_cast<size_t>(length)) return 0;
  std::memcpy(buffer, host.c_str(), host.size() + 1);
  return static_cast<int32_t>(host.size());
}

SearchedFile& SearchedFile::operator=(SearchedFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
    volume_ = other.volume_;
    // Without this, closing the moved-from object would close the entry that now belongs to this
    // one.
    other.volume_ = nullptr;
  }
  return *this;
}

StreamIO* SearchedFile::stream() const {
  if (volume_) return volume_;
  return file_.get();
}

void SearchedFile::Close() {
  // The search volume outlives its entries: only the entry closes.
  if (volume_) volume_->Close();
  volume_ = nullptr;
  file_.reset();
}

SearchedFile OpenSearchedFile(const char* name) {
  InitResourceLocator();
  SearchedFile found;
  // A search volume replaces the search folder entirely: a name it lacks gives an empty result,
  // with no fallback to disk.
  if (VolumeStream* volume = L().searchVolume) {
    if (volume->OpenEntryByName(name ? name : "")) found.volume_ = volume;
    return found;
  }
  char path[256];
  if (!SearchFile(name, sizeof path, path)) return found;
  auto stream = std::make_unique<FileRStream>();
  stream->Open(path);
  if (stream->GetStatus() == StreamStatus::Ok) found.file_ = std::move(stream);
  return found;
}

// The pointer is borrowed, so the volume must outlive its use here and any SearchedFile opened
// from it. Null returns searches to the folder.
void SetSearchVolume(VolumeStream* volume) {
  Ready().searchVolume = volume;
}

VolumeStream* GetSearchVolume() { return Ready().searchVolume; }

SearchDirScope::SearchDirScope(const char* path) {
  std::string p = path ? path : "";
  size_t cut = p.find_last_of("\\/");
  // A drive letter without a separator still names a folder: "C:pic.bmp" splits into "C:" and
  // "pic.bmp".
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;
  if (cut != std::string::npos) {
    folder_ = p.substr(0, cut + 1);
    file_ = p.substr(cut + 1);
  } else {
    file_ = p;
  }
  if (!folder_.empty()) {
    // Copied before SetSearchDir overwrites the text that GetSearchDir points to.
    saved_ = GetSearchDir();
    SetSearchDir(folder_.c_str());
    changed_ = true;
  }
}

// Acts once. Nested scopes must be restored innermost first, because each puts back the folder it
// found.
void SearchDirScope::Restore() {
  if (!changed_) return;
  SetSearchDir(saved_.c_str());
  changed_ = false;
}

void ResetResourceLocatorForTest() {
  CloseAllVolumes();
  // Clears the initialised flag as well, so the next use reads the settings again.
  L() = LocatorState{};
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetResourceLocatorForTest);
}  // namespace
