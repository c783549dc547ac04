/*
 * Finds the installation's files by turning the stored settings into ordered folder lists and
 * searching those for a name. All state sits in one shared object that InitResourceLocator fills
 * once; the folder getters and the search-folder calls run it first, so callers need no set-up
 * order. SearchDirScope changes the shared search folder for a while and puts the old one back.
 */
#include "app/resource_locator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program_variant.h"
#include "app/string_table.h"
#include "flight/pref_text_table.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "platform/settings.h"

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
};

// Built on first use, so it can be called even while other static objects are being constructed.
LocatorState& L() {
  static LocatorState state;
  return state;
}

// Folds only the letters A to Z; other bytes must match exactly.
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
    // SearchFolderList adds its own separator. Work folder ".\" with the empty sub gives ".", and
    // with "Data" gives ".\Data".
    if (!element.empty() && element.back() == '\\') element.pop_back();
    list.push_back(element);
  }
  return list;
}

void WithFinalBackslash(std::string& folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
}

// A missing table or an unknown id gives an empty text, never null.
std::string Text(uint32_t id) {
  StringTable* table = GetPrefTextTable();
  const char* s = table ? table->Find(id) : nullptr;
  return s ? s : "";
}

}  // namespace

// The variant is asked once and its key kept, so a variant set later has no effect here until the
// state is reset.
const char* GetRegistryKeyPath() {
  LocatorState& s = L();
  if (s.keyPath.empty()) s.keyPath = GetProgramVariant().SettingsKey();
  return s.keyPath.c_str();
}

// The destination must hold kMaxLocatorPath + 1 bytes. Longer values are cut to fit; a missing one
// returns 0 and leaves the buffer untouched, which is how the defaults survive.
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
  s.initialised = true;
  char buf[kMaxLocatorPath + 1];
  if (ReadRegistryValue("workdir", buf)) s.workDir = buf;
  if (ReadRegistryValue("cddir", buf)) s.cdDir = buf;
  // Must come before the lists are built, because BuildList joins folder and sub with nothing
  // between them.
  WithFinalBackslash(s.workDir);
  WithFinalBackslash(s.cdDir);
  std::string language;
  if (ReadRegistryValue("language", buf)) language.assign(buf, std::min<size_t>(std::strlen(buf), 15));
  // The low 10 bits are the primary language: 1033 & 0x3FF is 9. Missing or non-numeric text gives
  // 0.
  s.languageId = static_cast<uint16_t>(std::strtol(language.c_str(), nullptr, 10) & 0x3FF);

  // List order is search priority, since SearchFolderList stops at the first hit.
  if (GetProgramVariant().IsMultiplayer()) {
    s.patchFolders = BuildList(s.workDir, {"Data\\Multi", "Data\\Simpatch"});
    s.workFolders = BuildList(s.workDir, {"", "Data\\Multi", "Data"});
    s.cdFolders = BuildList(s.cdDir, {"", "Data\\Multi", "Data"});
  } else {
    s.patchFolders = BuildList(s.workDir, {"Data\\Simpatch", "Data\\Shellpat"});
    s.workFolders = BuildList(s.workDir, {"", "Data", "UserData", "Campaign", "Single", "Paint", "Data\\Video"});
    s.cdFolders = BuildList(s.cdDir, {"", "Data", "Single", "Data\\Video"});
  }
  // With a CD folder of "D:\Game\" the root is "D:\". It is empty when work and CD folders are the
  // same, whatever their case.
  s.cdRoot = SameIgnoringCase(s.workDir, s.cdDir) ? "" : s.cdDir.substr(0, 3);
  return 1;
}

const std::string& GetWorkDir() {
  InitResourceLocator();
  return L().workDir;
}
const std::string& GetCdDir() {
  InitResourceLocator();
  return L().cdDir;
}
uint16_t GetLanguageId() {
  InitResourceLocator();
  return L().languageId;
}

// Null clears the folder, and longer paths are cut to kMaxLocatorPath.
void SetExtraSearchDir(const char* folder) {
  InitResourceLocator();
  L().extraDir.assign(folder ? folder : "", folder ? std::min(std::strlen(folder), kMaxLocatorPath) : 0);
}

const std::vector<std::string>& GetPatchFolders() {
  InitResourceLocator();
  return L().patchFolders;
}
const std::vector<std::string>& GetWorkFolders() {
  InitResourceLocator();
  return L().workFolders;
}
const std::vector<std::string>& GetCdFolders() {
  InitResourceLocator();
  return L().cdFolders;
}
const std::string& GetCdRoot() {
  InitResourceLocator();
  return L().cdRoot;
}
const std::string& GetExtraSearchDir() {
  InitResourceLocator();
  return L().extraDir;
}

bool SearchFolderList(const std::vector<std::string>& folders, const std::string& name, std::string* hostPath) {
  for (const std::string& folder : folders) {
    std::string path = folder + "\\" + name;
    // An overlong path skips this folder only; later ones are still tried.
    if (path.size() > kMaxLocatorPath) continue;
    if (platform::ResolvePath(path, hostPath) == platform::PathKind::File) return true;
  }
  return false;
}

// Returns only once the CD folder exists. Any answer but retry ends the whole process here with
// exit code 0.
void EnsureCdReady() {
  InitResourceLocator();
  std::string host;
  while (platform::ResolvePath(L().cdDir, &host) != platform::PathKind::Folder) {
    std::string caption = Text(1100);
    std::string text = Text(1101) + " " + Text(1102);
    if (platform::AskRetryCancel(caption, text) != platform::BoxAnswer::kRetry) std::exit(0);
  }
}

void SetSearchDir(const char* folder) {
  InitResourceLocator();
  L().searchDir.assign(folder ? folder : "", folder ? std::min(std::strlen(folder), kMaxLocatorPath) : 0);
}

const char* GetSearchDir() {
  InitResourceLocator();
  return L().searchDir.c_str();
}

// Returns the host path's length without its terminator, or 0 for a null or uncontained name, no
// match, or a buffer too small. An 11-character path needs a length of at least 12.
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

SearchDirScope::SearchDirScope(const char* path) {
  std::string p = path ? path : "";
  size_t cut = p.find_last_of("\\/");
  // A drive without a slash still splits: "C:x.bmp" gives folder "C:" and file "x.bmp".
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;
  if (cut != std::string::npos) {
    folder_ = p.substr(0, cut + 1);
    file_ = p.substr(cut + 1);
  } else {
    file_ = p;
  }
  // A bare file name leaves the shared search folder alone, and Restore then does nothing.
  if (!folder_.empty()) {
    saved_ = GetSearchDir();
    SetSearchDir(folder_.c_str());
    changed_ = true;
  }
}

// Clearing changed_ makes a second call harmless, so it cannot undo a folder set in between.
void SearchDirScope::Restore() {
  if (!changed_) return;
  SetSearchDir(saved_.c_str());
  changed_ = false;
}

// The next getter call reads the settings afresh.
void ResetResourceLocatorForTest() { L() = LocatorState{}; }
