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

// A chord of the tune's harmony: its root and tones as pitch classes (0 = C).
struct Chord {
  double start = 0, length = 0;  // beats
  int root = 0;
  std::vector<int> tones;
};

// "G:1 Em:1 D7:1 Bbm:2": root, then m (minor), 7 (dominant seventh) or m7; R: no chord.
std::vector<Chord> ParseChords(const std::string& text) {
  std::vector<Chord> chords;
  std::istringstream in(text);
  std::string tok;
  double at = 0;
  while (in >> tok) {
    const size_t colon = tok.find(':');
    if (colon == std::string::npos) continue;
    const double beats = std::atof(tok.c_str() + colon + 1);
    std::string name = tok.substr(0, colon);
    if (name != "R" && !name.empty()) {
      size_t i = 1;
      if (i < name.size() && (name[i] == '#' || name[i] == 'b')) ++i;
      const int root = (KeyOf(name.substr(0, i) + "4") % 12 + 12) % 12;
      const std::string kind = name.substr(i);
      const bool minor = !kind.empty() && kind[0] == 'm';
      Chord c{at, beats, root, {root, (root + (minor ? 3 : 4)) % 12, (root + 7) % 12}};
      if (kind.find('7') != std::string::npos) c.tones.push_back((root + 10) % 12);
      chords.push_back(c);
    }
    at += beats;
  }
  return chords;
}

// A tune: its melody and harmony, and where its bars put the band's strong beats and after-beats.
struct Tune {
  const char* melody;
  const char* chords;
  double bar;                   // beats in a bar
  double pickup;                // beats before the first full bar
  std::vector<double> strong;   // the bass's beats in a bar
  std::vector<double> after;    // the after-beat chords' beats in a bar
  std::vector<double> snare;    // the side drum's beats in a bar
};

enum class Role {
  Melody,     // the tune as written
  Descant,    // the tune an octave higher (fifes, piccolo, flute)
  Harmony,    // a chord tone a third to a sixth under each note of the tune
  Inner,      // the chord held, in the tenor's range
  Afterbeat,  // the chord struck on the after-beats
  Bass,       // root and fifth on the strong beats
  Pedal,      // the root held an octave down
  Timpani,    // the root on each bar's first beat
  BassDrum,
  SnareDrum,
  Cymbal,     // at the start of the verse and of its last bar
};

struct Voice {
  Role role;
  int program;
  int velocity;
  int pan;
  int octave = 0;  // semitones added (fifes sound an octave above the written tune)
};

// The bands. Pans follow a band's seating: the tune's players left of centre, the inner parts
// right, the basses in the middle.
const std::vector<Voice> kBrassBand = {{Role::Melody, 56, 100, 38},     {Role::Harmony, 60, 78, 88},
                                       {Role::Afterbeat, 57, 62, 104},  {Role::Bass, 58, 92, 64},
                                       {Role::BassDrum, 0, 70, 56},     {Role::SnareDrum, 0, 52, 76}};
const std::vector<Voice> kBrassChorale = {{Role::Melody, 56, 96, 40}, {Role::Harmony, 60, 76, 86},
                                          {Role::Inner, 57, 60, 100}, {Role::Pedal, 58, 84, 64}};
const std::vector<Voice> kReeds = {{Role::Melody, 71, 100, 44},   {Role::Descant, 73, 62, 24},
                                   {Role::Harmony, 68, 80, 88},   {Role::Afterbeat, 71, 56, 106},
                                   {Role::Bass, 70, 92, 70}};
const std::vector<Voice> kStrings = {{Role::Melody, 40, 100, 28}, {Role::Harmony, 40, 80, 52},
                                     {Role::Inner, 41, 66, 84},   {Role::Bass, 42, 88, 104},
                                     {Role::Pedal, 43, 70, 96}};
const std::vector<Voice> kFifesAndDrums = {{Role::Melody, 72, 100, 36, 12}, {Role::Harmony, 72, 80, 92, 12},
                                           {Role::SnareDrum, 0, 84, 58},  {Role::BassDrum, 0, 88, 72},
                                           {Role::Cymbal, 0, 60, 80}};
