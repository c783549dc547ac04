// Runs the built huefit program on files made here and checks its exit status, output and files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "huefit/tests/huefit_fixtures.h"

namespace {

namespace fs = std::filesystem;
using datakit::remap::MakeBmp24;
using datakit::remap::MakeBmp8;
using datakit::remap::MakeRiffPalette;
using datakit::remap::WriteBytes;
using huefit_test::Get32;
using huefit_test::PixelAt;

// A status of -1 remains when the program could not be started or was ended by a signal; it equals
// no real exit status, since those run from 0 to 255.
struct RunResult {
  int status = -1;  // exit status as the shell sees it
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// size or content check in the caller.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  const std::string s = ReadText(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Gives each test an empty folder named after it, runs the program with that folder as working
// directory, and offers helpers that take names relative to it. Tests put files in, call Huefit,
// then compare status, captured text and the files left behind.
class HuefitProgram : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(VOREL_BINARY_DIR) / "huefit_runs" / info->name();
    // Leftovers of an earlier run would otherwise appear in Files() and spoil the comparisons of
    // the folder's contents.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The folder has to exist before canonical can resolve it. Expected error messages contain
    // absolute paths built from dir_, so symbolic links in the build path must be gone by then.
    dir_ = fs::canonical(dir_);
  }

  // huefit ARGS in the test's folder; stdout and stderr go to files outside it.
  RunResult Huefit(const std::vector<std::string>& args) {
    // Appending to the string instead of using the / operator makes siblings such as
    // huefit_runs/NAME.out, which Files() does not list.
    const fs::path outFile = dir_.string() + ".out", errFile = dir_.string() + ".err";
    const std::string program = std::string(VOREL_BINARY_DIR) + "/huefit";
    // The pointers refer to the strings in program and args, which outlive the call, and execv
    // needs the null pointer at the end of the array.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The child leaves through _exit, not exit, so that test output buffered before the fork is
    // not flushed a second time. Status 127 marks a failed setup or execv, and no test here
    // expects it.
    if (pid == 0) {
      const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(127);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    RunResult r;
    int status = 0;
    // Waiting comes before reading the two files, as the program may still be writing to them
    // until it ends.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Missing parent folders are made first, so "art/pal/game.pal" needs no preparation. A failed
  // assertion leaves only this helper; the calling test is marked failed but goes on.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    ASSERT_TRUE(WriteBytes(dir_ / name, bytes));
  }
  // Folders are listed as well as files, so "Art/pic.bmp" contributes both "Art" and
  // "Art/pic.bmp".
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) names.insert(fs::relative(e.path(), dir_).string());
    return names;
  }

  fs::path dir_;
};

const std::vector<uint8_t>& GamePal() {
  static const std::vector<uint8_t> pal = MakeRiffPalette(huefit_test::GamePalette());
  return pal;
}

