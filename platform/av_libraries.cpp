/*
 * Opens FFmpeg's four libraries with dlopen, fills a table of function pointers through dlsym and
 * keeps the outcome in one mutex-guarded Loader. A failed attempt is kept like a good one: later
 * calls return null with the same text until SetAvLibraryNamesForTesting clears it.
 */
#include "platform/av_libraries.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct Loader {
  std::mutex lock;
  std::vector<std::string> names;  // empty: AvLibraryNames()
  bool tried = false;
  std::unique_ptr<AvLibraries> found;
  std::string missing;
};

Loader& L() {
  static Loader loader;
  return loader;
}

// The first failure, with every library opened so far left mapped: FFmpeg's libraries are not
// made to be unloaded, and the next video would open them again.
std::unique_ptr<AvLibraries> Load(const std::vector<std::string>& names, std::string* missing) {
  void* handles[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a video; RTLD_LOCAL
    // keeps the libraries' symbols out of later lookups, so they are reached through the handles.
    handles[i] = i < names.size() ? dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handles[i] == nullptr) {
      *missing = i < names.size() ? names[i] : "library " + std::to_string(i);
      return nullptr;
    }
  }
  auto av = std::make_unique<AvLibraries>();
  bool ok = true;
// After the first miss ok stops the remaining lookups, so *missing keeps that name, such as
// "av_malloc in libavutil.so.57".
#define VOREL_AV_FIND(library, name)                                                   \
  if (ok) {                                                                            \
    av->name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name));    \
    if (av->name == nullptr) {                                                         \
      *missing = std::string(#name) + " in " + names[library];                         \
      ok = false;                                                                      \
    }                                                                                  \
  }
  VOREL_AV_FUNCTIONS(VOREL_AV_FIND)
#undef VOREL_AV_FIND
  if (!ok) return nullptr;
  // FFmpeg's own messages would say more than the one line the game gives.
  av->av_log_set_level(AV_LOG_QUIET);
  return av;
}

}  // namespace

std::vector<std::string> AvLibraryNames() {
  return {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
          "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
          "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
}

// The table stays owned by the Loader; *missing is written only when null is returned.
const AvLibraries* LoadAvLibraries(std::string* missing) {
  Loader& l = L();
  std::lock_guard<std::mutex> hold(l.lock);
  if (!l.tried) {
    l.tried = true;
    l.found = Load(l.names.empty() ? AvLibraryNames() : l.names, &l.missing);
  }
  if (l.found == nullptr) *missing = l.missing;
  return l.found.get();
}

void SetAvLibraryNamesForTesting(std::vector<std::string> names) {
  Loader& l = L();
  std::lock_guard<std::mutex> hold(l.lock);
  l.names = std::move(names);
  l.tried = false;
  // Destroys the table, so pointers LoadAvLibraries returned earlier must not be used after this.
  l.found.reset();
  l.missing.clear();
}

}  // namespace platform