const std::vector<Voice> kOrgan = {{Role::Melody, 19, 96, 44}, {Role::Inner, 19, 70, 84}, {Role::Pedal, 19, 84, 64}};
const std::vector<Voice> kMassedBand = {{Role::Melody, 56, 104, 40},   {Role::Melody, 71, 84, 56},
                                        {Role::Descant, 73, 66, 20},   {Role::Harmony, 60, 82, 86},
                                        {Role::Inner, 48, 62, 76},     {Role::Afterbeat, 57, 62, 106},
                                        {Role::Bass, 58, 96, 64},      {Role::Timpani, 47, 76, 92},
                                        {Role::BassDrum, 0, 80, 60},   {Role::SnareDrum, 0, 60, 72},
                                        {Role::Cymbal, 0, 70, 84}};
const std::vector<Voice> kMassedChorale = {{Role::Melody, 56, 100, 40}, {Role::Melody, 71, 80, 56},
                                           {Role::Descant, 73, 60, 20}, {Role::Harmony, 60, 80, 86},
                                           {Role::Inner, 48, 66, 100},  {Role::Pedal, 58, 88, 64},
                                           {Role::Timpani, 47, 70, 92}, {Role::Cymbal, 0, 60, 80}};

struct Verse {
  const std::vector<Voice>* band;
  int transpose;  // semitones; 5 is a fourth higher
};

const Chord* ChordAt(const std::vector<Chord>& chords, double t) {
  for (const Chord& c : chords)
    if (t >= c.start - 1e-9 && t < c.start + c.length - 1e-9) return &c;
  return nullptr;
}

// The key of pitch class pc in [low, low + 12).
int InRange(int pc, int low) { return low + ((pc - low) % 12 + 12) % 12; }

// The chord's tones in the tenor's range, the seventh in place of the fifth.
std::vector<int> ChordKeys(const Chord& c, int low) {
  std::vector<int> keys;
  for (size_t i = 0; i < c.tones.size(); ++i) {
    if (i == 2 && c.tones.size() > 3) continue;
    keys.push_back(InRange(c.tones[i], low));
  }
  return keys;
}

// The beats in [from, to) that fall on the given places of each bar.
std::vector<double> BeatsOn(const Tune& tune, const std::vector<double>& places, double from, double to) {
  std::vector<double> beats;
  const double firstBar = tune.pickup > 0 ? tune.pickup - tune.bar : 0;
  for (double bar = firstBar; bar < to; bar += tune.bar)
    for (double p : places) {
      const double t = bar + p;
      if (t >= from - 1e-9 && t < to - 1e-9) beats.push_back(t);
    }
  std::sort(beats.begin(), beats.end());
  return beats;
}

TrackPart ArrangeVoice(const Tune& tune, const Voice& v, const std::vector<TrackNote>& melody,
                       const std::vector<Chord>& chords, double length, int transpose) {
  TrackPart p;
  p.program = v.program;
  p.velocity = v.velocity;
  p.pan = v.pan;
  auto add = [&](double start, double len, int key) { p.notes.push_back({start, len, key + transpose + v.octave}); };
  // Each beat on the places, sounding until the next one (or the chord's end).
  auto struck = [&](const std::vector<double>& places, double share, auto&& keysFor) {
    const std::vector<double> beats = BeatsOn(tune, places, 0, length);
    for (size_t i = 0; i < beats.size(); ++i) {
      const Chord* c = ChordAt(chords, beats[i]);
      if (c == nullptr) continue;
      const double next = i + 1 < beats.size() ? beats[i + 1] : length;
      const double len = std::min(next, c->start + c->length) - beats[i];
      for (int key : keysFor(*c, beats[i])) add(beats[i], std::max(0.1, len * share), key);
    }
  };
  switch (v.role) {
    case Role::Melody:
    case Role::Descant:
      for (const TrackNote& n : melody) add(n.start, n.length, n.key + (v.role == Role::Descant ? 12 : 0));
      break;
    case Role::Harmony:
      for (const TrackNote& n : melody) {
        const Chord* c = ChordAt(chords, n.start);
        if (c == nullptr) continue;
        // The highest chord tone a third to a sixth under the tune; else the nearest under it.
        int best = -1;
        for (int d = 3; d <= 9 && best < 0; ++d)
          for (int pc : c->tones)
            if (((n.key - d) % 12 + 12) % 12 == pc) best = n.key - d;
        add(n.start, n.length, best >= 0 ? best : n.key - 4);
      }
      break;
    case Role::Inner:
      for (const Chord& c : chords)
        for (int key : ChordKeys(c, 52)) add(c.start, c.length * 0.96, key);
      break;
    case Role::Afterbeat:
      struck(tune.after, 0.6, [](const Chord& c, double) { return ChordKeys(c, 55); });
      break;
    case Role::Bass:
      struck(tune.strong, 0.85, [](const Chord& c, double t) {
        // The root where the chord changes, the fifth on its other strong beats.
        const bool root = std::fabs(t - c.start) < 1e-9;
        return std::vector<int>{InRange(root ? c.root : c.tones[2], 38)};
      });
      break;
    case Role::Pedal:
      for (const Chord& c : chords) add(c.start, c.length * 0.96, InRange(c.root, 31));
      break;
    case Role::Timpani:
      struck({0}, 0.5, [](const Chord& c, double) { return std::vector<int>{InRange(c.root, 38)}; });
      break;
    case Role::BassDrum:
    case Role::SnareDrum:
    case Role::Cymbal: {
      p.drums = true;
      std::vector<double> beats;
      int key = 36;
      if (v.role == Role::BassDrum) beats = BeatsOn(tune, tune.strong, 0, length);
      if (v.role == Role::SnareDrum) beats = BeatsOn(tune, tune.snare, 0, length), key = 38;
      if (v.role == Role::Cymbal) {
        key = 49;
        beats = {0};
        const std::vector<double> bars = BeatsOn(tune, {0}, 0, length);
        if (!bars.empty() && bars.back() > 0) beats.push_back(bars.back());
      }
      for (double t : beats) p.notes.push_back({t, 0.25, key});
      break;
    }
  }
  return p;
}

