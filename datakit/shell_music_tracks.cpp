#include "datakit/shell_music_tracks.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace datakit {
namespace {

constexpr double kTail = 1.2;  // seconds after the last note, for the sound to die away

int KeyOf(const std::string& name) {
  static const int kBase[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.empty() || name[0] < 'A' || name[0] > 'G') return -1;
  int key = kBase[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') key += 1, ++i;
  else if (i < name.size() && name[i] == 'b') key -= 1, ++i;
  if (i >= name.size()) return -1;
  const int octave = std::atoi(name.c_str() + i);
  return 12 * (octave + 1) + key;
}

TrackPart Part(int channel, int program, int velocity, const std::string& notes, double from = 0) {
  TrackPart p;
  p.channel = channel;
  p.program = program;
  p.velocity = velocity;
  p.notes = ParseNotes(notes, from);
  return p;
}

// A drum part: `pattern` of "K:beats" with K the percussion key (38 snare, 36 bass drum, 42 hat).
TrackPart Drums(int velocity, const std::string& pattern) {
  TrackPart p;
  p.channel = 9;
  p.velocity = velocity;
  std::istringstream in(pattern);
  std::string tok;
  double at = 0;
  while (in >> tok) {
    const size_t colon = tok.find(':');
    const double beats = std::atof(tok.c_str() + colon + 1);
    if (tok[0] != 'R') p.notes.push_back({at, std::min(beats, 0.25), std::atoi(tok.c_str())});
    at += beats;
  }
  return p;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s + " ";
  return out;
}

std::vector<MusicTrack> MakeTracks() {
  std::vector<MusicTrack> t;
  // God Save the King: the first strain, for brass band.
  t.push_back({"menu1.wav", "God Save the King (traditional)", 88,
               {Part(0, 56, 100, "G4:1 G4:1 A4:1 F#4:1.5 G4:0.5 A4:1 B4:1 B4:1 C5:1 B4:1.5 A4:0.5 G4:1 A4:1 G4:1 F#4:1 G4:3"),
                Part(1, 60, 80,
                     "B3:1 B3:1 C4:1 A3:1.5 B3:0.5 C4:1 D4:1 D4:1 E4:1 D4:1.5 C4:0.5 B3:1 C4:1 B3:1 A3:1 B3:3"),
                Part(2, 58, 95, "G2:1 E2:1 C2:1 D2:2 F#2:1 G2:1 G2:1 C3:1 G2:1.5 D2:0.5 E2:1 C2:1 D2:1 D2:1 G2:3"),
                Drums(70, "36:3 36:3 36:3 36:3 36:3 36:1 38:0.5 38:0.5 36:1")}});
  // La Marseillaise: the opening phrase.
  t.push_back({"menu2.wav", "La Marseillaise (Rouget de Lisle, 1792)", 104,
               {Part(0, 56, 105, "D4:0.75 D4:0.25 G4:1 G4:1 A4:1 A4:1 D5:1.5 B4:0.5 G4:0.75 G4:0.25 B4:0.75 G4:0.25 "
                                 "E4:1 C5:2 A4:0.75 F#4:0.25 G4:3"),
                Part(1, 61, 75, "R:1 G3+B3+D4:2 F#3+A3+D4:2 G3+B3+D4:2 G3+B3+D4:2 C4+E4+G4:2 D4+F#4+A4:2 G3+B3+D4:3"),
                Part(2, 58, 95, "R:1 G2:2 D2:2 G2:2 G2:2 C2:2 D2:2 G2:3"),
                Drums(80, "R:1 " + Repeat("38:0.5 38:0.25 38:0.25 36:1", 6) + "36:1 38:0.5 38:0.5 36:1")}});
  // Yankee Doodle, for fife and drum.
  t.push_back({"menu3.wav", "Yankee Doodle (traditional)", 120,
               {Part(0, 72, 100, "G4:0.5 G4:0.5 A4:0.5 B4:0.5 G4:0.5 B4:0.5 A4:0.5 D4:0.5 "
                                 "G4:0.5 G4:0.5 A4:0.5 B4:0.5 G4:1 F#4:1 "
                                 "G4:0.5 G4:0.5 A4:0.5 B4:0.5 C5:0.5 B4:0.5 A4:0.5 G4:0.5 "
                                 "F#4:0.5 D4:0.5 E4:0.5 F#4:0.5 G4:1 G4:1"),
                Part(1, 73, 70, "D4:0.5 D4:0.5 F#4:0.5 G4:0.5 D4:0.5 G4:0.5 F#4:0.5 D4:0.5 "
                                "D4:0.5 D4:0.5 F#4:0.5 G4:0.5 D4:1 D4:1 "
                                "D4:0.5 D4:0.5 F#4:0.5 G4:0.5 E4:0.5 G4:0.5 F#4:0.5 D4:0.5 "
                                "D4:0.5 B3:0.5 C4:0.5 D4:0.5 B3:1 B3:1"),
                Drums(90, Repeat("38:0.5 38:0.25 38:0.25 38:0.5 38:0.5", 7) + "38:0.25 38:0.25 38:0.25 38:0.25 36:1")}});
  // The cavalry's charge on the bugle, twice, and the drums' answer.
  t.push_back({"brief1.wav", "Charge (bugle call, traditional)", 100,
               {Part(0, 56, 110, "G4:0.333 C5:0.333 E5:0.334 G5:1 E5:0.5 G5:1.5 R:0.5 "
                                 "G4:0.333 C5:0.333 E5:0.334 G5:1 E5:0.5 G5:2.5 R:1"),
                Part(1, 47, 90, "R:8 C2:1 G1:1 C2:2"),
                Drums(85, "R:3 38:0.25 38:0.25 38:0.25 38:0.25 R:3 " + Repeat("38:0.125", 16) + "36:1 36:1 36:2")}});
  // Auld Lang Syne: its first and last lines, for strings.
  t.push_back({"brief2.wav", "Auld Lang Syne (traditional)", 80,
               {Part(0, 48, 95, "C4:1 F4:1.5 F4:0.5 F4:1 A4:1 G4:1.5 F4:0.5 G4:1 A4:1 F4:1.5 D4:0.5 D4:1 C4:1 F4:4"),
                Part(1, 48, 65, "R:1 A3:2 C4:2 Bb3:2 C4:2 A3:2 Bb3:1 A3:1 A3:4"),
                Part(2, 42, 80, "R:1 F2:2 F2:2 C2:2 C2:2 D2:2 Bb1:1 C2:1 F2:4")}});
  // Chopin's funeral march: its opening, for organ and timpani.
  t.push_back({"debrief.wav", "Funeral March, from the Sonata No. 2 (Chopin, 1839)", 60,
               {Part(0, 19, 90, "Bb3:1 Bb3:0.75 Bb3:0.25 Bb3:2 Db4:0.75 C4:0.25 C4:0.75 Bb3:0.25 Bb3:0.75 A3:0.25 Bb3:2 "
                                "Bb3+Db4+F4:4"),
                Part(1, 19, 70, Repeat("Bb1+F2:1 Gb2+Db3:1", 4) + "Bb1+F2:4"),
                Part(2, 47, 75, Repeat("Bb1:2", 4) + "Bb1:4")}});
  return t;
}

// Our own small voice for each note: a few harmonics under a soft attack and a long fade.
std::vector<float> RenderBuiltIn(const MusicTrack& track) {
  const double secondsPerBeat = 60.0 / track.tempo;
  const size_t frames = static_cast<size_t>((track.Beats() * secondsPerBeat + kTail) * kMusicRate);
  std::vector<float> out(frames, 0.0f);
  for (const TrackPart& p : track.parts) {
    const float level = static_cast<float>(p.velocity) / 127.0f;
    for (const TrackNote& n : p.notes) {
      const size_t from = static_cast<size_t>(n.start * secondsPerBeat * kMusicRate);
      const double len = n.length * secondsPerBeat;
      const double hz = p.channel == 9 ? 0 : 440.0 * std::pow(2.0, (n.key - 69) / 12.0);
      uint32_t noise = static_cast<uint32_t>(n.key) * 2654435761u + static_cast<uint32_t>(from);
      for (size_t i = 0; from + i < frames; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        if (t > len + 0.4) break;
        const double env = std::min(1.0, t / 0.02) * (t < len ? 1.0 : std::exp(-(t - len) / 0.08));
        double v;
        if (p.channel == 9) {
          noise = noise * 1664525u + 1013904223u;
          v = (static_cast<int32_t>(noise) / 2147483648.0) * std::exp(-t / 0.05);
        } else {
          v = std::sin(2 * M_PI * hz * t) + 0.5 * std::sin(4 * M_PI * hz * t) + 0.25 * std::sin(6 * M_PI * hz * t);
        }
        out[from + i] += static_cast<float>(0.15 * level * env * v);
      }
    }
  }
  return out;
}

std::vector<float> RenderFluid(const MusicTrack& track, const std::string& soundFont) {
  std::vector<float> out;
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return out;
  fluid_settings_setnum(settings, "synth.sample-rate", kMusicRate);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth && fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED) {
    struct Event {
      double at;
      bool on;
      int channel, key, velocity;
    };
    std::vector<Event> events;
    const double secondsPerBeat = 60.0 / track.tempo;
    for (const TrackPart& p : track.parts) {
      if (p.channel != 9) fluid_synth_program_change(synth, p.channel, p.program);
      for (const TrackNote& n : p.notes) {
        events.push_back({n.start * secondsPerBeat, true, p.channel, n.key, p.velocity});
        // Notes let go a little before the next, as players breathe between them.
        events.push_back({(n.start + n.length * 0.92) * secondsPerBeat, false, p.channel, n.key, 0});
      }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    const size_t frames = static_cast<size_t>((track.Beats() * secondsPerBeat + kTail) * kMusicRate);
    std::vector<float> left(frames), right(frames);
    size_t done = 0;
    auto renderTo = [&](size_t until) {
      until = std::min(until, frames);
      if (until > done) {
        fluid_synth_write_float(synth, static_cast<int>(until - done), left.data(), static_cast<int>(done), 1,
                                right.data(), static_cast<int>(done), 1);
        done = until;
      }
    };
    for (const Event& e : events) {
      renderTo(static_cast<size_t>(e.at * kMusicRate));
      if (e.on) fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
      else fluid_synth_noteoff(synth, e.channel, e.key);
    }
    renderTo(frames);
    out.resize(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = 0.5f * (left[i] + right[i]);
  }
  if (synth) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

}  // namespace

double MusicTrack::Beats() const {
  double end = 0;
  for (const TrackPart& p : parts)
    for (const TrackNote& n : p.notes) end = std::max(end, n.start + n.length);
  return end;
}

std::vector<TrackNote> ParseNotes(const std::string& text, double from) {
  std::vector<TrackNote> notes;
  std::istringstream in(text);
  std::string tok;
  double at = from;
  while (in >> tok) {
    const size_t colon = tok.find(':');
    if (colon == std::string::npos) continue;
    const double beats = std::atof(tok.c_str() + colon + 1);
    const std::string names = tok.substr(0, colon);
    if (names != "R") {
      size_t start = 0;
      while (start <= names.size()) {
        size_t plus = names.find('+', start);
        if (plus == std::string::npos) plus = names.size();
        const int key = KeyOf(names.substr(start, plus - start));
        if (key >= 0) notes.push_back({at, beats, key});
        start = plus + 1;
      }
    }
    at += beats;
  }
  return notes;
}

const std::vector<MusicTrack>& ShellMusicTracks() {
  static const std::vector<MusicTrack> tracks = MakeTracks();
  return tracks;
}

std::string FindSoundFont() {
  for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::string();
}

std::vector<float> RenderTrack(const MusicTrack& track, const std::string& soundFont) {
  std::vector<float> s;
  if (!soundFont.empty()) s = RenderFluid(track, soundFont);
  if (s.empty()) s = RenderBuiltIn(track);
  // Even loudness, and a short fade so the end never clicks.
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  const float gain = peak > 0 ? 0.8f / peak : 1.0f;
  const size_t fade = std::min<size_t>(s.size(), kMusicRate / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t fromEnd = s.size() - i;
    s[i] *= gain * (fromEnd < fade ? static_cast<float>(fromEnd) / static_cast<float>(fade) : 1.0f);
  }
  return s;
}

}  // namespace datakit