TEST_F(HuefitProgram, WithoutArgumentsPrintsTheUsageAndEndsWith255) {
  const RunResult r = Huefit({});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "HUEFIT - remaps a BMP picture to a RIFF palette\n\nUsage:\n"
            "\tHUEFIT <infile>.BMP [-O <outfile>.BMP][-P <palfile>.PAL]\n"
            "Where:\n"
            "\tinfile = input BMP file (8 bit and 24 bit only)\n"
            "\toutfile = output file (default : infile)\n"
            "\tpalfile = RIFF palette file (default : VOREL.PAL)\n\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(HuefitProgram, ConvertsInPlaceWithTheDefaultPalette) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  std::vector<RGBEntry> table(256);
  // The table is the game palette rotated by one: value v has the colour of palette index (v + 1)
  // % 256. The pixels 0, 1, 254 and 255 must therefore become 1, 2, 255 and 0.
  for (int i = 0; i < 256; ++i) table[i] = game[(i + 1) % 256];
  Put("VOREL.PAL", GamePal());
  Put("true.bmp", MakeBmp24(1, 1, {game[130]}));
  const std::vector<uint8_t> eight = MakeBmp8(2, 2, table, {0, 1, 254, 255});
  Put("eight.BMP", eight);

  RunResult r = Huefit({"true.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Working...done.\n");
  EXPECT_EQ(r.err, "");
  std::vector<uint8_t> out = ReadBytes(Path("true.bmp"));
  // 14 + 40 header bytes, 256 * 4 table bytes and one pixel padded to a 4-byte row make 1082, with
  // the first pixel at 1078.
  ASSERT_EQ(out.size(), 1082u);
  EXPECT_EQ(out[1078], 130);

  r = Huefit({"eight.BMP"});
  EXPECT_EQ(r.status, 0);
  out = ReadBytes(Path("eight.BMP"));
  ASSERT_EQ(out.size(), eight.size());
  const uint8_t want[] = {1, 2, 255, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(out, i % 2, i / 2), want[i]) << i;
  EXPECT_EQ(Files(), (std::set<std::string>{"VOREL.PAL", "true.bmp", "eight.BMP"}));  // no temporary left
}

TEST_F(HuefitProgram, OutputAndPaletteOptionsLeaveTheInputAlone) {
  const std::vector<RGBEntry> game = huefit_test::GamePalette();
  Put("art/pal/game.pal", GamePal());
  datakit::remap::BmpLayout topDown;
  topDown.topDown = true;
  const std::vector<uint8_t> in = MakeBmp24(2, 1, {game[12], game[244]}, topDown);
  Put("art/sky.bmp", in);
  fs::create_directories(dir_ / "data");
  // The unknown option takes no argument with it: the path behind "-X" is still the input, and the
  // exit status stays 0.
  const RunResult r = Huefit({"-X", "art/sky.bmp", "-o", "data/SKY.BMP", "-p", "art/pal/game.pal"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Working...done.\n");
  EXPECT_EQ(r.err, "Unknown option \"-X\" (ignored)\n");
  EXPECT_EQ(ReadBytes(Path("art/sky.bmp")), in);
  const std::vector<uint8_t> out = ReadBytes(Path("data/SKY.BMP"));
  ASSERT_EQ(out.size(), 1078u + 4);
  // The source is stored top row first, which a BMP marks by a negative height; the remapped file
  // keeps that order.
  EXPECT_EQ(int32_t(Get32(out, 22)), -1);
  EXPECT_EQ(PixelAt(out, 0, 0), 12);
  EXPECT_EQ(PixelAt(out, 1, 0), 244);
}

TEST_F(HuefitProgram, ReplacesAnExistingOutputKeepingItsPermissions) {
  Put("VOREL.PAL", GamePal());
  Put("in.bmp", MakeBmp24(1, 1, {{255, 255, 255}}));
  // The old output is longer than the 1082 bytes of the new one, so the size check also shows that
  // no old tail is left.
  Put("out.bmp", std::vector<uint8_t>(5000, 0xee));
  fs::permissions(Path("out.bmp"), fs::perms(0640));
  const RunResult r = Huefit({"in.bmp", "-O", "out.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadBytes(Path("out.bmp")).size(), 1082u);
  EXPECT_EQ(fs::status(Path("out.bmp")).permissions() & fs::perms::all, fs::perms(0640));
}

TEST_F(HuefitProgram, NamesAreFoundWithoutRegardToCase) {
  // The names on disk differ in case from the default palette name and from the arguments. The
  // listing afterwards must be the same as before, so no second file in another spelling may
  // appear.
  Put("vorel.pal", GamePal());
  Put("Art/pic.bmp", MakeBmp24(1, 1, {{0, 0, 255}}));
  Put("Data/sky.bmp", std::vector<uint8_t>(10, 1));
  const RunResult r = Huefit({"art/PIC.BMP", "-O", "data/SKY.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Files(), (std::set<std::string>{"vorel.pal", "Art", "Art/pic.bmp", "Data", "Data/sky.bmp"}));
  const std::vector<uint8_t> out = ReadBytes(Path("Data/sky.bmp"));
  ASSERT_EQ(out.size(), 1082u);
  EXPECT_EQ(out[1078], 252);

  EXPECT_EQ(Huefit({"ART/Pic.Bmp"}).status, 0);  // in place: the file as it is spelled on disk
  EXPECT_EQ(Files(), (std::set<std::string>{"vorel.pal", "Art", "Art/pic.bmp", "Data", "Data/sky.bmp"}));
  EXPECT_EQ(ReadBytes(Path("Art/pic.bmp")).size(), 1082u);
}

TEST_F(HuefitProgram, FailuresReportAndChangeNothing) {
  std::vector<uint8_t> compressed = MakeBmp8(2, 2, std::vector<RGBEntry>(256), {1, 2, 3, 4});
  // Offset 30 is the compression field of the information header, and 1 stands for 8-bit
  // run-length coding.
  huefit_test::Put32(compressed, 30, 1);
  std::vector<uint8_t> cut = MakeBmp24(4, 4, std::vector<RGBEntry>(16, RGBEntry{1, 2, 3}));
  // Rows of four 24-bit pixels fill 12 bytes without padding, so the five missing bytes are pixel
  // data.
  cut.resize(cut.size() - 5);
  const std::vector<uint8_t> good = MakeBmp24(1, 1, {{9, 9, 9}});

  // Statuses are the result codes taken modulo 256: kCannotLoadPalette, -5, arrives as 251 and
  // kCompressed, -7, as 249. "Working..." is expected only where writing fails, since the other
  // failures come before the remap. With only a palette given, the input path is empty and the
  // message names the folder itself.
  struct Case {
    const char* what;
    bool palette;  // VOREL.PAL present
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"no palette file", false, {"pic.bmp"}, 251, "", "Could not load " + Path("VOREL.PAL") + ".\n"},
      {"palette is a folder", true, {"pic.bmp", "-P", "sub"}, 251, "", "Could not load " + Path("sub") + ".\n"},
      {"palette is empty", true, {"pic.bmp", "-P", "empty.pal"}, 251, "", "Could not load " + Path("empty.pal") + ".\n"},
      {"palette is junk", true, {"pic.bmp", "-P", "junk.pal"}, 251, "", "Could not load " + Path("junk.pal") + ".\n"},
      {"palette is a picture", true, {"pic.bmp", "-P", "pic.tga"}, 251, "", "Could not load " + Path("pic.tga") + ".\n"},
      {"picture without BM", true, {"xx.bmp"}, 252, "", Path("xx.bmp") + " is not an 8 bit or 24 bit BMP file.\n"},
      {"only a palette", true, {"-P", "VOREL.PAL"}, 254, "", "Could not read " + dir_.string() + ".\n"},
      {"no picture", true, {"none.bmp"}, 254, "", "Could not read " + Path("none.bmp") + ".\n"},
      {"tga extension", true, {"pic.tga"}, 252, "", Path("pic.tga") + " is not an 8 bit or 24 bit BMP file.\n"},
      {"no extension", true, {"pic"}, 252, "", Path("pic") + " is not an 8 bit or 24 bit BMP file.\n"},
      {"rows past the end", true, {"cut.bmp"}, 252, "", Path("cut.bmp") + " is not an 8 bit or 24 bit BMP file.\n"},
      {"compressed", true, {"rle.bmp"}, 249, "", "Compressed bitmaps not supported.\n"},
      {"output folder missing", true, {"pic.bmp", "-O", "nowhere/x.bmp"}, 253, "Working...",
       "Could not write " + Path("nowhere/x.bmp") + ".\n"},
      {"output is a folder", true, {"pic.bmp", "-O", "sub"}, 253, "Working...", "Could not write " + Path("sub") + ".\n"},
      {"output is read-only", true, {"pic.bmp", "-O", "locked.bmp"}, 253, "Working...",
       "Could not write " + Path("locked.bmp") + ".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an emptied folder. The read-only locked.bmp can be removed too,
    // because deleting depends on the folder's permissions.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    if (c.palette) Put("VOREL.PAL", GamePal());
    Put("pic.bmp", good);
    Put("pic.tga", good);
    Put("pic", good);
    Put("cut.bmp", cut);
    Put("rle.bmp", compressed);
    Put("empty.pal", {});
    // 1048 is 24 + 4 * 256, the length of a full palette file, so it must be refused for its
    // contents and not for its size.
    Put("junk.pal", std::vector<uint8_t>(1048, 'j'));
    std::vector<uint8_t> xx = good;
    xx[0] = xx[1] = 'X';
    Put("xx.bmp", xx);
    fs::create_directories(dir_ / "sub");
    Put("locked.bmp", cut);
    // The folder stays writable, so renaming another file over this one could succeed; the case
    // expects the file's own mode to stop the write.
    fs::permissions(Path("locked.bmp"), fs::perms(0444));
    const std::set<std::string> before = Files();
    const RunResult r = Huefit(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // An equal listing means that no temporary file and no "nowhere" folder was left by the failed
    // run.
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadBytes(Path("pic.bmp")), good);
    EXPECT_EQ(ReadBytes(Path("cut.bmp")), cut);
    EXPECT_EQ(ReadBytes(Path("rle.bmp")), compressed);
    EXPECT_EQ(ReadBytes(Path("locked.bmp")), cut);
  }
}

TEST_F(HuefitProgram, APaletteOfOnlyTheHeaderSetsNoEntry) {
  // Unlike the empty file in the failure cases, a bare header counts as a loaded palette. The
  // static colours and the black between them then serve as targets: blue still finds 252, and the
  // dark grey goes to black at index 0.
  Put("VOREL.PAL", MakeRiffPalette({}));
  Put("pic.bmp", MakeBmp24(2, 1, {{20, 20, 20}, {0, 0, 255}}));
  const RunResult r = Huefit({"pic.bmp"});
  EXPECT_EQ(r.status, 0);
  const std::vector<uint8_t> out = ReadBytes(Path("pic.bmp"));
  ASSERT_EQ(out.size(), 1078u + 4);
  EXPECT_EQ(PixelAt(out, 0, 0), 0);
  EXPECT_EQ(PixelAt(out, 1, 0), 252);
  // OR-ing blue, green and red gives 0 only when all three are 0; entry i of the table starts at
  // 54 + 4 * i.
  for (int i = 10; i < 246; ++i) ASSERT_EQ(out[54 + 4 * i] | out[55 + 4 * i] | out[56 + 4 * i], 0) << i;
}

}  // namespace
