// Sound effects built from noise, pulses and sines: rotary engines, machine guns, shell bursts,
// wind in the wires, creaking spars, impacts and the interface's clicks, page turns and books.
#include "datakit/sound_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace datakit {
namespace {

// Turns a sound's number or file name into a vector of float samples, one per frame, computed from
// a few constants and a seed. The public functions choose a generator and its numbers; the
// generator sums filtered noise, sines or pulses frame by frame under decay curves and scales the
// result to a set peak last. Looping sounds are either built from whole pulse periods or rendered
// too long and folded back on themselves before that scaling. Noise sources and filters are locals
// of each generator, so no state passes from one sound to the next.
constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(kEffectRate);

// A linear congruential generator whose 32-bit state wraps on purpose. The same seed gives the
// same run of draws, so adding or removing a draw changes all the noise after it in that sound.
class Noise {
 public:
  explicit Noise(uint32_t seed) : v_(seed * 2654435761u + 1u) {}
  float White() {
    // The odd increment, with a multiplier one above a multiple of four, makes the state pass
    // through all 2^32 values before it repeats.
    v_ = v_ * 1664525u + 1013904223u;
    // Reading the state as signed and dividing by 2^31 spreads it over -1 to 1.
    return static_cast<float>(static_cast<int32_t>(v_)) / 2147483648.0f;
  }
  float Uniform() { return 0.5f * (White() + 1.0f); }