struct TrackPlan {
  const char* file;
  const char* tune;
  double tempo;
  Tune music;
  std::vector<Verse> verses;
};

MusicTrack Arrange(const TrackPlan& plan) {
  MusicTrack track{plan.file, plan.tune, plan.tempo, {}, {}};
  const std::vector<TrackNote> melody = ParseNotes(plan.music.melody);
  const std::vector<Chord> chords = ParseChords(plan.music.chords);
  double length = 0;
  for (const TrackNote& n : melody) length = std::max(length, n.start + n.length);
  double at = 0;
  for (const Verse& verse : plan.verses) {
    track.verses.push_back(at);
    for (const Voice& v : *verse.band) {
      TrackPart p = ArrangeVoice(plan.music, v, melody, chords, length, verse.transpose);
      for (TrackNote& n : p.notes) n.start += at;
      track.parts.push_back(std::move(p));
    }
    at += length + 1;  // a beat's breath before the next verse
  }
  return track;
}

std::vector<MusicTrack> MakeTracks() {
  const std::vector<double> kTwo = {0, 1}, kThree = {0}, kFour = {0, 2};
  std::vector<TrackPlan> plans;
  // God Save the King, both strains.
  plans.push_back({"menu1.wav", "God Save the King (traditional)", 100,
                   {"G4:1 G4:1 A4:1 F#4:1.5 G4:0.5 A4:1 B4:1 B4:1 C5:1 B4:1.5 A4:0.5 G4:1 A4:1 G4:1 F#4:1 G4:3 "
                    "D5:1 D5:1 D5:1 D5:1.5 C5:0.5 B4:1 C5:1 C5:1 C5:1 C5:1.5 B4:0.5 A4:1 "
                    "B4:1 C5:0.5 B4:0.5 A4:0.5 G4:0.5 B4:1.5 C5:0.5 D5:1 E5:0.5 C5:0.5 B4:1 A4:1 G4:3",
                    "G:1 Em:1 D:1 D:2 D7:1 G:1 G:1 C:1 G:1.5 D:0.5 Em:1 Am:1 G:1 D7:1 G:3 "
                    "G:3 D7:1.5 G:1.5 C:2 Am:1 D7:1.5 G:0.5 D:1 "
                    "G:1 C:1 D:0.5 G:0.5 G:1.5 C:0.5 G:1 C:1 G:1 D7:1 G:3",
                    3, 0, kThree, {1, 2}, {0, 1, 2, 2.5}},
                   {{&kBrassBand, 0}, {&kStrings, 5}, {&kMassedBand, 0}}});
  // Ode to Joy, from the Ninth Symphony.
  plans.push_back({"menu2.wav", "Ode to Joy (Beethoven, 1824)", 104,
                   {"F#4:1 F#4:1 G4:1 A4:1 A4:1 G4:1 F#4:1 E4:1 D4:1 D4:1 E4:1 F#4:1 F#4:1.5 E4:0.5 E4:2 "
                    "F#4:1 F#4:1 G4:1 A4:1 A4:1 G4:1 F#4:1 E4:1 D4:1 D4:1 E4:1 F#4:1 E4:1.5 D4:0.5 D4:2 "
                    "E4:1 E4:1 F#4:1 D4:1 E4:1 F#4:0.5 G4:0.5 F#4:1 D4:1 E4:1 F#4:0.5 G4:0.5 F#4:1 E4:1 "
                    "D4:1 E4:1 A3:2 "
                    "F#4:1 F#4:1 G4:1 A4:1 A4:1 G4:1 F#4:1 E4:1 D4:1 D4:1 E4:1 F#4:1 E4:1.5 D4:0.5 D4:2",
                    "D:2 G:1 D:1 A:1 Em:1 D:1 A:1 D:2 A:1 D:1 D:1 A:3 "
                    "D:2 G:1 D:1 A:1 Em:1 D:1 A:1 D:2 A:1 D:1 A:1.5 D:2.5 "
                    "A:2 D:2 A:1 D:3 A:1 D:1 Bm:1 E:1 Bm:1 E7:1 A:2 "
                    "D:2 G:1 D:1 A:1 Em:1 D:1 A:1 D:2 A:1 D:1 A:1.5 D:2.5",
                    4, 0, kFour, {1, 3}, {0, 1, 2, 3, 3.5}},
                   {{&kReeds, 0}, {&kMassedBand, 5}}});
  // Yankee Doodle, verse and chorus.
  plans.push_back({"menu3.wav", "Yankee Doodle (traditional)", 116,
                   {"G4:0.5 G4:0.5 A4:0.5 B4:0.5 G4:0.5 B4:0.5 A4:0.5 D4:0.5 G4:0.5 G4:0.5 A4:0.5 B4:0.5 G4:1 F#4:1 "
                    "G4:0.5 G4:0.5 A4:0.5 B4:0.5 C5:0.5 B4:0.5 A4:0.5 G4:0.5 F#4:0.5 D4:0.5 E4:0.5 F#4:0.5 G4:1 G4:1 "
                    "E4:0.75 F#4:0.25 E4:0.5 D4:0.5 E4:0.5 F#4:0.5 G4:1 D4:0.75 E4:0.25 D4:0.5 C4:0.5 B3:1 D4:1 "
                    "E4:0.75 F#4:0.25 E4:0.5 D4:0.5 E4:0.5 F#4:0.5 G4:0.5 E4:0.5 D4:0.5 G4:0.5 F#4:0.5 A4:0.5 "
                    "G4:1 G4:1",
                    "G:2 G:1 D:1 G:2 G:1 D:1 G:2 C:1 D:0.5 G:0.5 D:2 G:2 "
                    "C:1.5 G:0.5 C:1 G:1 D:1 D7:1 G:2 C:1.5 G:0.5 C:1 Em:1 G:1 D:1 G:2",
                    2, 0, kTwo, {0.5, 1.5}, {0, 0.5, 1, 1.5, 1.75}},
                   {{&kFifesAndDrums, 0}, {&kBrassBand, 0}, {&kReeds, 5}, {&kMassedBand, 0}}});
  // Amazing Grace ("New Britain").
  plans.push_back({"brief1.wav", "Amazing Grace (New Britain, traditional)", 100,
                   {"D4:1 G4:2 B4:0.5 G4:0.5 B4:2 A4:1 G4:2 E4:1 D4:2 D4:1 G4:2 B4:0.5 G4:0.5 B4:2 A4:0.5 B4:0.5 "
                    "D5:3 D5:2 B4:1 D5:2 B4:0.5 G4:0.5 B4:2 A4:1 G4:2 E4:1 D4:2 D4:1 G4:2 B4:0.5 G4:0.5 "
                    "B4:2 A4:1 G4:3",
                    "D:1 G:3 G:2 D:1 C:3 G:3 G:3 G:2 D:1 D:3 D:2 G:1 G:3 G:2 D:1 C:3 G:3 G:3 G:2 D:1 G:3",
                    3, 1, kThree, {1, 2}, {0, 2}},
                   {{&kBrassChorale, 0}, {&kOrgan, 5}, {&kMassedChorale, 0}}});
  // Auld Lang Syne, verse and chorus.
  plans.push_back({"brief2.wav", "Auld Lang Syne (traditional)", 96,
                   {"C4:1 F4:1.5 F4:0.5 F4:1 A4:1 G4:1.5 F4:0.5 G4:1 A4:0.5 G4:0.5 F4:1.5 F4:0.5 A4:1 C5:1 D5:3 D5:1 "
                    "C5:1.5 A4:0.5 A4:1 F4:1 G4:1.5 F4:0.5 G4:1 A4:0.5 G4:0.5 F4:1.5 D4:0.5 D4:1 C4:1 F4:3 D5:1 "
                    "C5:1.5 A4:0.5 A4:1 F4:1 G4:1.5 F4:0.5 G4:1 D5:1 C5:1.5 A4:0.5 A4:1 C5:1 D5:3 F5:1 "
                    "C5:1.5 A4:0.5 A4:1 F4:1 G4:1.5 F4:0.5 G4:1 A4:0.5 G4:0.5 F4:1.5 D4:0.5 D4:1 C4:1 F4:3",
                    "C:1 F:4 C:4 F:4 Bb:4 F:4 C:4 Dm:2 Bb:1 C:1 F:3 Dm:1 "
                    "F:4 C:3 Dm:1 F:4 Bb:4 F:4 C:4 Dm:2 Bb:1 C:1 F:3",
                    4, 1, kFour, {1, 3}, {0, 1, 2, 3}},
                   {{&kStrings, 0}, {&kMassedChorale, 0}}});
  // Silent Night, the carol both sides sang across the lines at Christmas 1914.
  plans.push_back({"debrief.wav", "Silent Night (Gruber, 1818)", 112,
                   {"G4:1.5 A4:0.5 G4:1 E4:3 G4:1.5 A4:0.5 G4:1 E4:3 D5:2 D5:1 B4:3 C5:2 C5:1 G4:3 "
                    "A4:2 A4:1 C5:1.5 B4:0.5 A4:1 G4:1.5 A4:0.5 G4:1 E4:3 A4:2 A4:1 C5:1.5 B4:0.5 A4:1 "
                    "G4:1.5 A4:0.5 G4:1 E4:3 D5:2 D5:1 F5:1.5 D5:0.5 B4:1 C5:3 E5:3 C5:1 G4:1 E4:1 "
                    "G4:1.5 F4:0.5 D4:1 C4:6",
                    "C:12 G:6 C:6 F:6 C:6 F:6 C:6 G:3 G7:3 C:6 C:3 G7:3 C:6",
                    3, 0, {0, 1.5}, {1, 2.5}, {0, 1.5}},
                   {{&kOrgan, 0}, {&kStrings, 5}}});
  std::vector<MusicTrack> t;
  for (const TrackPlan& plan : plans) t.push_back(Arrange(plan));
  return t;
}

