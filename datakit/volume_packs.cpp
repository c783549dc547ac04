// Build step 800: the three volumes the start room mounts, packed from the art built so far.
// Packed files leave the data folder, so the game reads them from their volume.
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/font_maker.h"
#include "datakit/sound_effects.h"
#include "datakit/volume_tool.h"
#include "gfx/chunk_file.h"

namespace datakit {
namespace {

struct VolumePlan {
  const char* volume;
  std::vector<const char*> files;  // in data/, packed under their own names
  std::vector<std::string> (*more)();  // further files made by another step, or null
};

// Slot 2 holds the game's own data, slot 1 the shell's art, slot 0 the test data.
const VolumePlan kVolumes[] = {
    {"vo.vol",
     {"00000001.spl", "00000002.spl", "00000003.spl", "00000004.spl", "00000005.spl", "00000101.pal",
      "00000102.pal", "00000103.pal", "00000104.pal", "OBJDAT.DAT", "planesq.DAT", "ACSpecs.dat", "ACSpecs2.dat",
      "WINGJ001.DAT", "WINGJ002.DAT", "WINGJ003.DAT", "WINGJ004.DAT", "WINGJ005.DAT", "WINGJ006.DAT", "WINGJ007.DAT",
      "WINGJ008.DAT", "WINGJ009.DAT", "WINGJ010.DAT", "CTRLJ001.DAT", "CTRLJ002.DAT", "CTRLJ003.DAT", "CTRLJ004.DAT",
      "CTRLJ005.DAT", "FOILJ001.DAT", "FOILJ002.DAT", "FOILJ003.DAT", "FOILJ004.DAT", "FOILJ005.DAT",
      // The flight closes the shell's volumes: what it shows of the shell's art goes here too.
      "title.bmp", "arial10.pft"},
     GameSoundFiles},
    {"voshell.vol", {"title.bmp", "title.pal", "rmmain.bmp", "rmmain.pal", "rmmain.pba", "rmmain.flc", "cursors.pba", "mssgpr.pba", "mssgpl.pba", "mssgcp.pba", "mssgpnt.pba", "blotter.bmp", "blotter.pal", "book.pba", "dosintel.pba", "dossquad.pba", "dosace.pba", "doschal.pba", "sqinfo.pba", "statbook.pba"}, ShellEffectFiles},
    {"votest.vol", {}, nullptr},
};

bool PackVolumes(const std::filesystem::path& out) {
  const std::filesystem::path data = out / "data";
  std::vector<std::string> packed;  // removed once every volume is made (some go into two)
  for (VolumePlan plan : kVolumes) {
    // The fonts go with the shell's art.
    if (std::string(plan.volume) == "voshell.vol")
      for (const GameFont& f : GameFonts()) plan.files.push_back(f.file);
    std::vector<VolumeItem> items;
    std::vector<std::string> files(plan.files.begin(), plan.files.end());
    if (plan.more) {
      const std::vector<std::string> more = plan.more();
      files.insert(files.end(), more.begin(), more.end());
    }
    for (const std::string& name : files) {
      VolumeItem item;
      item.name = name;
      const std::string path = (data / name).string();
      if (!chunkio::ReadWholeFile(path.c_str(), &item.bytes)) {
        Fail("cannot read " + path + " for " + plan.volume);
        return false;
      }
      items.push_back(std::move(item));
    }
    std::string error;
    // Room for one entry even in an empty volume, so the directory is never zero-sized.
    const int32_t entries = items.empty() ? 1 : 0;
    if (!PackVolume((data / plan.volume).string(), items, VolumeStorage::Stored, entries, entries, &error)) {
      Fail(error);
      return false;
    }
    packed.insert(packed.end(), files.begin(), files.end());
  }
  std::error_code ec;
  for (const std::string& name : packed) std::filesystem::remove(data / name, ec);
  return true;
}

}  // namespace

DATAKIT_BUILD_STEP(800, "volumes", PackVolumes);

}  // namespace datakit