 private:
  uint32_t v_;
};

// One-pole smoother: each call moves y the fraction a of the way to the input. With a = 0.25 and a
// steady input of 1 it gives 0.25, then 0.4375. A smaller a sounds duller, and a should stay above
// 0 and at most 1. It remembers y between calls, so each strand of sound needs its own filter.
struct LowPass {
  float a, y = 0;
  explicit LowPass(float coefficient) : a(coefficient) {}
  float operator()(float x) { return y += a * (x - y); }
};

int Frames(float seconds) { return static_cast<int>(seconds * kRate); }
// `time` is a time constant, not a length: the level is down to about 0.37 after `time` seconds
// and 0.05 after three times that.
float Decay(float t, float time) { return std::exp(-t / time); }

void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  // An all-silent or empty buffer is left alone, which avoids dividing by zero.
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

// A sound that loops without a seam: its last `fade` frames are blended into its first.
void MakeLoop(std::vector<float>& s, int fade) {
  // At most half the sound may be blended, so the tail being read never overlaps the head being
  // written.
  fade = std::min<int>(fade, static_cast<int>(s.size()) / 2);
  const size_t n = s.size() - static_cast<size_t>(fade);
  for (int i = 0; i < fade; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(fade);
    // At i = 0 the weight is 0, so the first sample becomes s[n], the one that originally followed
    // s[n - 1]. The jump from the loop's end to its start is therefore as smooth as any other
    // step. The weight then hands over to the head's own samples.
    s[static_cast<size_t>(i)] = s[static_cast<size_t>(i)] * w + s[n + static_cast<size_t>(i)] * (1 - w);
  }
  // The blended tail is dropped, so the loop is `fade` frames shorter than what was rendered;
  // callers that want a given length render the extra first.
  s.resize(n);
}

// A burst: rumbling low noise and a falling thump, for shells, bombs and crashes.
std::vector<float> Boom(float seconds, float size, uint32_t seed) {
  // `size` must be above zero, as it divides both the filter coefficient and the pitch. A larger
  // one gives a duller rumble, a lower thump and longer tails.
  Noise n(seed);
  LowPass rumble(0.04f / size), crack(0.35f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float w = n.White();
    // The phase is summed step by step because the pitch changes; working out the sine from t and
    // the current pitch would distort the glide. At size 1 the thump falls from 95 Hz towards 55
    // Hz.
    phase += 2 * kPi * (55.0f / size + 40.0f * Decay(t, 0.08f)) / kRate;
    s[i] = 3.0f * rumble(w) * Decay(t, 0.25f * size) + 0.5f * crack(w) * Decay(t, 0.02f) +
           0.8f * std::sin(phase) * Decay(t, 0.15f * size);
  }
  Normalize(s, 0.95f);
  return s;
}

// One gun report: a sharp crack over a short body of noise.
void AddShot(std::vector<float>& s, size_t at, float weight, Noise& n) {
  LowPass body(0.12f);
  float phase = 0;
  // A report lasts 0.09 s, or less where the buffer ends first.
  for (int k = 0; k < Frames(0.09f) && at + static_cast<size_t>(k) < s.size(); ++k) {
    const float t = static_cast<float>(k) / kRate;
    const float w = n.White();
    phase += 2 * kPi * 140.0f / kRate;
    // Adds to the buffer instead of overwriting it, so a report may lie over the tail of the one
    // before.
    s[at + static_cast<size_t>(k)] +=
        weight * (w * Decay(t, 0.004f) + 2.0f * body(w) * Decay(t, 0.03f) + 0.4f * std::sin(phase) * Decay(t, 0.02f));
  }
}

// A machine gun: `shots` reports at `perSecond`, a whole loop.
std::vector<float> Gun(float perSecond, int shots, uint32_t seed) {
  Noise n(seed);
  // The buffer is an exact number of periods, so the last report is followed by the first at the
  // same spacing. At 10 shots a second a period is 0.1 s and the 0.09 s report fits; above about
  // 11 a second reports would overlap and the last would be cut off at the loop point.
  const size_t period = static_cast<size_t>(kRate / perSecond);
  std::vector<float> s(period * static_cast<size_t>(shots));
  for (int i = 0; i < shots; ++i) AddShot(s, period * static_cast<size_t>(i), 0.85f + 0.15f * n.Uniform(), n);
  Normalize(s, 0.9f);
  return s;
}

// A rotary engine: one firing pulse per `period` frames, nine cylinders a turn; a whole loop.
std::vector<float> Engine(int period, int turns, float roughness, uint32_t seed) {
  Noise n(seed);
  const int pulses = 9 * turns;
  std::vector<float> s(static_cast<size_t>(period * pulses));
  LowPass tone(0.25f);
  for (int p = 0; p < pulses; ++p) {
    // The sine over p % 9 gives each of the nine cylinders its own strength, a pattern that
    // repeats every turn, while `roughness` varies single pulses at random. Whole turns keep the
    // pattern unbroken across the loop.
    const float amp = 0.75f + 0.25f * std::sin(2 * kPi * static_cast<float>(p % 9) / 9.0f) + roughness * n.White();
    for (int k = 0; k < period; ++k) {
      const float t = static_cast<float>(k) / kRate;
      // t * kRate is k again, so the sine makes exactly one cycle per pulse and ends where the
      // next begins.
      const float pulse = amp * (Decay(t, 0.0025f) * (0.6f + 0.4f * n.White()) + 0.3f * std::sin(2 * kPi * t * kRate / period));
      s[static_cast<size_t>(p * period + k)] = tone(pulse);
    }
  }
  Normalize(s, 0.85f);
  return s;
}

// Pulses whose spacing moves from `fromPeriod` to `toPeriod` frames; missing ones cough.
std::vector<float> EngineSweep(float seconds, float fromPeriod, float toPeriod, float misses, float fadeOut,
                               uint32_t seed) {
  Noise n(seed);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  LowPass tone(0.25f);
  size_t at = 0;
  while (at < s.size()) {
    const float f = static_cast<float>(at) / static_cast<float>(s.size());
    // The square root makes most of the change come early: going from 900 to 120 frames, the
    // spacing is already 510 a quarter of the way through.
    const float period = fromPeriod + (toPeriod - fromPeriod) * std::sqrt(f);
    const bool fires = n.Uniform() >= misses;
    // A miss keeps 0.15 of the pulse, so the rhythm carries on through it. A `fadeOut` of 0.9
    // brings the last pulses down to about a tenth; 0 keeps them level.
    const float amp = (fires ? 1.0f : 0.15f) * (fadeOut > 0 ? 1.0f - fadeOut * f : 1.0f);
    // This loop also advances `at`, so the period must be at least one frame or the outer loop
    // would never end.
    for (int k = 0; k < static_cast<int>(period) && at < s.size(); ++k, ++at) {
      const float t = static_cast<float>(k) / kRate;
      s[at] = tone(amp * (Decay(t, 0.003f) * n.White() + 0.3f * std::sin(2 * kPi * k / period)));
    }
  }
  Normalize(s, 0.85f);
  return s;
}

// Wind in the wires and struts: a band of noise, breathing slowly; a loop.
std::vector<float> Wind(float seconds, float brightness, uint32_t seed) {
  Noise n(seed);
  LowPass lo(0.08f * brightness), lo2(0.01f * brightness);
  // The extra 0.3 s is what MakeLoop uses up below, leaving about `seconds` of sound.
  std::vector<float> s(static_cast<size_t>(Frames(seconds + 0.3f)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float w = n.White();
    // Subtracting the duller filter from the brighter one removes the lowest rumble and leaves a
    // band. Both must be fed the same noise value for this to work.
    s[i] = (lo(w) - lo2(w)) * (0.7f + 0.3f * std::sin(2 * kPi * 0.6f * t) + 0.1f * std::sin(2 * kPi * 1.7f * t));
  }
  // Looping comes before scaling, since the blend can change the peak.
  MakeLoop(s, Frames(0.3f));
  Normalize(s, 0.8f);
  return s;
}

// A whistling wire: a sine with a wavering pitch over a breath of noise.
std::vector<float> Whistle(float hz, float seconds, uint32_t seed) {
  Noise n(seed);
  LowPass breath(0.05f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 2 * kPi * hz * (1.0f + 0.01f * std::sin(2 * kPi * 5.0f * t)) / kRate;
    // Rises over 0.1 s and falls over the last 0.15 s, so the tone neither starts nor stops with a
    // click.
    const float env = std::min(1.0f, t / 0.1f) * std::min(1.0f, (seconds - t) / 0.15f);
    s[i] = env * (std::sin(phase) + 0.6f * breath(n.White()));
  }
  Normalize(s, 0.7f);
  return s;
}

// Wood and wire under load: a stick-slip squeal of wandering pitch.
std::vector<float> Creak(float seconds, float hz, uint32_t seed) {
  Noise n(seed);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  LowPass body(0.2f);
  float phase = 0, slip = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The pitch swings 30 percent either way, 200 Hz running from 140 to 260, with a little jitter
    // added on each frame.
    const float f = hz * (1.0f + 0.3f * std::sin(2 * kPi * 1.3f * t) + 0.05f * n.White());
    phase += 2 * kPi * f / kRate;
    // A sawtooth of 35 cycles a second: the level jumps to full at each slip and dies away until
    // the next.
    slip += 35.0f / kRate;
    if (slip >= 1.0f) slip -= 1.0f;
    const float env = std::sin(kPi * t / seconds);
    s[i] = env * body((std::sin(phase) > 0 ? 1.0f : -1.0f) * (1.0f - slip) * 0.8f + 0.2f * n.White());
  }
  Normalize(s, 0.75f);
  return s;
}

// A hit: a burst of noise with the ring of what was struck (metal rings higher and longer).
std::vector<float> Hit(float ring, float ringTime, float seconds, uint32_t seed) {
  Noise n(seed);
  LowPass body(0.3f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    s[i] = body(n.White()) * Decay(t, 0.02f) +
           0.5f * (std::sin(2 * kPi * ring * t) + 0.6f * std::sin(2 * kPi * ring * 1.58f * t)) * Decay(t, ringTime);
  }
  Normalize(s, 0.9f);
  return s;
}

// A mechanical click: two ticks a few milliseconds apart.
std::vector<float> Click(float hz, float seconds, uint32_t seed) {
  Noise n(seed);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The second tick runs on its own clock, 12 ms late, so its sine and decay start fresh. It is
    // quieter and a fifth lower in frequency: 2600 Hz is followed by 2080.
    const float t2 = t - 0.012f;
    float v = (n.White() * 0.5f + std::sin(2 * kPi * hz * t)) * Decay(t, 0.004f);
    if (t2 > 0) v += 0.6f * (n.White() * 0.5f + std::sin(2 * kPi * hz * 0.8f * t2)) * Decay(t2, 0.006f);
    s[i] = v;
  }
  Normalize(s, 0.85f);
  return s;
}

