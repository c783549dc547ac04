// Where a data file named by the game is found: the patch folders, the extra folder, the three
// mounted volumes, the work folders and the CD folders, in that order. Also the installation's
// folders and language, and the search folder of the shape library.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/file_stream.h"

class StreamIO;
class VolumeRStream;
class VolumeStream;

// Paths longer than this (without the NUL) are never found.
constexpr size_t kMaxLocatorPath = 259;

// Reads the installation's settings once; every function here calls it first. Returns 1.
int InitResourceLocator();
// "Software\Ostrel\" followed by the program's title.
const char* GetRegistryKeyPath();
// Copies the value (at most 259 characters) into a 260-byte destination; 1 when it was there.
int ReadRegistryValue(const char* name, char* destination);

// The work and CD folders, each ending with a backslash.
const std::string& GetWorkDir();
const std::string& GetCdDir();
// The primary language id of the installation.
uint16_t GetLanguageId();
// A folder searched after the patch folders; an empty text switches it off.
void SetExtraSearchDir(const char* folder);

// The three volume slots. A slot holds its volume from OpenVolumeInSlot to CloseVolumeSlot.
constexpr int kVolumeSlots = 3;
// 1 at once when the slot is open (whatever it holds); else opens work folder + name, then CD
// folder + name; 1 on success.
int OpenVolumeInSlot(int slot, const char* name);
int CloseVolumeSlot(int slot);
// Opens the name in the first free slot; returns the slot, or 3 when none is free or it fails.
uint8_t OpenVolume(const char* name);
// Closes the three volumes (the open flags are left as they are).
void CloseAllVolumes();
bool IsVolumeSlotOpen(int slot);
VolumeRStream& GetVolumeSlot(int slot);
// The path the slot's volume was opened from.
const std::string& GetVolumeSlotPath(int slot);

// The folder lists the locator searches, and the CD root (empty when the disc is the work folder).
const std::vector<std::string>& GetPatchFolders();
const std::vector<std::string>& GetWorkFolders();
const std::vector<std::string>& GetCdFolders();
const std::string& GetCdRoot();
const std::string& GetExtraSearchDir();

// Where a lookup found its file.
enum class FoundIn { Nowhere, PatchFolder, ExtraFolder, Volume, WorkFolder, CdFolder };

// Searches one list of folders for a name (folder + "\" + name), in order: accept is asked about
// the host path of each file that exists, and the search stops at the first it takes.
bool SearchFolderList(const std::vector<std::string>& folders, const std::string& name,
                      const std::function<bool(const std::string& hostPath)>& accept);
// The first file found, as its host path.
bool SearchFolderList(const std::vector<std::string>& folders, const std::string& name, std::string* hostPath);

// Makes sure the CD folder can be read, asking Retry or Cancel while it cannot. False when the
// player cancelled: the end of the run is then requested (ProgramState::endRequested), and the
// program frame ends it.
bool EnsureCdReady();

// The shape library's search folder: files a loaded file refers to are found beside it.
void SetSearchDir(const char* folder);
const char* GetSearchDir();
// The path of name in the search folder, written to buffer (length bytes with the NUL); returns
// its length, 0 when not found or when it does not fit.
int32_t SearchFile(const char* name, int32_t length, char* buffer);

// A file opened in the search folder, owned, or an entry of the shared search volume, which is
// only closed. Either way it closes when the object goes.
class SearchedFile {
 public:
  SearchedFile() = default;
  SearchedFile(SearchedFile&&) noexcept = default;
  SearchedFile& operator=(SearchedFile&& other) noexcept;
  ~SearchedFile() { Close(); }
  StreamIO* stream() const;
  explicit operator bool() const { return stream() != nullptr; }
  bool IsVolumeEntry() const { return volume_ != nullptr; }
  void Close();

 private:
  friend SearchedFile OpenSearchedFile(const char* name);
  std::unique_ptr<FileRStream> file_;
  VolumeStream* volume_ = nullptr;
};

// Opens name in the search folder (or, when a search volume is registered, its entry there).
SearchedFile OpenSearchedFile(const char* name);
void SetSearchVolume(VolumeStream* volume);
VolumeStream* GetSearchVolume();

// Splits a path into folder and file parts and makes the folder the search folder until Restore.
class SearchDirScope {
 public:
  explicit SearchDirScope(const char* path);
  void Restore();
  const std::string& Folder() const { return folder_; }
  const std::string& FilePart() const { return file_; }

 private:
  std::string folder_, file_, saved_;
  bool changed_ = false;
};

// Back to the state before InitResourceLocator (tests).
void ResetResourceLocatorForTest();