// Where a part stands: the left and right gains of a constant-power pan.
void PanGains(int pan, float* left, float* right) {
  const double a = std::clamp(pan, 0, 127) / 127.0 * M_PI / 2;
  *left = static_cast<float>(std::cos(a));
  *right = static_cast<float>(std::sin(a));
}

size_t TrackFrames(const MusicTrack& track) {
  return static_cast<size_t>((track.Seconds() + kTail) * kMusicRate);
}

// Our own small voice for each note: harmonics by the instrument's family under a soft attack
// and a short fade; the drums are noise and a low thump.
std::vector<float> RenderBuiltIn(const MusicTrack& track) {
  const double secondsPerBeat = 60.0 / track.tempo;
  const size_t frames = TrackFrames(track);
  std::vector<float> out(2 * frames, 0.0f);
  for (const TrackPart& p : track.parts) {
    float gl, gr;
    PanGains(p.pan, &gl, &gr);
    const float level = static_cast<float>(p.velocity) / 127.0f;
    // Brass and reeds are bright, flutes and organ pipes nearly plain, strings in between.
    const int family = p.program / 8;
    const double h2 = family == 7 ? 0.6 : family == 8 ? 0.5 : family == 9 ? 0.1 : 0.35;
    const double h3 = family == 7 ? 0.45 : family == 8 ? 0.55 : family == 9 ? 0.05 : 0.2;
    const double attack = family == 5 || family == 6 ? 0.06 : 0.02;
    for (const TrackNote& n : p.notes) {
      const size_t from = static_cast<size_t>(n.start * secondsPerBeat * kMusicRate);
      const double len = n.length * secondsPerBeat * (p.drums ? 1.0 : 0.92);
      const double hz = 440.0 * std::pow(2.0, (n.key - 69) / 12.0);
      const double w = 2 * M_PI * hz / kMusicRate;
      const double decay = n.key == 49 ? 0.6 : n.key == 36 ? 0.15 : 0.06;
      uint32_t noise = static_cast<uint32_t>(n.key) * 2654435761u + static_cast<uint32_t>(from);
      for (size_t i = 0; from + i < frames; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        double v;
        if (p.drums) {
          if (t > decay * 5) break;
          noise = noise * 1664525u + 1013904223u;
          const double hiss = static_cast<int32_t>(noise) / 2147483648.0;
          v = (n.key == 36 ? std::sin(2 * M_PI * 60 * t) + 0.2 * hiss : hiss) * std::exp(-t / decay);
        } else {
          if (t > len + 0.3) break;
          const double env = std::min(1.0, t / attack) * (t < len ? 1.0 : std::exp(-(t - len) / 0.07));
          const double ph = w * static_cast<double>(i);
          v = env * (std::sin(ph) + h2 * std::sin(2 * ph) + h3 * std::sin(3 * ph));
        }
        const float s = static_cast<float>(0.1 * level * v);
        out[2 * (from + i)] += gl * s;
        out[2 * (from + i) + 1] += gr * s;
      }
    }
  }
  return out;
}