// A bell struck once: a few inharmonic partials dying away.
std::vector<float> Bell(float hz, float seconds) {
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  // Each pair is a multiple of the pitch and its level.
  const float partials[][2] = {{1.0f, 1.0f}, {2.76f, 0.5f}, {5.4f, 0.25f}, {0.5f, 0.3f}};
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    float v = 0;
    // Higher partials die sooner: the 5.4 one has a time constant of about 0.09 s, the one an
    // octave below the pitch a full second.
    for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * hz * p[0] * t) * Decay(t, 0.5f / p[0]);
    s[i] = v;
  }
  Normalize(s, 0.8f);
  return s;
}

// Fire: a low roar full of pops; a loop.
std::vector<float> Crackle(float seconds, uint32_t seed) {
  Noise n(seed);
  LowPass roar(0.03f), pop(0.5f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds + 0.2f)));
  float popLeft = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The chance is per frame, so the number of pops in a second depends on the sample rate. A new
    // pop replaces what is left of the last, which halves about every 46 frames.
    if (n.Uniform() < 0.0025f) popLeft = 0.6f + 0.4f * n.Uniform();
    popLeft *= 0.985f;
    s[i] = 2.0f * roar(n.White()) + popLeft * pop(n.White());
  }
  MakeLoop(s, Frames(0.2f));
  Normalize(s, 0.8f);
  return s;
}

