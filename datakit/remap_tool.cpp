// "datakit remap": the default key maps as a remap file "EVRemap.dat", and the listing of one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "services/command_bindings.h"
#include "datakit/datakit.h"
#include "platform/file.h"
#include "platform/keyboard.h"
namespace {

// Writes the default key maps to a file, or lists an existing one when the arguments are exactly
// "ls" and a path. Both branches work through one shared set of remap lists: listing fills it by
// loading a file, writing fills it by building the defaults, and each empties it before starting
// and again once its work is done. The keyboard layout is shared state too, so it is switched just
// for the build and then put back.
int RemapCommand(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "ls") {
    ReleaseRemapLists();
    std::string why;
    // The probe separates a file that cannot be opened, reported with the platform's own reason,
    // from one that opens but does not load as a remap file.
    const platform::FileHandle probe = platform::OpenRegularFile(args[1], &why);
    if (probe == platform::kNoFile) return datakit::Fail(why.empty() ? "cannot read " + args[1] : why);
    platform::CloseFile(probe);
    if (!LoadRemapFileFrom(args[1].c_str())) return datakit::Fail(args[1] + " is not a remap file");
    // The lists come back in reverse; listed from the last read, they show in the file's order.
    for (int32_t i = RemapListCount(false) - 1; i >= 0; --i) {
      std::printf("list %d: %d bindings\n", RemapListId(false, i), RemapBindingCount(false, i));
      for (int32_t b = RemapBindingCount(false, i) - 1; b >= 0; --b) {
        const RemapBinding r = RemapBindingAt(false, i, b);
        if (r.keyMatching)
          std::printf("  %08x flags %x key %d -> %08x\n", r.eventCode, r.flags, r.key, r.command);
        else
          std::printf("  %08x -> %08x\n", r.eventCode, r.command);
      }
    }
    ReleaseRemapLists();
    return 0;
  }
  RemapLanguage language = RemapLanguage::Other;
  platform::KeyboardLayout layout = platform::KeyboardLayout::US;
  bool multiplayer = false;
  std::string out;
  for (const std::string& a : args) {
    // A language option sets the map language and the keyboard layout together, so the two always
    // match; if both options are given, the later one wins.
    if (a == "--german") language = RemapLanguage::German, layout = platform::KeyboardLayout::German;
    else if (a == "--french") language = RemapLanguage::French, layout = platform::KeyboardLayout::French;
    else if (a == "--multiplayer") multiplayer = true;
    else if (out.empty() && !a.empty() && a[0] != '-') out = a;
    else return datakit::Fail("remap: unknown argument \"" + a + "\"");
  }
  if (out.empty()) return datakit::Fail("remap: the file to write is missing");
  ReleaseRemapLists();
  const platform::KeyboardLayout before = platform::CurrentKeyboardLayout();
  platform::SetKeyboardLayout(layout);
  BuildDefaultRemaps(language, multiplayer);
  platform::SetKeyboardLayout(before);
  // The result is kept so that the lists are released whether or not the save worked.
  const int32_t ok = SaveRemapFileTo(out.c_str());
  ReleaseRemapLists();
  return ok ? 0 : datakit::Fail("cannot write " + out);
}

}  // namespace

DATAKIT_COMMAND("remap", "remap [--german|--french] [--multiplayer] OUT.dat | remap ls FILE.dat\n"
                         "      write the default key maps as a remap file (a US, German or French keyboard), or list one",
                RemapCommand);
