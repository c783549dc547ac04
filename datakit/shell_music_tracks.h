// The shell's music: band arrangements of tunes in the public domain from before and around the
// war. Each track plays its tune verse after verse, each verse scored for a different band
// (brass band, reeds, strings, fifes and drums, organ, the massed band; some verses a fourth
// higher) with a beat's breath between them. Rendered through FluidSynth with a General MIDI
// soundfont (or, without one, a small synthesiser of our own) as 16-bit stereo wave files at the
// rate and channels the game's sound output plays (11025 Hz stereo), each part placed in the
// stereo field as a band stands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr int32_t kMusicRate = 11025;
constexpr int32_t kMusicChannels = 2;

struct TrackNote {
  double start = 0, length = 0;  // beats
  int32_t key = 60;              // MIDI key
};

struct TrackPart {
  bool drums = false;    // keys are General MIDI percussion (36 bass drum, 38 snare, 49 cymbal)
  int32_t program = 0;   // General MIDI instrument
  int32_t velocity = 90;
  int32_t pan = 64;      // 0 left .. 127 right
  std::vector<TrackNote> notes;
};

struct MusicTrack {
  const char* file;  // "menu1.wav"
  const char* tune;  // for the credits
  double tempo;      // beats per minute
  std::vector<TrackPart> parts;
  std::vector<double> verses;  // the beat each verse starts on
  double Beats() const;
  double Seconds() const { return Beats() * 60.0 / tempo; }
};

// The six tracks of the shell's themes.
const std::vector<MusicTrack>& ShellMusicTracks();
// Notes from text: "G4:1 F#4:1.5 R:0.5 Bb3:0.25 ..." (name, sharp or flat, octave, beats; R rests;
// "C3+E3+G3:3" sounds a chord). Starts at beat `from`.
std::vector<TrackNote> ParseNotes(const std::string& text, double from = 0);
// The track as interleaved stereo samples (left, right; -1..1) at kMusicRate. `soundFont` empty:
// the built-in synthesiser.
std::vector<float> RenderTrack(const MusicTrack& track, const std::string& soundFont);
// The General MIDI soundfont Debian installs, or "" when there is none.
std::string FindSoundFont();

}  // namespace datakit