// The wheels and skid on grass: a bumpy rumble; a loop.
std::vector<float> Rumble(float seconds, float bumps, uint32_t seed) {
  Noise n(seed);
  LowPass lo(0.03f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds + 0.2f)));
  float bump = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Dividing by the rate makes `bumps` an average count per second. A bump nearly triples the
    // level, then halves about every 138 frames.
    if (n.Uniform() < bumps / kRate) bump = 1.0f;
    bump *= 0.995f;
    s[i] = lo(n.White()) * (1.0f + 2.0f * bump);
  }
  MakeLoop(s, Frames(0.2f));
  Normalize(s, 0.8f);
  return s;
}

// A scrape or skid: bright noise, swelling and fading.
std::vector<float> Scrape(float seconds, float brightness, uint32_t seed) {
  Noise n(seed);
  LowPass lo(brightness);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    s[i] = lo(n.White()) * std::sin(kPi * t / seconds) * (0.7f + 0.3f * n.Uniform());
  }
  Normalize(s, 0.8f);
  return s;
}

// Paper swept over paper.
std::vector<float> PageTurn(float seconds, uint32_t seed) {
  Noise n(seed);
  LowPass lo(0.5f), lo2(0.05f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float w = n.White();
    // A squared half sine starts and ends more gently than a plain one; about one frame in fifty
    // is lifted by 1.4 for a papery crackle.
    const float env = std::pow(std::sin(kPi * t / seconds), 2.0f) * (0.6f + 0.4f * (n.Uniform() < 0.02f ? 2.0f : 1.0f));
    s[i] = env * (lo(w) - lo2(w));
  }
  Normalize(s, 0.7f);
  return s;
}

// A heavy book shut: a dull thump and the slap of its boards.
std::vector<float> BookClose(float hz, float seconds, uint32_t seed) {
  Noise n(seed);
  LowPass slap(0.2f);
  std::vector<float> s(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The thump outlasts the slap, with time constants of 0.06 s against 0.015 s.
    s[i] = std::sin(2 * kPi * hz * t) * Decay(t, 0.06f) + 0.8f * slap(n.White()) * Decay(t, 0.015f);
  }
  Normalize(s, 0.9f);
  return s;
}

}  // namespace

