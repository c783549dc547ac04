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
bool CommitNewFile(const std::string& tempPath, const std::string& hostPath);
// Creates (or empties) the new file beside a host path, for writing; *tempPath receives its path.
FileHandle CreateNewFile(const std::string& hostPath, std::string* tempPath);
void DiscardNewFile(const std::string& tempPath);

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

// Maps the first `size` bytes of an open file (size > 0); null on failure.
void* MapFile(FileHandle f, size_t size, bool writable);
void UnmapFile(void* view, size_t size);

}  // namespace platform