std::vector<float> RenderFluid(const MusicTrack& track, const std::string& soundFont) {
  std::vector<float> out;
  // One channel for each part (the parts of later verses change the instruments).
  const int channels = static_cast<int>((track.parts.size() + 15) / 16 * 16);
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return out;
  fluid_settings_setnum(settings, "synth.sample-rate", kMusicRate);
  fluid_settings_setnum(settings, "synth.gain", 0.4);
  fluid_settings_setint(settings, "synth.midi-channels", std::max(16, channels));
  fluid_settings_setint(settings, "synth.polyphony", 512);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  const int font = synth ? fluid_synth_sfload(synth, soundFont.c_str(), 1) : FLUID_FAILED;
  if (font != FLUID_FAILED) {
    struct Event {
      double at;
      bool on;
      int channel, key, velocity;
    };
    std::vector<Event> events;
    const double secondsPerBeat = 60.0 / track.tempo;
    for (size_t i = 0; i < track.parts.size(); ++i) {
      const TrackPart& p = track.parts[i];
      const int ch = static_cast<int>(i);
      fluid_synth_set_channel_type(synth, ch, p.drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
      fluid_synth_program_select(synth, ch, font, p.drums ? 128 : 0, p.drums ? 0 : p.program);
      fluid_synth_cc(synth, ch, 10, std::clamp(p.pan, 0, 127));
      for (const TrackNote& n : p.notes) {
        events.push_back({n.start * secondsPerBeat, true, ch, n.key, p.velocity});
        // Notes let go a little before the next, as players breathe between them.
        events.push_back({(n.start + n.length * 0.92) * secondsPerBeat, false, ch, n.key, 0});
      }
    }
    // At the same moment a note ends before the next begins.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at || (a.at == b.at && !a.on && b.on); });
    const size_t frames = TrackFrames(track);
    out.resize(2 * frames);
    size_t done = 0;
    auto renderTo = [&](size_t until) {
      until = std::min(until, frames);
      if (until > done) {
        fluid_synth_write_float(synth, static_cast<int>(until - done), out.data(), static_cast<int>(2 * done), 2,
                                out.data(), static_cast<int>(2 * done + 1), 2);
        done = until;
      }
    };
    for (const Event& e : events) {
      renderTo(static_cast<size_t>(e.at * kMusicRate));
      if (e.on) fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
      else fluid_synth_noteoff(synth, e.channel, e.key);
    }
    renderTo(frames);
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
  const size_t frames = s.size() / kMusicChannels;
  const size_t fade = std::min<size_t>(frames, kMusicRate / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t fromEnd = frames - i / kMusicChannels;
    s[i] *= gain * (fromEnd < fade ? static_cast<float>(fromEnd) / static_cast<float>(fade) : 1.0f);
  }
  return s;
}

}  // namespace datakit
