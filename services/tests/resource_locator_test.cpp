/*
 * Checks where named resources are found: patch folders, then an extra folder, open volumes, work
 * folders and CD folders, in that order. The fixture builds an install folder inside a temporary
 * one, makes it current, and writes the settings that name the work and CD folders and the
 * language. Tests put the same name in several places with different contents, so the text read
 * tells which place won, and remove the best match to uncover the next. Others cover refused
 * names, the trace, the missing-disc question, and the search folder and search volume. Settings,
 * folders and slots are global state.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/program_state.h"
#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "services/resource_stream.h"
#include "services/string_table.h"
#include "services/volume_stream.h"
#include "services/pref_text_table.h"
#include "services/tests/test_variant.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "platform/settings.h"
#include "platform/tests/temp_folder.h"
#include "platform/trace.h"
#include "services/record_file.h"

namespace fs = std::filesystem;

namespace {

// An install folder as the current folder, with its settings written before the locator starts.
class LocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    // The install folder is one level below the temporary folder, so files put directly in root
    // lie outside it and serve as targets for names that climb out.
    fs::create_directories(root / "game");
    old = fs::current_path();
    fs::current_path(root / "game");
    Reset();
  }
  void TearDown() override {
    // Goes back first, so the temporary folder is not the current one when temp removes it.
    fs::current_path(old);
    SetProgramVariant(nullptr);
    platform::SetTraceTopics("");
    DestroyPrefTextTable();
    Reset();
  }
  // Drops what the locator, the settings, the message boxes and the path cache hold, so the next
  // lookup starts from the files in the current folder.
  static void Reset() {
    ResetResourceLocatorForTest();
    platform::Settings::ResetForTest();
    platform::ResetMessageBoxesForTest();
    platform::FlushPathCache();
  }
  // Null leaves a setting out, which differs from an empty text. Both programs' keys get the same
  // values, so a test may switch the program variant without writing them again.
  void WriteSettings(const char* workdir, const char* cddir, const char* language) {
    platform::Settings s;
    for (const char* key : {platform::Settings::kGameKey, platform::Settings::kMultiplayerKey}) {
      if (workdir) s.Set(key, "workdir", workdir);
      if (cddir) s.Set(key, "cddir", cddir);
      if (language) s.Set(key, "language", language);
    }
    std::string error;
    // A failed ASSERT returns from this helper alone: the Reset below is skipped and the calling
    // test goes on.
    ASSERT_TRUE(s.Save(platform::Settings::kFileName, &error)) << error;
    // The locator takes its folders from the settings when it starts, so it has to start again to
    // see the new file.
    Reset();
  }
  static void Put(const fs::path& p, const std::string& text) {
    // Creates the parent folders with the case given here, which tests use to place files under
    // spellings other than the ones looked up.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The preference texts the locator's messages use, written by the string tables' own writer.
  static void PutPrefTexts(const fs::path& folder) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildStringTable({{1100, "Vorel II"}, {1101, "The Vorel II disc cannot be read."}}, &bytes, &error))
        << error;
    Put(folder / "tpref.dat", std::string(bytes.begin(), bytes.end()));
  }
  static std::string ReadAll(ResourceStream& s) {
    // Asks for the full size from the current position, so it suits a stream that has just been
    // opened.
    std::string out(static_cast<size_t>(s.GetSize()), '\0');
    EXPECT_EQ(s.Read(static_cast<int32_t>(out.size()), out.data()), 1);
    return out;
  }

  TempFolder temp{"vorel_locator"};
  // Must stay below temp, because members are initialised in order of declaration and root copies
  // its path.
  fs::path root = temp.path(), old;
};

TEST_F(LocatorTest, WithoutSettingsTheFoldersAreTheCurrentOne) {
  EXPECT_EQ(GetWorkDir(), ".\\");
  EXPECT_EQ(GetCdDir(), ".\\");
  EXPECT_EQ(GetLanguageId(), 0);
  EXPECT_EQ(GetCdRoot(), "");
  EXPECT_STREQ(GetRegistryKeyPath(), "Software\\Ostrel\\Vorel II");
  EXPECT_EQ(GetPatchFolders(), (std::vector<std::string>{".\\Data\\Simpatch", ".\\Data\\Shellpat"}));
  EXPECT_EQ(GetWorkFolders(), (std::vector<std::string>{".", ".\\Data", ".\\UserData", ".\\Campaign", ".\\Single",
                                                        ".\\Paint", ".\\Data\\Video"}));
  EXPECT_EQ(GetCdFolders(), (std::vector<std::string>{".", ".\\Data", ".\\Single", ".\\Data\\Video"}));
}

TEST_F(LocatorTest, SettingsGiveTheFoldersAndLanguage) {
  // The expected CD root is the first three characters of the CD folder, even where that gives
  // ".\C", and is empty for shorter ones. The language is the number the text starts with, cut to
  // its low 10 bits: 1031 & 0x3FF is 7 and 1033 & 0x3FF is 9. The last case shows that just the
  // first 15 characters are used.
  struct Case {
    const char *workdir, *cddir, *language;
    std::string work, cd, cdRoot;
    uint16_t lang;
  } cases[] = {
      {"..\\game", "E:\\", "1031", "..\\game\\", "E:\\", "E:\\", 7},
      {".\\", ".\\CD\\", "1033", ".\\", ".\\CD\\", ".\\C", 9},
      {"x\\", "X\\", "", "x\\", "X\\", "", 0},
      {nullptr, nullptr, "12abc", ".\\", ".\\", "", 12},
      {nullptr, nullptr, "none", ".\\", ".\\", "", 0},
      {nullptr, nullptr, "1031000000000000000", ".\\", ".\\", "", static_cast<uint16_t>(103100000000000 & 0x3FF)},
  };
  for (const Case& c : cases) {
    WriteSettings(c.workdir, c.cddir, c.language);
    EXPECT_EQ(GetWorkDir(), c.work) << c.workdir;
    EXPECT_EQ(GetCdDir(), c.cd) << c.cddir;
    EXPECT_EQ(GetCdRoot(), c.cdRoot) << c.cddir;
    EXPECT_EQ(GetLanguageId(), c.lang) << c.language;
    // The folder list holds the work folder without its final backslash.
    EXPECT_EQ(GetWorkFolders()[0] + "\\", c.work);
  }
}

TEST_F(LocatorTest, MultiplayerProgramHasItsOwnKeyAndFolders) {
  // Set before the first question to the locator, whose folders and settings key depend on the
  // variant.
  SetProgramVariant(&TestMultiplayerProgram());
  EXPECT_STREQ(GetRegistryKeyPath(), "Software\\Ostrel\\Vorel II Multiplayer");
  EXPECT_EQ(GetPatchFolders(), (std::vector<std::string>{".\\Data\\Multi", ".\\Data\\Simpatch"}));
  EXPECT_EQ(GetWorkFolders(), (std::vector<std::string>{".", ".\\Data\\Multi", ".\\Data"}));
  EXPECT_EQ(GetCdFolders(), (std::vector<std::string>{".", ".\\Data\\Multi", ".\\Data"}));
}

TEST_F(LocatorTest, LookupsFollowTheFolderOrder) {
  WriteSettings(".\\", "..\\disc\\", "0");
  Put(root / "game/data/simpatch/a.dat", "patch");
  Put(root / "game/extra/a.dat", "extra");
  Put(root / "game/data/a.dat", "work");
  Put(root / "disc/Data/a.dat", "cd");
  Put(root / "game/data/Shellpat/b.dat", "shell patch");
  Put(root / "game/PAINT/b.dat", "paint");

  ResourceStream s;
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::PatchFolder);
  EXPECT_EQ(ReadAll(s), "patch");
  // "b.dat" is in the second patch folder and in the Paint work folder; the patch folders all come
  // first.
  ASSERT_EQ(s.Open("B.DAT"), 1);
  EXPECT_EQ(ReadAll(s), "shell patch");

  fs::remove(root / "game/data/simpatch/a.dat");
  // The extra folder ranks below the patch folders and above the work folders, so it shows once
  // the patch file is gone.
  SetExtraSearchDir("extra");
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::ExtraFolder);
  EXPECT_EQ(ReadAll(s), "extra");
  SetExtraSearchDir("");
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::WorkFolder);
  EXPECT_EQ(ReadAll(s), "work");

  fs::remove(root / "game/data/a.dat");
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::CdFolder);
  EXPECT_EQ(ReadAll(s), "cd");

  fs::remove(root / "disc/Data/a.dat");
  // A failed Open also lets go of the file opened before it, so the stream is closed and reads
  // return 0.
  EXPECT_EQ(s.Open("a.dat"), 0);
  EXPECT_EQ(s.GetStatus(), StreamStatus::Closed);
  EXPECT_EQ(s.Read(1, nullptr), 0);
}

TEST_F(LocatorTest, NamesAreFoundWhateverTheirCaseAndRefusedWhenTheyClimbOut) {
  Put(root / "game/Data/A.DTS", "shape");
  Put(root / "game/Paint/x.dat", "paint");
  // The same name exists outside and inside the install folder with different contents, so a name
  // that resolves to the wrong one is noticed.
  Put(root / "x", "outside");
  Put(root / "game/x", "inside");
  // Four spellings that differ in case and separator; the bare "a.dts" is found through the Data
  // folder.
  ResourceStream a("data\\a.dts"), b("DATA/A.DTS"), c("a.dts"), d("paint\\X.DAT");
  ASSERT_EQ(a.GetStatus(), StreamStatus::Ok);
  ASSERT_EQ(b.GetStatus(), StreamStatus::Ok);
  ASSERT_EQ(c.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(a.foundPath(), b.foundPath());
  EXPECT_EQ(a.foundPath(), c.foundPath());
  EXPECT_EQ(ReadAll(d), "paint");

  ResourceStream s;
  // Parent steps, absolute paths, drive letters with and without a separator, and the empty name
  // are refused alike.
  for (const char* bad : {"..\\x", "Data\\..\\..\\x", "/etc/hostname", "\\x", "C:\\x", "c:x", ""})
    EXPECT_EQ(s.Open(bad), 0) << bad;
  ASSERT_EQ(s.Open("x"), 1);
  EXPECT_EQ(ReadAll(s), "inside");
}

// Names from data files may use either separator, or both: one that climbs out of the game's
// folders is refused whichever it uses, by the resource lookup and by the search folder alike.
TEST_F(LocatorTest, NamesThatClimbOutAreRefusedWithEitherSeparator) {
  WriteSettings(".\\", nullptr, "0");
  Put(root / "outside.dat", "outside");
  Put(root / "game/data/x.dat", "inside");
  Put(root / "game/shapes/a.dml", "shape");
  // Followed literally from the install folder, each of these reaches outside.dat, which exists. A
  // result of 0 thus means the name was refused, not that the file was missing.
  const char* climbing[] = {"../outside.dat",        "data/../../outside.dat", "data\\../..\\outside.dat",
                            "data/..\\../outside.dat", "./../outside.dat",        "shapes//../../outside.dat"};
  ResourceStream s;
  for (const char* name : climbing) EXPECT_EQ(s.Open(name), 0) << name;
  // The same separators inside the folders are fine.
  for (const char* name : {"data/x.dat", "data\\x.dat", "x.dat"}) {
    EXPECT_EQ(s.Open(name), 1) << name;
    EXPECT_EQ(ReadAll(s), "inside") << name;
  }
  SetSearchDir("shapes");
  char buf[256];
  // "../data/x.dat" would stay inside the install folder but leaves the search folder, and that is
  // enough to refuse it.
  for (const char* name : {"../../outside.dat", "..\\..\\outside.dat", "../data/x.dat", "a/../../../outside.dat",
                           "x\\../../../outside.dat"})
    EXPECT_EQ(SearchFile(name, sizeof buf, buf), 0) << name;
  // Shows that the search folder itself works, so the refusals above come from the names.
  EXPECT_GT(SearchFile("a.dml", sizeof buf, buf), 0);
  SetSearchDir("");
}

TEST_F(LocatorTest, ABoundStreamReadsSeeksAndRefusesWrites) {
  Put(root / "game/data/five.bin", "12345");
  ResourceStream s("five.bin");
  ASSERT_EQ(s.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(s.GetSize(), 5);
  EXPECT_EQ(s.Query(StreamQuery::Kind), 2);
  EXPECT_EQ(s.Query(StreamQuery::CanWrite), 0);
  EXPECT_EQ(s.Write(1, "x"), 0);
  char buf[10];
  // Asking for 10 bytes of a 5-byte file fails as a whole and sets the end status; the seek that
  // follows clears it.
  EXPECT_EQ(s.Read(10, buf), 0);
  EXPECT_EQ(s.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(s.SetPosition(2), 1);
  EXPECT_EQ(s.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(s.Read(3, buf), 1);
  EXPECT_EQ(std::string(buf, 3), "345");
  EXPECT_EQ(s.GetPosition(), 5);
}

TEST_F(LocatorTest, TraceTellsWhereEachOpenWasFound) {
  WriteSettings(".\\", ".\\cd\\", "0");
  Put(root / "game/data/simpatch/p.dat", "p");
  Put(root / "game/cd/data/c.dat", "c");
  // Turned on after the files and settings are in place, and before the capture starts.
  platform::SetTraceTopics("files");
  testing::internal::CaptureStderr();
  ResourceStream s;
  s.Open("P.dat");
  s.Open("c.dat");
  s.Open("none.dat");
  s.Open("..\\p.dat");
  std::string err = testing::internal::GetCapturedStderr();
  // The trace repeats the name as it was asked for and gives the path as it is spelled in the
  // folder.
  EXPECT_NE(err.find("files: \"P.dat\" found in the patch folder data/simpatch/p.dat"), std::string::npos) << err;
  EXPECT_NE(err.find("files: \"c.dat\" found in the CD folder cd/data/c.dat"), std::string::npos) << err;
  EXPECT_NE(err.find("files: \"none.dat\" not found"), std::string::npos) << err;
  EXPECT_NE(err.find("files: \"..\\p.dat\" refused"), std::string::npos) << err;
}

TEST_F(LocatorTest, AMissingDiscAsksAndCancelEndsTheProgram) {
  // The folder nodisc does not exist. CD folders come last, so the missing file gets that far and
  // the locator asks for the disc.
  WriteSettings(".\\", ".\\nodisc\\", "0");
  PutPrefTexts(root / "game");
  // Must follow PutPrefTexts, which writes the file the table is loaded from, and come before the
  // lookup, whose message uses the texts.
  CreatePrefTextTable();
  // An ASSERT, because the caption is later compared with this pointer, which must not be null.
  ASSERT_NE(GetPrefTextTable()->Find(1100), nullptr);
  // Supplies the answer in advance, so the test does not wait for a user.
  platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kCancel);
  ProgramState::ResetForTest();
  testing::internal::CaptureStderr();
  {
    ResourceStream s("missing.dat");
    EXPECT_EQ(s.foundIn(), FoundIn::Nowhere);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the CD folder .\\nodisc\\ cannot be read"), std::string::npos);
  // The service only asks for the end; the program frame ends the run.
  EXPECT_EQ(ProgramState::Get().endRequested, 1);
  EXPECT_EQ(platform::LastBoxCaption(), GetPrefTextTable()->Find(1100));
  ProgramState::ResetForTest();
  // Clears the recorded caption, so the empty one checked below proves that no new box appeared.
  platform::ResetMessageBoxesForTest();
  // A name found before the CD folders never asks.
  ResourceStream s("tpref.dat");
  EXPECT_EQ(s.foundIn(), FoundIn::WorkFolder);
  EXPECT_EQ(platform::LastBoxCaption(), "");
}

TEST_F(LocatorTest, StringTablesAndRecordFilesLoadByName) {
  PutPrefTexts(root / "game/data");
  StringTable t("TPREF.DAT");
  ASSERT_GT(t.Count(), 0);
  EXPECT_NE(t.Find(1101), nullptr);

  StringTable missing("nothere.dat");
  EXPECT_EQ(missing.Count(), 0);
  EXPECT_EQ(missing.Find(1101), nullptr);
  EXPECT_EQ(t.Load("nothere.dat"), 0);
  EXPECT_NE(t.Find(1101), nullptr);  // a file that cannot be opened leaves the table as it was

  std::vector<uint8_t> header = BuildRecordFile(1, 8, {1, 2, 3, 4, 5, 6, 7, 8});
  std::string bytes(header.begin(), header.end());
  // 99 bytes is one short of the header, so Open fails and count stays 0.
  Put(root / "game/data/short.dat", bytes.substr(0, 99));
  Put(root / "game/data/one.dat", bytes);
  RecordFile rf;
  EXPECT_EQ(rf.Open("short.dat"), 0);
  EXPECT_EQ(rf.count, 0);
  ASSERT_EQ(rf.Open("one.dat"), 1);
  EXPECT_EQ(rf.count, 1);
  EXPECT_EQ(rf.length, 8);
  uint8_t rec[8];
  EXPECT_EQ(rf.Stream()->Read(8, rec), 1);
  EXPECT_EQ(rec[7], 8);
}

TEST_F(LocatorTest, SearchFolderFindsFilesBesideTheOneLoaded) {
  Put(root / "game/Shapes/Plane.DTS", "shape");
  Put(root / "game/Shapes/plane.dml", "materials");
  char buf[256];
  // Splits the name at its last separator and makes the folder part the global search folder until
  // Restore.
  SearchDirScope scope("shapes\\plane.dts");
  EXPECT_EQ(scope.Folder(), "shapes\\");
  EXPECT_EQ(scope.FilePart(), "plane.dts");
  EXPECT_STREQ(GetSearchDir(), "shapes\\");
  int32_t n = SearchFile("PLANE.DML", sizeof buf, buf);
  ASSERT_GT(n, 0);
  // The result is the length of the path written, with the case found in the folder and forward
  // slashes.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Shapes/plane.dml");
  // The path "Shapes/plane.dml" has 16 characters and the caller allows 5.
  EXPECT_EQ(SearchFile("plane.dml", 5, buf), 0);  // does not fit
  // Refused although the path leads back into the same folder: a step out is not made good by
  // returning.
  EXPECT_EQ(SearchFile("..\\game\\Shapes\\plane.dml", sizeof buf, buf), 0);
  EXPECT_EQ(SearchFile("none.dml", sizeof buf, buf), 0);
  scope.Restore();
  EXPECT_STREQ(GetSearchDir(), "");
  // A name without a folder part gives an empty search folder.
  SearchDirScope bare("plane.dts");
  EXPECT_EQ(bare.Folder(), "");
  EXPECT_STREQ(GetSearchDir(), "");
}

}  // namespace

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(LocatorTest, VolumesComeBetweenThePatchAndTheWorkFolders) {
  WriteSettings(".\\", ".\\cd\\", "0");
  Put(root / "game/data/simpatch/a.dat", "patch");
  Put(root / "game/data/a.dat", "work");
  Put(root / "game/cd/data/a.dat", "cd");
  Put(root / "game/paint/x.dat", "paint file");
  std::string error;
  // Both volumes hold an "a.dat", as do three folders, so each step below can uncover the next
  // place in the order.
  ASSERT_TRUE(PackVolume((root / "game/data/zero.vol").string(),
                                  {{"A.DAT", 0, Bytes("slot zero")}, {"x.dat", 0, Bytes("volume x")}}, VolumeStorage::Stored, 0, 0, &error))
      << error;
  ASSERT_TRUE(PackVolume((root / "game/cd/data/two.vol").string(),
                                  {{"a.dat", 0, Bytes("slot two")}, {"b.dat", 0, Bytes("only two")}}, VolumeStorage::Lzh, 0, 0, &error))
      << error;
  ASSERT_EQ(OpenVolumeInSlot(0, "data\\zero.vol"), 1);
  ASSERT_EQ(OpenVolumeInSlot(2, "Data\\Two.vol"), 1);  // found in the CD folder
  // Slot 1 stays closed between two open ones, so the lookups below also have to pass over an
  // empty slot.
  EXPECT_EQ(OpenVolumeInSlot(1, "data\\none.vol"), 0);
  EXPECT_FALSE(IsVolumeSlotOpen(1));
  EXPECT_EQ(OpenVolumeInSlot(0, "data\\none.vol"), 1);  // an open slot answers 1 whatever the name
  EXPECT_EQ(GetVolumeSlotPath(0), ".\\data\\zero.vol");

  ResourceStream s;
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::PatchFolder);
  fs::remove(root / "game/data/simpatch/a.dat");
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::Volume);
  // Lower slots are searched first: slot 0 wins over slot 2, which has the name too.
  EXPECT_EQ(s.foundSlot(), 0);
  EXPECT_EQ(s.GetSize(), 9);
  EXPECT_EQ(s.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(ReadAll(s), "slot zero");
  char c;
  EXPECT_EQ(s.Read(1, &c), 0);  // past the entry's end
  // Differs from a stream on a plain file, which reports the end of its data after such a read.
  EXPECT_EQ(s.GetStatus(), StreamStatus::Ok);
  // Positions count from the start of the entry, not of the volume: character 5 of "slot zero" is
  // the z.
  EXPECT_EQ(s.SetPosition(5), 1);
  EXPECT_EQ(s.Read(1, &c), 1);
  EXPECT_EQ(c, 'z');

  ASSERT_EQ(s.Open("B.DAT"), 1);
  EXPECT_EQ(s.foundSlot(), 2);
  EXPECT_EQ(ReadAll(s), "only two");
  // A name with a folder part is looked for in the folders only.
  ASSERT_EQ(s.Open("paint\\x.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::WorkFolder);
  EXPECT_EQ(ReadAll(s), "paint file");

  // With slot 0 closed the same name comes from slot 2, then from the work folder, then from the
  // CD folder.
  EXPECT_EQ(CloseVolumeSlot(0), 1);
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundSlot(), 2);
  EXPECT_EQ(ReadAll(s), "slot two");
  EXPECT_EQ(CloseVolumeSlot(2), 1);
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::WorkFolder);
  fs::remove(root / "game/data/a.dat");
  ASSERT_EQ(s.Open("a.dat"), 1);
  EXPECT_EQ(s.foundIn(), FoundIn::CdFolder);
  EXPECT_EQ(ReadAll(s), "cd");
}

TEST_F(LocatorTest, OpenVolumeTakesTheFirstFreeSlot) {
  std::string error;
  ASSERT_TRUE(PackVolume((root / "game/v.vol").string(), {{"e.dat", 0, Bytes("e")}}, VolumeStorage::Stored, 0, 0, &error));
  // The result is the slot number. There are three slots, 0 to 2, and 3 means that no volume was
  // opened. The same file may be open in several slots.
  EXPECT_EQ(OpenVolume("v.vol"), 0);
  EXPECT_EQ(OpenVolume("v.vol"), 1);
  EXPECT_EQ(CloseVolumeSlot(0), 1);
  EXPECT_EQ(OpenVolume("missing.vol"), 3);  // slot 0 was free but the open failed
  // The failed open above did not use up slot 0, so it is still the first free one.
  EXPECT_EQ(OpenVolume("v.vol"), 0);
  EXPECT_EQ(OpenVolume("v.vol"), 2);
  // All three slots are taken by now, so this fails for lack of room.
  EXPECT_EQ(OpenVolume("v.vol"), 3);
  platform::SetTraceTopics("files");
  testing::internal::CaptureStderr();
  ResourceStream s("E.DAT");
  std::string err = testing::internal::GetCapturedStderr();
  // Compared as a whole, so a second trace line for the same open would fail the test.
  EXPECT_EQ(err, "files: \"E.DAT\" found in volume slot 0 .\\v.vol\n");
  // The stream lets go of its entry before the volumes are closed.
  s.Close();
  CloseAllVolumes();
}

TEST_F(LocatorTest, SearchedFilesComeFromTheFolderOrTheSearchVolume) {
  Put(root / "game/shapes/tank.dml", "materials");
  SetSearchDir("SHAPES");
  // Exactly the 9 characters of "materials".
  char buf[9];
  {
    SearchedFile f = OpenSearchedFile("Tank.DML");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f.IsVolumeEntry());
    EXPECT_EQ(f.stream()->Read(9, buf), 1);
    EXPECT_EQ(std::string(buf, 9), "materials");
  }
  EXPECT_FALSE(OpenSearchedFile("none.dml"));

  std::string error;
  ASSERT_TRUE(PackVolume((root / "game/s.vol").string(), {{"tank.dml", 0, Bytes("from volume")}}, VolumeStorage::RunLength, 0, 0, &error));
  VolumeRStream v;
  ASSERT_EQ(v.OpenVolume("s.vol"), 1);
  // From here on the name is taken from the volume, though the folder set above still has a file
  // of that name.
  SetSearchVolume(&v);
  {
    SearchedFile e = OpenSearchedFile("TANK.dml");
    // The result uses the caller's volume stream itself, positioned on the entry, and does not own
    // it.
    ASSERT_EQ(e.stream(), &v);
    EXPECT_TRUE(e.IsVolumeEntry());
    EXPECT_EQ(e.stream()->Read(4, buf), 1);
    EXPECT_EQ(std::string(buf, 4), "from");
  }  // only the entry closes
  EXPECT_TRUE(v.IsOpen());
  EXPECT_FALSE(OpenSearchedFile("none.dml"));
  // The search volume is a global pointer to the local v, so it must be cleared before v goes out
  // of scope.
  SetSearchVolume(nullptr);
}

}  // namespace
