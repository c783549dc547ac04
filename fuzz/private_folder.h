// A folder of the fuzz target's own for the files it must write: "files/<program>" beside the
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
    if (n <= 0) return std::string("/tmp");
    const std::string program(exe, static_cast<size_t>(n));
    const size_t slash = program.rfind('/');
    const std::string files = program.substr(0, slash) + "/files";
    ::mkdir(files.c_str(), 0700);
    const std::string path = files + program.substr(slash);
    ::mkdir(path.c_str(), 0700);
    return path;
  }();
  return folder;
}
