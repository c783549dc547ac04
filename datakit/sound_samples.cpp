// Build step 600: the sounds. The game's effects and the shell's interface effects go into data/
// (the volume step packs them); the music goes into "shellsnd", which the game reads as plain
// files from its own folder.
#include <filesystem>
#include <string>

#include "datakit/datakit.h"
#include "datakit/sample_tree.h"
#include "datakit/shell_music_tracks.h"
#include "datakit/sound_effects.h"
#include "datakit/string_table_writer.h"
#include "services/wave_file.h"

namespace datakit {
namespace {

// The samples as a wave file at path.
bool Write(const std::filesystem::path& path, const WaveSpec& spec, const std::vector<float>& samples) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodeWave(spec, samples, &bytes, &error)) {
    Fail(path.string() + ": " + error);
    return false;
  }
  if (WriteFileBytes(path, bytes, &error)) return true;
  Fail("cannot write " + path.string());
  return false;
}

bool BuildSounds(const std::filesystem::path& out) {
  const std::filesystem::path data = out / "data";
  const std::vector<std::string> game = GameSoundFiles();
  for (size_t id = 0; id + 1 < game.size(); ++id)
    if (!Write(data / game[id], {kEffectRate, 8, 1}, SynthesizeSoundId(static_cast<int32_t>(id)))) return false;
  if (!Write(data / game.back(), {kEffectRate, 8, 1}, SynthesizeStartSound())) return false;
  for (const std::string& name : ShellEffectFiles())
    if (!Write(data / name, {kEffectRate, 8, 1}, SynthesizeShellEffect(name))) return false;

  std::filesystem::path music;
  if (!MakeGameFolder(out, "shellsnd", &music)) {
    Fail("cannot make " + (out / "shellsnd").string());
    return false;
  }
  const std::string font = FindSoundFont();
  for (const MusicTrack& track : ShellMusicTracks())
    if (!Write(music / track.file, {kMusicRate, 16, kMusicChannels}, RenderTrack(track, font))) return false;
  return true;
}

}  // namespace

DATAKIT_BUILD_STEP(600, "sounds and music", BuildSounds);

}  // namespace datakit
