// A folder of the fuzz target's own for the files it must write: "<program>.files" beside the
// program, made once and used again by later runs. The game finds a file by listing its folder;
// in the shared /tmp, where others create files all the time, every execution would list
// thousands of entries.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <string>

inline const std::string& PrivateFolder() {
  static const std::string folder = [] {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) + ".files" : std::string("/tmp");
    ::mkdir(path.c_str(), 0700);
    return path;
  }();
  return folder;
}
