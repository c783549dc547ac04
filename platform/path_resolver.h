// Game paths on a case-sensitive file system: backslashes (or slashes) separate folders and each
// folder and file name is matched without regard to case, as the game's data names expect.
#pragma once
#include <string>
#include <string_view>

namespace platform {

enum class PathKind { Missing, File, Folder };

// Finds the entry a game path names; *hostPath receives the path as it is on disk.
// "." and ".." are followed as given; a drive letter ("C:") is never found.
PathKind ResolvePath(std::string_view gamePath, std::string* hostPath);

// For creating a file: the folder part must exist (found as above); the last name keeps the case
// of an existing entry of that name, else it is used as given. False when the folder is missing.
bool ResolvePathForCreate(std::string_view gamePath, std::string* hostPath);

// True when a name read from a data or user file stays below the folders it is looked up in:
// not empty, not absolute, no drive letter and no ".." component.
bool IsContainedName(std::string_view name);

// Forgets every cached folder listing (a changed folder is noticed by itself; this is for tests).
void FlushPathCache();
// How many folder listings have been read since start (tests check that lookups reuse them).
int PathCacheScanCount();

}  // namespace platform
