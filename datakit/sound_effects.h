// The game's sound effects, synthesised: engines, guns, impacts, wind, creaks and clicks, as
// 11025 Hz 8-bit mono wave files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr int32_t kEffectRate = 11025;

// The samples (-1..1) of sound id 0-74.
std::vector<float> SynthesizeSoundId(int32_t id);
// The flight's start sound, "Start.Wav".
std::vector<float> SynthesizeStartSound();
// The shell's interface effects by file name ("click.wav", "pgturn1.wav", ...); empty for others.
std::vector<float> SynthesizeShellEffect(const std::string& name);

// The file names the sound build step writes into data/ for the game's volume, and for the
// shell's volume.
std::vector<std::string> GameSoundFiles();
std::vector<std::string> ShellEffectFiles();

}  // namespace datakit
