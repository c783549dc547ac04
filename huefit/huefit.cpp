#include "huefit/huefit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>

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

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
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
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Only the 24-byte header and 256 entries are ever used.
  uint8_t bytes[24 + 256 * 4];
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  palette.SetFromRiff(bytes, n);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    try {
      bytes.assign(size_t(st.st_size), 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;  // error, or the file shrank while being read
    else done += size_t(n);
  }
  ::close(fd);
  return ok;
}

bool ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::path target = path;
  // Write through a link to the file it names, as an ordinary write would.
  if (fs::is_symlink(target, ec)) {
    target = fs::canonical(target, ec);
    if (ec) return false;
  }
  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".huefit-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

int RunHuefit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    PrintHuefitUsage(out);
    return kHuefitUsage;
  }
  HuefitPaths paths = ParseHuefitArguments(args, err);
  if (paths.output.empty()) paths.output = paths.input;
  paths.input = FullPath(paths.input);
  paths.output = FullPath(paths.output);
  paths.palette = FullPath(paths.palette);

  // There is no screen palette to realise here; the remap needs only the entries.
  HuefitPalette palette;
  if (!LoadHuefitPalette(paths.palette, palette)) {
    err << "Could not load " << paths.palette << ".\n";
    return kHuefitCannotLoadPalette;
  }

  std::vector<uint8_t> file;
  if (!ReadWholeFile(paths.input, file)) {
    err << "Could not read " << paths.input << ".\n";
    return kHuefitCannotRead;
  }
  PictureLayout layout;
  const int parsed = ReadPictureLayout(file, PictureKindFromExtension(paths.input) != 0, layout);
  if (parsed == kHuefitCompressed) {
    err << "Compressed bitmaps not supported.\n";
    return kHuefitCompressed;
  }
  if (parsed != kHuefitDone) {
    err << paths.input << " is not an 8 bit or 24 bit BMP file.\n";
    return kHuefitNotBmp;
  }

  out << "Working..." << std::flush;
  if (RemapPicture(file, layout, palette) != kHuefitDone) {
    err << "Problem while remapping colors.\n";
    return kHuefitRemapFailed;
  }
  if (!ReplaceFileWith(paths.output, file)) {
    err << "Could not write " << paths.output << ".\n";
    return kHuefitCannotWrite;
  }
  out << "done.\n";
  return kHuefitDone;
}
