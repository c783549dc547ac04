// The shell's music: short arrangements of tunes in the public domain from before and around
// the war, rendered through FluidSynth with a General MIDI soundfont (or, without one, a small
// organ-like synthesiser of our own), as 11025 Hz 16-bit mono wave files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr int32_t kMusicRate = 11025;

struct TrackNote {
  double start = 0, length = 0;  // beats
  int32_t key = 60;              // MIDI key
};

struct TrackPart {
  int32_t channel = 0;  // 9 is the percussion channel
  int32_t program = 0;  // General MIDI instrument
  int32_t velocity = 90;
  std::vector<TrackNote> notes;
};

struct MusicTrack {
  const char* file;  // "menu1.wav"
  const char* tune;  // for the credits
  double tempo;      // beats per minute
  std::vector<TrackPart> parts;
  double Beats() const;
};

// The six tracks of the shell's themes.
const std::vector<MusicTrack>& ShellMusicTracks();
// Notes from text: "G4:1 F#4:1.5 R:0.5 Bb3:0.25 ..." (name, sharp or flat, octave, beats; R rests;
// "C3+E3+G3:3" sounds a chord). Starts at beat `from`.
std::vector<TrackNote> ParseNotes(const std::string& text, double from = 0);
// The track as mono samples (-1..1) at kMusicRate. `soundFont` empty: the built-in synthesiser.
std::vector<float> RenderTrack(const MusicTrack& track, const std::string& soundFont);
// The General MIDI soundfont Debian installs, or "" when there is none.
std::string FindSoundFont();

}  // namespace datakit