// The seed comes from the id, so sounds that share a recipe still differ in their noise. An id
// outside 0 to 74 does not come back empty but falls to the whistle formula at the end.
std::vector<float> SynthesizeSoundId(int32_t id) {
  const uint32_t seed = static_cast<uint32_t>(id) + 17;
  if (id >= 1 && id <= 5) return Boom(0.6f + 0.15f * static_cast<float>(id), 0.7f + 0.15f * static_cast<float>(id), seed);
  if (id >= 6 && id <= 9) return Boom(0.5f, 0.5f + 0.1f * static_cast<float>(id - 6), seed);
  if (id >= 10 && id <= 25) {
    // Four engines of four sounds each: start, running, stop, sputter.
    const int set = (id - 10) / 4, kind = (id - 10) % 4;
    // Frames between pulses, so a smaller number is a faster engine. Id 23 gives set 3 and kind 1,
    // the running loop at 90 frames.
    static const int kPeriods[4] = {120, 100, 140, 90};
    const int period = kPeriods[set];
    switch (kind) {
      // The start ends at the running period and the stop begins there, so the three can follow
      // one another without a leap in pitch.
      case 0: return EngineSweep(1.4f, 900.0f, static_cast<float>(period), 0.25f, 0, seed);
      case 1: return Engine(period, 8, 0.1f, seed);
      case 2: return EngineSweep(1.2f, static_cast<float>(period), 700.0f, 0.1f, 0.9f, seed);
      // Equal periods hold the speed steady, 30 percent slower than running, with nearly half the
      // pulses missing.
      default: return EngineSweep(1.0f, static_cast<float>(period) * 1.3f, static_cast<float>(period) * 1.3f, 0.45f, 0, seed);
    }
  }
  switch (id) {
    case 0: return Click(1800.0f, 0.06f, seed);
    case 26: return Wind(1.5f, 1.0f, seed);
    case 27: case 28: case 29: case 30: case 31: case 32:
      return Creak(0.45f + 0.05f * static_cast<float>(id - 27), 260.0f + 45.0f * static_cast<float>(id - 27), seed);
    case 33: return Creak(0.9f, 140.0f, seed);
    case 34: return Whistle(880.0f, 0.9f, seed);
    case 35: return Whistle(1180.0f, 0.9f, seed);
    case 36: return Gun(9.0f, 6, seed);
    case 37: return Click(900.0f, 0.15f, seed);
    case 38: return Click(2400.0f, 0.05f, seed);
    case 39: return Gun(8.0f, 4, seed);   // Vickers
    case 40: return Gun(9.5f, 5, seed);   // Lewis
    case 41: return Gun(7.5f, 4, seed);   // Spandau
    case 42: return Gun(10.0f, 5, seed);  // Parabellum
    case 43: return Gun(8.5f, 4, seed);
    case 44: return Gun(6.0f, 3, seed);
    case 45: return Boom(2.0f, 1.8f, seed);
    case 46: return Boom(0.7f, 0.6f, seed);
    case 47: return Click(700.0f, 0.2f, seed);
    case 48: return Hit(1900.0f, 0.08f, 0.25f, seed);
    case 49: return Hit(320.0f, 0.03f, 0.15f, seed);
    case 50: return Boom(1.2f, 0.9f, seed);
    case 51: return Scrape(0.5f, 0.3f, seed);
    case 52: return Boom(1.8f, 2.2f, seed);
    case 53: return Bell(1320.0f, 0.8f);
    case 54: return Crackle(1.5f, seed);
    case 55: return Rumble(2.0f, 3.0f, seed);
    case 56: return Boom(2.2f, 2.5f, seed);
    case 57: return Hit(90.0f, 0.1f, 0.4f, seed);
    case 58: case 59: case 60: case 61:
      return Hit(1500.0f + 250.0f * static_cast<float>(id - 58), 0.05f, 0.2f, seed);
    case 62: return Boom(0.9f, 0.8f, seed);
    case 63: return Boom(1.6f, 1.5f, seed);
    case 64: return EngineSweep(1.6f, 1000.0f, 110.0f, 0.3f, 0, seed);
    case 65: return Rumble(1.2f, 9.0f, seed);
    case 66: return Scrape(0.6f, 0.6f, seed);
    case 67: return Hit(110.0f, 0.08f, 0.35f, seed);
    case 68: return Scrape(0.8f, 0.15f, seed);
    case 69: case 70: case 71:
      return Creak(0.6f, 200.0f + 70.0f * static_cast<float>(id - 69), seed);
    default: return Whistle(700.0f + 200.0f * static_cast<float>(id - 72), 0.8f, seed);  // 72-74
  }
}

// Both parts are scaled to the same peak before they are joined, so the level holds across the
// join.
std::vector<float> SynthesizeStartSound() {
  std::vector<float> s = EngineSweep(0.9f, 1100.0f, 400.0f, 0.5f, 0, 5);
  std::vector<float> run = Engine(110, 6, 0.12f, 6);
  s.insert(s.end(), run.begin(), run.end());
  return s;
}

// Names must match exactly, case included; others give an empty vector. A name added to
// ShellEffectFiles needs a branch here.
std::vector<float> SynthesizeShellEffect(const std::string& name) {
  if (name == "click.wav") return Click(2600.0f, 0.06f, 1);
  if (name == "pgturn1.wav") return PageTurn(0.35f, 2);
  if (name == "pgturn2.wav") return PageTurn(0.28f, 3);
  if (name == "bookcls1.wav") return BookClose(85.0f, 0.3f, 4);
  if (name == "bookcls2.wav") return BookClose(70.0f, 0.35f, 5);
  return {};
}

std::vector<std::string> GameSoundFiles() {
  std::vector<std::string> names;
  for (int id = 0; id < 75; ++id) {
    char name[16];
    // The id is the second byte in hexadecimal: 10 becomes "800a0000.wav". The first 75 entries
    // stand in id order, so an entry's position is its id.
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x.wav", 0x80, id, 0, 0);
    names.push_back(name);
  }
  names.push_back("Start.Wav");
  return names;
}

std::vector<std::string> ShellEffectFiles() {
  return {"click.wav", "pgturn1.wav", "pgturn2.wav", "bookcls1.wav", "bookcls2.wav"};
}

}  // namespace datakit
