// POSIX files and memory mappings under the game's streams. Paths are game paths (backslashes,
// names found without regard to case). Failures return -1/false and leave the cause in LastFileError().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using FileHandle = int;
constexpr FileHandle kNoFile = -1;

enum class FileOpen {
  ReadExisting,       // read only; the file must exist
  ReadWriteExisting,  // read and write; the file must exist
  ReadWriteAlways,    // read and write; created empty when missing, never cut
  WriteNew,           // write only, to a new file beside the path (see CommitNewFile)
};

// Opens a file. For WriteNew the path is not touched: *tempPath receives the new file's host
// path, which CommitNewFile renames over *hostPath once everything is written.
FileHandle OpenFile(std::string_view gamePath, FileOpen how, std::string* hostPath = nullptr,
                    std::string* tempPath = nullptr);
// Renames the new file over the target; a target that exists and is not a regular file (a
// device, FIFO, socket or folder) is refused and left as it is, and the new file is removed.
bool CommitNewFile(const std::string& tempPath, const std::string& hostPath);
// Creates the new file beside a host path, exclusively under a name of its own
// ("<target>.new-XXXXXX", never through a link), for writing; *tempPath receives its path.
// Refused when the target exists and is not a regular file.
FileHandle CreateNewFile(const std::string& hostPath, std::string* tempPath);
void DiscardNewFile(const std::string& tempPath);
// Creates a file of its own in a folder, exclusively and never through a link, named
// prefix + six random characters + suffix; *path receives its path.
FileHandle CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string* path);
// Removes the new files a killed run left beside a target: only "<target>.new-XXXXXX" that are
// regular files of this user (never a link). Returns how many went.
int RemoveStaleNewFiles(const std::string& hostPath);

// Opens a host path without ever blocking, for reading (or reading and writing): a FIFO, device,
// socket or folder in a file's place is refused. On a refusal *why gets one line naming the file;
// without why, that line goes to stderr (a missing file is silent).
FileHandle OpenRegularFile(const std::string& hostPath, std::string* why = nullptr, bool writable = false);
// The most any text file of the game is read to (settings, ini files, scripts).
constexpr size_t kMaxTextFileBytes = 4u << 20;
enum class ReadResult { Read, Missing, Refused };
// Reads a whole regular file of at most maxBytes (never more is read); a larger one is refused.
// *why as for OpenRegularFile.
ReadResult ReadRegularFile(const std::string& hostPath, size_t maxBytes, std::string* bytes,
                           std::string* why = nullptr);
// The errno a refused non-regular file leaves in LastFileError().
bool IsNotRegularFile(int err);

// Whole transfers: the count moved (short only at the end of the file), or -1.
int64_t ReadFile(FileHandle f, void* buffer, size_t count);
int64_t WriteFile(FileHandle f, const void* data, size_t count);
int64_t SeekFile(FileHandle f, int64_t offset);  // absolute; the new offset or -1
int64_t TellFile(FileHandle f);
int64_t FileSize(FileHandle f);
bool TruncateFile(FileHandle f, int64_t length);
bool FlushFile(FileHandle f);
bool CloseFile(FileHandle f);

// The errno of the last failed call of this header on this thread.
int LastFileError();
// True for the causes the streams report as an input/output error (missing file, no handles,
// bad handle, access denied, busy, disk full); every other cause is a plain error.
bool IsIoFault(int err);

// Maps the first `size` bytes of an open file (size > 0); null on failure. A read-only view is a
// private copy read at once, so a file cut short later never faults a read of the view.
void* MapFile(FileHandle f, size_t size, bool writable);
void UnmapFile(void* view, size_t size);

}  // namespace platform
