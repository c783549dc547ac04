#include "huefit/huefit.h"

#include <cstring>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "gfx/gfx_palette.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace {

namespace fs = std::filesystem;

// Relative paths are taken from the current folder; messages name the full path.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  if (path.empty()) {
    fs::path cwd = fs::current_path(ec);
    return ec ? path : cwd.string();
  }
  fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// The file a path names: as given when it is there, else found without regard to case.
std::string ExistingFile(const std::string& path) {
  std::error_code ec;
  std::string host;
  if (!fs::exists(path, ec) && platform::ResolvePath(path, &host) != platform::PathKind::Missing) return host;
  return path;
}

std::string FileToCreate(const std::string& path) {
  std::error_code ec;
  std::string host;
  if (!fs::exists(path, ec) && platform::ResolvePathForCreate(path, &host)) return host;
  return path;
}

}  // namespace

HuefitPaths ParseHuefitArguments(const std::vector<std::string>& args, std::ostream& err) {
  HuefitPaths paths;
  bool outputWaits = false, paletteWaits = false;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      const char option = arg.size() > 1 ? char(std::toupper(static_cast<unsigned char>(arg[1]))) : '\0';
      if (option == 'O')
        outputWaits = true;
      else if (option == 'P')
        paletteWaits = true;
      else
        err << "Unknown option \"" << arg << "\" (ignored)\n";
    } else if (paletteWaits) {
      paths.palette = arg;
      paletteWaits = false;
    } else if (outputWaits) {
      paths.output = arg;
      outputWaits = false;
    } else {
      paths.input = arg;
    }
  }
  return paths;
}

void PrintHuefitUsage(std::ostream& out) {
  out << "HUEFIT - remaps a BMP picture to a RIFF palette\n"
         "\n"
         "Usage:\n"
         "\tHUEFIT <infile>.BMP [-O <outfile>.BMP][-P <palfile>.PAL]\n"
         "Where:\n"
         "\tinfile = input BMP file (8 bit and 24 bit only)\n"
         "\toutfile = output file (default : infile)\n"
         "\tpalfile = RIFF palette file (default : VOREL.PAL)\n"
         "\n";
}

bool LoadHuefitPalette(const std::string& path, HuefitPalette& palette) {
  std::string why;  // huefit names the file in its own line
  const platform::FileHandle f = platform::OpenRegularFile(path, &why);
  if (f == platform::kNoFile) return false;
  // Only the 24-byte header and 256 entries are ever used.
  uint8_t bytes[24 + 256 * 4];
  const int64_t got = platform::ReadFile(f, bytes, sizeof bytes);
  platform::CloseFile(f);
  if (got < 0) return false;
  const size_t n = static_cast<size_t>(got);
  // Only a RIFF palette: an empty file, junk or a picture given by mistake is refused.
  size_t entries = 0;
  if (!ReadRiffPaletteEntries(bytes, n, nullptr, 0, &entries)) return false;
  palette.SetFromRiff(bytes, n);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // Pictures and palettes only: far below this.
  constexpr size_t kMaxBytes = 256u << 20;
  std::string text;
  std::string why;  // huefit names the file in its own line
  if (platform::ReadRegularFile(path, kMaxBytes, &text, &why) != platform::ReadResult::Read) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

bool ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::path target = path;
  // Write through a link to the file it names, as an ordinary write would.
  if (fs::is_symlink(target, ec)) {
    target = fs::canonical(target, ec);
    if (ec) return false;
  }
  const fs::file_status old = fs::status(target, ec);
  const bool replacing = fs::exists(old);
  constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (replacing && (!fs::is_regular_file(old) || (old.permissions() & kAnyWrite) == fs::perms::none)) return false;
  if (!platform::ReplaceFile(target.string(), bytes.data(), bytes.size())) return false;
  // The new file takes the place of the old one with its permissions.
  if (replacing) fs::permissions(target, old.permissions() & fs::perms::mask, ec);
  return true;
}

HuefitResult RunHuefit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    PrintHuefitUsage(out);
    return HuefitResult::kUsage;
  }
  HuefitPaths paths = ParseHuefitArguments(args, err);
  if (paths.output.empty()) paths.output = paths.input;
  paths.input = FullPath(paths.input);
  paths.output = FullPath(paths.output);
  paths.palette = FullPath(paths.palette);

  // There is no screen palette to realise here; the remap needs only the entries.
  HuefitPalette palette;
  if (!LoadHuefitPalette(ExistingFile(paths.palette), palette)) {
    err << "Could not load " << paths.palette << ".\n";
    return HuefitResult::kCannotLoadPalette;
  }

  std::vector<uint8_t> file;
  if (!ReadWholeFile(ExistingFile(paths.input), file)) {
    err << "Could not read " << paths.input << ".\n";
    return HuefitResult::kCannotRead;
  }
  PictureLayout layout;
  const HuefitResult parsed = ReadPictureLayout(file, PictureKindFromExtension(paths.input) != 0, layout);
  if (parsed == HuefitResult::kCompressed) {
    err << "Compressed bitmaps not supported.\n";
    return HuefitResult::kCompressed;
  }
  if (parsed != HuefitResult::kDone) {
    err << paths.input << " is not an 8 bit or 24 bit BMP file.\n";
    return HuefitResult::kNotBmp;
  }

  out << "Working..." << std::flush;
  if (RemapPicture(file, layout, palette) != HuefitResult::kDone) {
    err << "Problem while remapping colors.\n";
    return HuefitResult::kRemapFailed;
  }
  if (!ReplaceFileWith(FileToCreate(paths.output), file)) {
    err << "Could not write " << paths.output << ".\n";
    return HuefitResult::kCannotWrite;
  }
  out << "done.\n";
  return HuefitResult::kDone;
}
