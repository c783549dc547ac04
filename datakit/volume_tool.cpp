/*
 * Reads single entries out of volume files and serves the vol command, which packs, lists and
 * prints them. Reading probes the path with CheckVolumeFile before a VolumeRStream opens it.
 * ReadVolumeEntry then takes the entry's size, opens it and reads its bytes, by id when ParseId
 * accepts the text and by name otherwise; cat sends those bytes to stdout. Packing gathers its
 * inputs in memory and hands them to PackVolume in one call, so a bad option or unreadable input
 * ends the command before any volume is written. Helpers report errors as text, which VolCommand
 * passes to Fail.
 */
#include "datakit/volume_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/volume_stream.h"
#include "datakit/datakit.h"
#include "platform/file.h"

namespace datakit {

namespace {

// A false result is no error: the caller then looks the whole text up as a name, so "#abc" can
// still match an entry of that name.
bool ParseId(const std::string& text, uint32_t* id) {
  if (text.size() < 2 || text[0] != '#') return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose the number base, so "#26" and "#0x1A" give the same id. A number
  // too big for the type comes back as its maximum and fails the range check below, which also
  // keeps 0xFFFFFFFF out of the ids.
  unsigned long long v = std::strtoull(text.c_str() + 1, &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFEull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

namespace {

// The tools' inputs are checked as the game's are: a FIFO or device given as a volume is refused at once.
bool CheckVolumeFile(const std::string& path, std::string* error) {
  std::string why;
  const platform::FileHandle f = platform::OpenRegularFile(path, &why);
  // The comma operator stores the message first and then makes false the returned value. The
  // general message serves only when the platform gave no reason of its own.
  if (f == platform::kNoFile) return *error = why.empty() ? "not a readable volume: " + path : why, false;
  platform::CloseFile(f);
  return true;
}

}  // namespace

bool ReadVolumeEntry(const std::string& path, const std::string& nameOrId, std::vector<uint8_t>* bytes,
                     std::string* error) {
  VolumeRStream vol;
  if (!CheckVolumeFile(path, error)) return false;
  if (!vol.OpenVolume(path)) {
    *error = "not a readable volume: " + path;
    return false;
  }
  uint32_t id = 0;
  bool byId = ParseId(nameOrId, &id);
  // A negative size means there is no such entry, while zero is a valid, empty one. The size is
  // needed again below as the number of bytes to read.
  int32_t size = byId ? vol.GetEntrySizeById(id) : vol.GetEntrySizeByName(nameOrId);
  if (size < 0 || !(byId ? vol.OpenEntryById(id) : vol.OpenEntryByName(nameOrId))) {
    *error = size < 0 ? "no entry " + nameOrId + " in " + path : "cannot open entry " + nameOrId;
    return false;
  }
  if (!ReadClaimedBytes(vol, size, bytes)) {
    *error = "entry " + nameOrId + " is damaged";
    return false;
  }
  return true;
}

namespace {

int VolCommand(const std::vector<std::string>& args) {
  const char* usage = "usage: datakit vol pack OUT.vol [--entries N] [--names N] [--rle|--lzh] FILES... | ls FILE.vol | cat FILE.vol NAME";
  if (args.empty()) return Fail(usage);
  const std::string& what = args[0];
  if (what == "pack") {
    if (args.size() < 2) return Fail(usage);
    int32_t entries = 0, names = 0;
    VolumeStorage storage = VolumeStorage::Stored;
    int codes = 0;
    std::vector<VolumeItem> items;
    // Options may stand before, between or after the files, and a repeated --entries or --names
    // overrides the earlier one. The storage chosen holds for the whole volume.
    for (size_t i = 2; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--entries" || a == "--names") {
        char* end = nullptr;
        // A missing count becomes -1, so the test below stops at v <= 0 and never dereferences
        // end, which is still null then.
        long v = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
        if (v <= 0 || v > (1 << 24) || *end != '\0') return Fail(a + " needs a count from 1 to 16777216");
        (a == "--entries" ? entries : names) = static_cast<int32_t>(v);
        ++i;
      } else if (a == "--rle") {
        storage = VolumeStorage::RunLength;
        ++codes;
      } else if (a == "--lzh") {
        storage = VolumeStorage::Lzh;
        ++codes;
      } else if (a.rfind("--", 0) == 0) {
        return Fail("unknown option " + a);
      } else {
        VolumeItem it;
        // Only the last part of the path is kept, so art/title.bmp is stored as title.bmp.
        it.name = std::filesystem::path(a).filename().string();
        std::string error;
        if (!ReadInputFile(a, &it.bytes, &error)) return Fail(error);
        // The volume is written beside its inputs and renamed over the old one: it may not be one.
        std::error_code ec;
        // Comparing the files themselves, not the path texts, also catches a second spelling of
        // the same path or a link to it.
        if (std::filesystem::exists(args[1], ec) && std::filesystem::equivalent(a, args[1], ec))
          return Fail("the volume " + args[1] + " cannot also be one of its inputs");
        items.push_back(std::move(it));
      }
    }
    if (codes > 1) return Fail("--rle and --lzh cannot both be given");
    std::string error;
    // A volume its owner made read-only stays as it is (whoever runs the tool, root too).
    struct stat st {};
    if (::stat(args[1].c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      return Fail(args[1] + " is read-only; it is left as it is");
    if (!PackVolume(args[1], items, storage, entries, names, &error)) return Fail(error);
    return 0;
  }
  if (what == "ls") {
    if (args.size() != 2) return Fail(usage);
    VolumeRStream vol;
    std::string error;
    if (!CheckVolumeFile(args[1], &error)) return Fail(error);
    if (!vol.OpenVolume(args[1])) return Fail("not a readable volume: " + args[1]);
    for (const VolumeEntry& e : vol.Entries()) {
      if (e.IsFree()) continue;
      // An unnamed entry is listed as # and its number, the form ParseId reads, so the label can
      // be given to cat as it stands.
      std::string label = e.named ? std::string(vol.EntryName(e)) : "#" + std::to_string(e.nameOrId);
      std::printf("%s %u %u %u\n", label.c_str(), e.size, static_cast<unsigned>(e.storage), e.blockOffset);
    }
    return 0;
  }
  if (what == "cat") {
    if (args.size() != 3) return Fail(usage);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadVolumeEntry(args[1], args[2], &bytes, &error)) return Fail(error);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return Fail("cannot write output");
    // Output may still sit in the stdio buffer after fwrite succeeds; flushing here lets a full
    // disk or closed pipe show up as a failed command.
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write output");
  }
  return Fail(usage);
}

}  // namespace

DATAKIT_COMMAND("vol", "vol pack OUT.vol [--entries N] [--names N] [--rle|--lzh] FILES... | vol ls FILE.vol | vol cat FILE.vol NAME|#ID", VolCommand);

}  // namespace datakit
